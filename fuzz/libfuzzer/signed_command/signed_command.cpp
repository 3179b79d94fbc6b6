// Signed command files read from their bytes. Input: the bytes of a file, which are
// read as a command file on their own, and also signed (the signature appended, as the
// signing writes it) and read again.
//
// Held: an input accepted on its own is a signed part followed by its own signature;
// the input signed is never refused for its signature (only for what it holds: an open
// value, seq or a seq above the ceiling, expires), and when accepted asks exactly what
// the pair reader reads in it; the signed input with one of its bytes changed is
// refused as not matching.

#include <QByteArray>

#include "core/commands/command_signature.h"
#include "core/support/text_files.h"
#include "core/support/text_utils.h"
#include "fuzz_check.h"

namespace {

const QByteArray kKey = "fuzz-key-0123456789";

QByteArray WithSignature(const QByteArray& signedPart) {
  return signedPart + "sig=\"" + CommandSignature(signedPart, kKey) + "\"\n";
}

QString Show(const QByteArray& bytes) { return QString::fromLatin1(bytes.left(200).toHex()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

  const TSignedCommand alone = ReadSignedCommand(input, kKey);
  if (alone.Fault == TSignatureFault::None) {
    const qsizetype mark = input.lastIndexOf("sig=\"");
    FUZZ_CHECK(mark >= 0 && input.mid(mark + 5, 64) == CommandSignature(input.left(mark), kKey),
               QStringLiteral("accepted without its signature: ") + Show(input));
  }

  const QByteArray file = WithSignature(input);
  const TSignedCommand signedInput = ReadSignedCommand(file, kKey);
  const TSignatureFault fault = signedInput.Fault;
  FUZZ_CHECK(fault == TSignatureFault::None || fault == TSignatureFault::OpenValue || fault == TSignatureFault::Seq ||
                 fault == TSignatureFault::SeqCeiling || fault == TSignatureFault::Expires,
             QStringLiteral("signed, refused for %1: ").arg(SignatureFaultText(fault)) + Show(input));
  if (fault == TSignatureFault::None) {
    const QString text = DecodeTextFile(input).Text;
    const TProgramWishes wishes = ParseProgramWishes(text);
    FUZZ_CHECK(signedInput.Wishes == wishes, QStringLiteral("wishes differ: ") + Show(input));
    FUZZ_CHECK(QString::number(signedInput.Seq) == QString::number(GetQuotedValue(text, QStringLiteral("seq")).toLongLong()),
               QStringLiteral("seq %1: ").arg(signedInput.Seq) + Show(input));
  }

  if (!input.isEmpty()) {
    QByteArray changed = file;
    const qsizetype at = qsizetype(data[0]) % input.size();
    changed[at] = char(changed[at] ^ 0x01);
    FUZZ_CHECK(ReadSignedCommand(changed, kKey).Fault == TSignatureFault::Mismatch,
               QStringLiteral("byte %1 changed, not refused: ").arg(at) + Show(input));
  }
  return 0;
}
