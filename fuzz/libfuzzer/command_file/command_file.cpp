// The command file as a cycle applies it: read as a text file (byte-order mark or
// declaration, else code page 1251), then the value of each program's pair P1..P32
// looked up in it. Input: the file's bytes.
//
// Held: every value found stands in the text between quotes, its quotes doubled.

#include <QFile>
#include <QTemporaryDir>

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
  for (int i = 1; i <= 32; ++i) {
    const QString id = QStringLiteral("P%1").arg(i);
    const QString v = GetQuotedValue(text, id);
    QString doubled = v;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    FUZZ_CHECK(v.isEmpty() || text.contains(QLatin1Char('"') + doubled + QLatin1Char('"')),
               id + QStringLiteral(" = ") + v + QStringLiteral(" in: ") + text.left(200));
  }
  return 0;
}
