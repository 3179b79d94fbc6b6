#pragma once

#include <QByteArray>
#include <QString>

// A message on a set topic, read: `<base>/P<n>/set` with n from 1 to 32 written
// without leading zeros, and a payload of exactly "ON", "OFF", "1" or "0" (at most
// kMaxPayload bytes; nothing is trimmed). Anything else is refused with a reason that
// never repeats the payload (it is outside input, perhaps binary or huge).
struct TSetCommand {
  static constexpr qint64 kMaxPayload = 16;

  bool Valid = false;
  int Program = 0;  // 1..32
  bool On = false;
  QString Refusal;  // when not Valid: "P33 is no program", "payload over 16 bytes"
};

TSetCommand ReadSetCommand(const QString& base, const QString& topic, const QByteArray& payload,
                           qint64 payloadSize);
