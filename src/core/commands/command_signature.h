#pragma once

#include <QByteArray>
#include <QString>

#include "core/commands/program_wishes.h"
#include "core/support/datetime.h"

// Signed command files. With a key set, a command file counts only in this form (the
// pairs anywhere before sig, seq and expires both present):
//
//   seq="1767300000"
//   expires="2027-01-02_18:00"
//   P3="1"
//   sig="<64 lowercase hexadecimal digits>"
//
// sig is the HMAC-SHA256, keyed with the key's UTF-8 bytes, of every byte of the file
// before the "s" of the last `sig="`; after its closing quote only blanks, tabs and line
// breaks may follow. The bytes are taken as they are, so the file is signed in an
// encoding that writes `sig="` as ASCII (code page 1251, as the program writes command
// files, or UTF-8); a UTF-16 file reads as unsigned. Nothing but the place of the
// signature is looked at before the signature has been checked.

// A key shorter than this (in characters) is refused.
inline constexpr int kMinCommandKeyLength = 16;

// The highest seq a command file may carry. Unix time stays below it for thirty
// million years, and a file at the ceiling leaves no higher seq to sign: a file above
// it is refused, and nothing here signs one.
inline constexpr qint64 kMaxCommandSeq = 1000000000000000;

// Why a command file does not count, as far as its bytes and the key tell.
enum class TSignatureFault {
  None,
  NotSigned,        // no sig="
  SignatureForm,    // the value is not 64 lowercase hex digits closed by a quote
  NotLast,          // more than blanks and line breaks after the signature
  Mismatch,         // altered, or signed with another key
  OpenValue,        // a value before sig is never closed, so sig is no pair of its own
  Seq,              // no seq, or not a decimal number below 2^63
  SeqCeiling,       // seq above kMaxCommandSeq
  Expires,          // no expires, or not a time in the form yyyy-mm-dd_hh:nn
};

// The reason as the refusal names it ("signature does not match").
QString SignatureFaultText(TSignatureFault fault);

struct TSignedCommand {
  TSignatureFault Fault = TSignatureFault::NotSigned;
  // The following hold only without a fault.
  qint64 Seq = 0;
  TDateTime Expires = 0;
  // What the signed part asks of the programs.
  TProgramWishes Wishes{};
};

// Reads a command file's bytes under the key (its UTF-8 bytes).
TSignedCommand ReadSignedCommand(const QByteArray& file, const QByteArray& key);

// 64 lowercase hex digits: the HMAC-SHA256 of `signedPart` under `key`.
QByteArray CommandSignature(const QByteArray& signedPart, const QByteArray& key);

// Whether a and b hold the same bytes, in a time that depends only on their sizes.
bool SameBytesInConstantTime(const QByteArray& a, const QByteArray& b);

// The signed file of `pairs` (one-byte text: the bytes of P3="1" P5="0" as the file is
// to hold them): seq and expires, each on a line of its own, the pairs on the next, and
// the signature on the last; LF line breaks.
QByteArray SignCommandFile(const QByteArray& pairs, qint64 seq, TDateTime expires, const QByteArray& key);

// The time form of expires, the history's: "yyyy-mm-dd_hh:nn", local time.
QString ExpiresText(TDateTime when);
// Exactly that form (16 characters, a real date and time); false for anything else.
bool ReadExpiresText(const QString& text, TDateTime& when);
// seq: decimal digits only (at most 18, so any value fits), no sign, no blanks.
bool ReadSeqText(const QString& text, qint64& seq);
