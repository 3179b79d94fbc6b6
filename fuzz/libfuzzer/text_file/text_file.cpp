// Whole text files as they are read: byte-order marks, declarations naming utf-8,
// code page 1251 otherwise. Input: the file's bytes.
//
// Held: the kind is one of 0..4; a file of kind 0 is its text in code page 1251, byte
// for byte; the text written back in the kind the file was read as reads back as the
// same kind and text (what a read keeps, a write-back keeps).

#include <QFile>
#include <QTemporaryDir>

#include "core/support/codepage.h"
#include "core/support/text_files.h"
#include "fuzz_check.h"

namespace {

void WriteFile(const QString& name, const QByteArray& bytes) {
  QFile file(name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
  file.write(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static QTemporaryDir dir;
  static const QString name = dir.filePath(QStringLiteral("page.html"));
  const QByteArray input(reinterpret_cast<const char*>(bytes), qsizetype(size));
  const QString what = QString::fromLatin1(input.left(200).toHex(' '));
  WriteFile(name, input);
  const TTextFile read = ReadTextFile(name);
  FUZZ_CHECK(read.Kind >= 0 && read.Kind <= 4, what);
  if (read.Kind == 0) FUZZ_CHECK(ToCp1251(read.Text) == input, what);

  WriteFile(name, EncodeTextFile(read.Text, read.Kind));
  const TTextFile again = ReadTextFile(name);
  FUZZ_CHECK(again.Kind == read.Kind, what + QStringLiteral(": kind %1, then %2").arg(read.Kind).arg(again.Kind));
  FUZZ_CHECK(again.Text == read.Text, what);
  return 0;
}
