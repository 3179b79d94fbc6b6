#include "core/app/config_probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "core/support/terminal_text.h"

QString ProbeConfigFile(const QString& fileName, qint64 maxBytes) {
  namespace fs = std::filesystem;
  const QFileInfo info(fileName);
  const QString name = info.fileName();
  const auto refused = [&](const QString& why) { return QStringLiteral("%1: %2; defaults used").arg(name, why); };
  std::error_code error;
  const fs::file_status status = fs::status(fs::path(QFile::encodeName(fileName).toStdString()), error);
  if (status.type() == fs::file_type::not_found) {
    if (info.isSymLink())
      return refused(QStringLiteral("a link to %1, which does not exist").arg(TerminalLine(info.symLinkTarget())));
    return refused(QStringLiteral("not found in %1").arg(QDir::toNativeSeparators(info.absolutePath())));
  }
  if (error) return refused(QStringLiteral("cannot be read (%1)").arg(QString::fromStdString(error.message())));
  switch (status.type()) {
    case fs::file_type::regular:
      break;
    case fs::file_type::directory:
      return refused(QStringLiteral("a folder, not a file"));
    case fs::file_type::fifo:
      return refused(QStringLiteral("a named pipe (FIFO), not a file"));
    case fs::file_type::block:
    case fs::file_type::character:
      return refused(QStringLiteral("a device, not a file"));
    case fs::file_type::socket:
      return refused(QStringLiteral("a socket, not a file"));
    default:
      return refused(QStringLiteral("not a regular file"));
  }
  if (info.size() > maxBytes)
    return QStringLiteral("configuration %1 too large (%2 bytes, at most %3): not read, defaults used")
        .arg(fileName)
        .arg(info.size())
        .arg(maxBytes);
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return refused(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
  return QString();
}
