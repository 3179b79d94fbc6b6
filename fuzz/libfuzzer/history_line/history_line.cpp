// The history line reader and the history file reader. Input: the bytes of a history
// file; the whole input is also read as one line.
//
// Held: the line reader agrees on every field with the field rules read through the
// general readers (support/history_reference.h); the file reader takes only lines that
// hold "t=", each read as the line reader reads some line of the file alone, in the
// file's order, and no more lines than the file has.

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
  TDataLine reference;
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
  lines.SetHeldSpan(0);
  const int added = LoadHistory(lines, name);
  FUZZ_CHECK(added == lines.Count(), what);
  FUZZ_CHECK(added <= input.count('\n') + input.count('\r') + 1, what);
  // The pieces between breaks that hold "t=", in order: each held line is the next of
  // them read alone (a UTF-16 file is read decoded, so only its count is held to).
  const bool utf16 = input.startsWith("\xFF\xFE") || input.startsWith("\xFE\xFF");
  if (!utf16) {
    const QByteArray body = input.startsWith("\xEF\xBB\xBF") ? input.mid(3) : input.startsWith("\xEF\xBB") ? input.mid(2) : input;
    QByteArrayList pieces;
    QByteArray current;
    for (qsizetype i = 0; i <= body.size(); ++i) {
      const char c = i < body.size() ? body.at(i) : '\n';
      if (c == '\r' || c == '\n') {
        if (current.contains("t=")) pieces << current;
        current.clear();
        if (c == '\r' && i + 1 < body.size() && body.at(i + 1) == '\n') ++i;
      } else {
        current += c;
      }
    }
    FUZZ_CHECK(pieces.size() == lines.Count(), what);
    for (int i = 0; i < lines.Count() && i < pieces.size(); ++i) {
      const TDataLine alone(pieces[i]);
      const QString differs = FirstDifference(lines.Line(i), alone);
      FUZZ_CHECK(differs.isEmpty(), differs + QStringLiteral(" in: ") + what);
    }
  }
  return 0;
}
