#pragma once

#include <QByteArray>
#include <QString>

// Stored credentials are bound to the machine: the encoded text carries a three-digit
// tag worked out from the machine's serial number, and a text read back on another
// machine (or after the identity changed) no longer matches it and counts as missing.
// The encoding (setting_encoder.h) hides a value from a casual look; it is no cipher,
// and the store file is kept readable by its owner only.

// Three decimal digits of the serial: its decimal text without leading zeros, cut to
// its last three digits, "0" put in front to three (0 -> "000", 42 -> "042",
// 1234567 -> "567").
QByteArray MachineTag(quint32 serial);

// EncodeSetting of the tag followed by the value. The value goes in as UTF-8, so any
// character survives. The result is printable ASCII and differs from call to call.
QString EncodeWithTag(const QString& value, const QByteArray& machineTag);

// The value of a text made by EncodeWithTag with the same tag; empty when the text is
// empty, damaged, or made under another tag.
QString DecodeWithTag(const QString& stored, const QByteArray& machineTag);
