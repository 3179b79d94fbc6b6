// The history line reader and the history file reader. Input: the bytes of a history
// file; the whole input is also read as one line.
//
// Held: the line reader agrees on every field with the field rules read through the
// general readers (support/history_reference.h); the file reader takes only lines that
// hold "t=", none of them with a line break in it, each read as the line reader reads
// it alone, and no more lines than the file has.

#include <QFile>
#include <QTemporaryDir>

#include "core/history/data_lines.h"
#include "core/history/history_file.h"
#include "fuzz_check.h"
#include "support/history_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(bytes), qsizetype(size));
  const QString what = QString::fromLatin1(input.left(200).toPercentEncoding());
  const TDataLine line(input);
  TDataLine reference{QByteArray()};
  reference.Text = input;
  ReferenceRead(input, reference);
  const QString differs = FirstDifference(line, reference);
  FUZZ_CHECK(differs.isEmpty(), differs + QStringLiteral(" in: ") + what);

  static QTemporaryDir dir;
  static const QString name = dir.filePath(QStringLiteral("tarnhof.log"));
  {
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(input);
  }
  TDataLines lines;
  const int added = LoadHistory(lines, name);
  FUZZ_CHECK(added == lines.Count(), what);
  FUZZ_CHECK(added <= input.count('\n') + input.count('\r') + 1, what);
  for (int i = 0; i < lines.Count(); ++i) {
    const TDataLine& l = *lines.Item(i);
    FUZZ_CHECK(l.Text.contains("t=") && !l.Text.contains('\n') && !l.Text.contains('\r'), what);
    const TDataLine alone(l.Text);
    FUZZ_CHECK(FirstDifference(l, alone).isEmpty(), FirstDifference(l, alone) + QStringLiteral(" in: ") + what);
  }
  return 0;
}
