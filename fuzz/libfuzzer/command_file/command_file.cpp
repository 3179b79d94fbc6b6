// The command file as a cycle applies it: read as a text file (byte-order mark or
// declaration, else code page 1251), then parsed once into what it asks of each
// program P1..P32. Input: the file's bytes.
//
// Held: every value the pair reader finds stands in the text between quotes, its
// quotes doubled; the one-pass parse of the command file asks of each program exactly
// what the pair reader's value for it asks ("0" off, "1" on, anything else nothing),
// and a file above the size limit asks nothing.

#include <QFile>
#include <QTemporaryDir>

#include "core/commands/command_file.h"
#include "core/support/text_files.h"
#include "core/support/text_utils.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static QTemporaryDir dir;
  static const QString name = dir.filePath(QStringLiteral("tmp.txt"));
  {
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(reinterpret_cast<const char*>(bytes), qint64(size));
  }
  const QString text = ReadTextFile(name).Text;
  TCommandFile commands(name);
  commands.Refresh();
  const bool fits = qint64(size) <= TCommandFile::kMaxBytes;
  FUZZ_CHECK(commands.Status() == (fits ? TCommandFile::TStatus::Read : TCommandFile::TStatus::TooLarge),
             QStringLiteral("status of %1 bytes").arg(size));
  for (int i = 1; i <= 32; ++i) {
    const QString id = QStringLiteral("P%1").arg(i);
    const QString v = GetQuotedValue(text, id);
    QString doubled = v;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    FUZZ_CHECK(v.isEmpty() || text.contains(QLatin1Char('"') + doubled + QLatin1Char('"')),
               id + QStringLiteral(" = ") + v + QStringLiteral(" in: ") + text.left(200));
    const TProgramWish asked = !fits                           ? TProgramWish::None
                               : v == QLatin1String("0") ? TProgramWish::Off
                               : v == QLatin1String("1") ? TProgramWish::On
                                                         : TProgramWish::None;
    FUZZ_CHECK(commands.Wishes()[size_t(i - 1)] == asked,
               id + QStringLiteral(" asks code %1 in: ").arg(int(commands.Wishes()[size_t(i - 1)])) +
                   text.left(200));
  }
  return 0;
}
