// The configuration reader: the file read as a text file, its document, every setting
// with its default. Input: the file's bytes.
//
// Held: a file of configuration size is read without a problem; the intervals are
// never negative; there is always a page file, and the command file is its name with
// ".txt"; the FTP host holds no control characters.

#include <QFile>
#include <QTemporaryDir>

#include "core/app/config.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static QTemporaryDir dir;
  static const QString name = dir.filePath(QStringLiteral("tarnhof.xml"));
  const QByteArray input(reinterpret_cast<const char*>(bytes), qsizetype(size));
  {
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(input);
  }
  const QString what = QString::fromLatin1(input.left(200).toPercentEncoding());
  QString problem;
  const TConfig c = ReadConfig(TConfigFile::Load(name, &problem));
  FUZZ_CHECK(problem.isEmpty(), problem);
  FUZZ_CHECK(c.FileIntervalSeconds >= 0 && c.PlotIntervalSeconds >= 0 && c.FtpTimeoutSeconds >= 0, what);
  FUZZ_CHECK(!c.PageFile.isEmpty() && c.CommandFile().endsWith(QLatin1String(".txt")), what);
  for (QChar ch : c.FtpHost) FUZZ_CHECK(ch.unicode() >= 32 && ch.unicode() != 127, what);
  return 0;
}
