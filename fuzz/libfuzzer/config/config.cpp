// The configuration reader: the file read as a text file, its document, every setting
// with its default. Input: the file's bytes.
//
// Held: the check of a file of configuration size gives a bounded list of findings,
// each naming the file, and never refuses the file itself; what is read is what the
// document of the text gives without the check; the intervals keep to their ranges;
// there is always a page file, and the command file is its name with ".txt"; the FTP
// host holds no control characters.

#include <QFile>
#include <QTemporaryDir>

#include "core/app/config.h"
#include "core/app/config_check.h"
#include "core/support/text_files.h"
#include "fuzz_check.h"

namespace {

bool InRange(qint64 seconds, const TSecondsSetting& s) { return seconds >= s.Min && seconds <= s.Max; }

}  // namespace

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
  const TConfigFile file = TConfigFile::Load(name, &problem);
  const QStringList& findings = file.Findings();
  FUZZ_CHECK(findings.size() <= kMaxConfigFindings + 1, what);
  for (const QString& f : findings) {
    FUZZ_CHECK(f.startsWith(QLatin1String("tarnhof.xml:")) || f.startsWith(QLatin1String("tarnhof.xml: ")), f);
    FUZZ_CHECK(!f.contains(QLatin1Char('\n')) && !f.contains(QLatin1Char('\r')), f);
  }
  // Only binary bytes make a readable file of this size count as unreadable.
  FUZZ_CHECK(!file.Unreadable() || (findings.size() == 1 && findings[0].contains(QLatin1String("binary bytes"))),
             problem);
  const TConfig c = ReadConfig(file);
  const TConfig unchecked = ReadConfig(TConfigFile::FromText(ReadTextFile(name).Text));
  FUZZ_CHECK(c.Title == unchecked.Title && c.Port == unchecked.Port && c.PortsFolder == unchecked.PortsFolder &&
                 c.TempNames == unchecked.TempNames && c.FtpHost == unchecked.FtpHost &&
                 c.FtpDir == unchecked.FtpDir && c.PageFile == unchecked.PageFile &&
                 c.FileIntervalSeconds == unchecked.FileIntervalSeconds,
             what);
  FUZZ_CHECK(InRange(c.FileIntervalSeconds, kFileIntervalSetting) && InRange(c.PlotIntervalSeconds, kPlotIntervalSetting) &&
                 InRange(c.FtpTimeoutSeconds, kFtpTimeoutSetting),
             what);
  FUZZ_CHECK(!c.PageFile.isEmpty() && c.CommandFile().endsWith(QLatin1String(".txt")), what);
  for (QChar ch : c.FtpHost) FUZZ_CHECK(ch.unicode() >= 32 && ch.unicode() != 127, what);
  return 0;
}
