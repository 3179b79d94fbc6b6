#pragma once

#include <QFile>
#include <QString>
#include <sys/stat.h>
#include <unistd.h>

// Links and folders as another local user would leave them: the test runs as root and
// gives them away with lchown/chown. Each returns false when the system refused.

// Another user's id, one no account of the test machine is likely to hold.
constexpr uid_t kOtherUser = 4242;

// A symbolic link `link` -> `target` that belongs to `owner`.
inline bool PlantLink(const QString& target, const QString& link, uid_t owner) {
  const QByteArray l = QFile::encodeName(link);
  return ::symlink(QFile::encodeName(target).constData(), l.constData()) == 0 &&
         ::lchown(l.constData(), owner, gid_t(-1)) == 0;
}

// A folder with exactly `mode` (0777, 01777 ...), owned by `owner`.
inline bool MakeFolder(const QString& path, mode_t mode, uid_t owner = 0) {
  const QByteArray p = QFile::encodeName(path);
  return ::mkdir(p.constData(), 0700) == 0 && ::chmod(p.constData(), mode) == 0 &&
         ::chown(p.constData(), owner, gid_t(-1)) == 0;
}

// A file holding `bytes` with exactly `mode`.
inline bool MakeFile(const QString& path, const QByteArray& bytes, mode_t mode) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) return false;
  f.close();
  return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

inline mode_t ModeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}
