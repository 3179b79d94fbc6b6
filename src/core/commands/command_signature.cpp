#include "core/commands/command_signature.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include "core/support/text_files.h"
#include "core/support/text_forms.h"
#include "core/support/text_utils.h"

namespace {

constexpr char kSignatureMark[] = "sig=\"";
constexpr qsizetype kSignatureMarkSize = sizeof(kSignatureMark) - 1;
constexpr qsizetype kSignatureDigits = 64;
constexpr qsizetype kMaxSeqDigits = 18;

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsTrailingBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Two decimal digits of `text` from `at` (0-based); -1 when they are not digits.
int TwoDigits(const QString& text, qsizetype at) {
  if (!IsDigit(text[at]) || !IsDigit(text[at + 1])) return -1;
  return (text[at].unicode() - u'0') * 10 + (text[at + 1].unicode() - u'0');
}

}  // namespace

QString SignatureFaultText(TSignatureFault fault) {
  switch (fault) {
    case TSignatureFault::None:
      return QString();
    case TSignatureFault::NotSigned:
      return QStringLiteral("not signed");
    case TSignatureFault::SignatureForm:
      return QStringLiteral("the signature is not 64 lowercase hex digits in quotes");
    case TSignatureFault::NotLast:
      return QStringLiteral("sig is not the last pair");
    case TSignatureFault::Mismatch:
      return QStringLiteral("signature does not match");
    case TSignatureFault::OpenValue:
      return QStringLiteral("a value before sig is never closed");
    case TSignatureFault::Seq:
      return QStringLiteral("seq is missing or not a decimal number");
    case TSignatureFault::SeqCeiling:
      return QStringLiteral("seq is above %1, the highest a command file may have").arg(kMaxCommandSeq);
    case TSignatureFault::Expires:
      return QStringLiteral("expires is missing or not a time yyyy-mm-dd_hh:nn");
  }
  return QString();
}

QByteArray CommandSignature(const QByteArray& signedPart, const QByteArray& key) {
  return QMessageAuthenticationCode::hash(signedPart, key, QCryptographicHash::Sha256).toHex();
}

bool SameBytesInConstantTime(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  // Every byte is looked at whatever the first difference, so the time tells nothing
  // of how much of a guessed signature was right.
  unsigned char differ = 0;
  for (qsizetype i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

TSignedCommand ReadSignedCommand(const QByteArray& file, const QByteArray& key) {
  TSignedCommand result;
  result.Wishes.fill(TProgramWish::None);
  const qsizetype mark = file.lastIndexOf(QByteArrayView(kSignatureMark, kSignatureMarkSize));
  if (mark < 0) return result;  // NotSigned
  const qsizetype digits = mark + kSignatureMarkSize;
  const qsizetype closing = digits + kSignatureDigits;
  result.Fault = TSignatureFault::SignatureForm;
  if (file.size() <= closing || file[closing] != '"') return result;
  for (qsizetype i = digits; i < closing; ++i)
    if (!IsLowerHex(file[i])) return result;
  result.Fault = TSignatureFault::NotLast;
  for (qsizetype i = closing + 1; i < file.size(); ++i)
    if (!IsTrailingBlank(file[i])) return result;

  const QByteArray signedPart = file.left(mark);
  result.Fault = TSignatureFault::Mismatch;
  if (!SameBytesInConstantTime(CommandSignature(signedPart, key), file.mid(digits, kSignatureDigits)))
    return result;

  // From here on the bytes are the key holder's.
  const QString text = DecodeTextFile(signedPart).Text;
  result.Fault = TSignatureFault::OpenValue;
  if (QuotePositions(text).size() % 2 != 0) return result;
  result.Fault = TSignatureFault::Seq;
  if (!ReadSeqText(GetQuotedValue(text, QStringLiteral("seq")), result.Seq)) return result;
  result.Fault = TSignatureFault::SeqCeiling;
  if (result.Seq > kMaxCommandSeq) return result;
  result.Fault = TSignatureFault::Expires;
  if (!ReadExpiresText(GetQuotedValue(text, QStringLiteral("expires")), result.Expires)) return result;
  result.Fault = TSignatureFault::None;
  result.Wishes = ParseProgramWishes(text);
  return result;
}

QByteArray SignCommandFile(const QByteArray& pairs, qint64 seq, TDateTime expires, const QByteArray& key) {
  const QByteArray signedPart = "seq=\"" + QByteArray::number(seq) + "\"\nexpires=\"" +
                                ExpiresText(expires).toLatin1() + "\"\n" + pairs + "\n";
  return signedPart + kSignatureMark + CommandSignature(signedPart, key) + "\"\n";
}

QString ExpiresText(TDateTime when) { return FormatDateTime(QStringLiteral("yyyy-mm-dd_hh:nn"), when); }

bool ReadExpiresText(const QString& text, TDateTime& when) {
  static const QString kShape = QStringLiteral("dddd-dd-dd_dd:dd");
  if (text.size() != kShape.size()) return false;
  for (qsizetype i = 0; i < kShape.size(); ++i) {
    if (kShape[i] == u'd' ? !IsDigit(text[i]) : text[i] != kShape[i]) return false;
  }
  const int year = TwoDigits(text, 0) * 100 + TwoDigits(text, 2);
  return year >= 1 &&
         TryEncodeDateTime(year, TwoDigits(text, 5), TwoDigits(text, 8), TwoDigits(text, 11), TwoDigits(text, 14),
                           0, 0, when);
}

bool ReadSeqText(const QString& text, qint64& seq) {
  if (text.isEmpty() || text.size() > kMaxSeqDigits) return false;
  qint64 value = 0;
  for (const QChar c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c.unicode() - u'0');
  }
  seq = value;
  return true;
}
