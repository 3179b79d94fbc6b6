#include "platform/files/runtime_folder.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString ProvideRuntimeFolder(const QString& name) {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return QString();
  const QString folder = QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral("-runtime-") +
                         QString::number(qulonglong(getuid()));
  const QByteArray path = QFile::encodeName(folder);
  ::mkdir(path.constData(), 0700);
  // Whatever was there before is taken only as this user's own folder (not a link to
  // one); its mode is then set right, through the opened folder itself.
  const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return QString();
  struct stat st{};
  const bool own = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
                   ((st.st_mode & 07777) == 0700 || fchmod(fd, 0700) == 0);
  ::close(fd);
  if (!own) return QString();
  qputenv("XDG_RUNTIME_DIR", path);
  return folder;
}
