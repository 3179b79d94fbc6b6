#include "core/ftp/login_files.h"

#include <QFile>
#include <QFileInfo>
#include <utility>

QString UnreadableLoginFile(const QString& keyFile, const QString& knownHosts) {
  for (const auto& [name, setting] : {std::pair{keyFile, "keyfile"}, std::pair{knownHosts, "known_hosts"}}) {
    if (name.isEmpty()) continue;
    QFile file(name);
    if (!QFileInfo(name).isFile() || !file.open(QIODevice::ReadOnly))
      return QStringLiteral("cannot read %1 %2: %3")
          .arg(QLatin1String(setting), name, QFileInfo::exists(name) ? file.errorString() : QStringLiteral("no such file"));
  }
  return QString();
}
