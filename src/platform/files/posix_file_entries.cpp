#include "platform/files/posix_file_entries.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/support/runtime.h"

TFileEntry TPosixFileEntries::Entry(const QString& path, bool follow) const {
  const QByteArray name = QFile::encodeName(path);
  struct stat st {};
  TFileEntry entry;
  if ((follow ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0) {
    // A name that is missing is known to be missing; anything else (a folder on the
    // way that cannot be searched) is not known at all.
    entry.Known = errno == ENOENT || errno == ENOTDIR;
    return entry;
  }
  entry.Exists = true;
  entry.Known = true;
  entry.IsLink = S_ISLNK(st.st_mode);
  entry.Owner = uint(st.st_uid);
  entry.OthersMayWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  entry.HardLinks = int(st.st_nlink);
  if (entry.IsLink) {
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlink(name.constData(), target.data(), size_t(target.size()));
    if (n <= 0 || n >= target.size()) {
      entry.Known = false;  // a link whose target cannot be read is not followed
      return entry;
    }
    target.truncate(int(n));
    entry.LinkTarget = QFile::decodeName(target);
  }
  return entry;
}

uint TPosixFileEntries::ProgramUser() const { return uint(::geteuid()); }

bool TPosixFileEntries::OpenAppend(QFile& file, const QString& path, QString* why) const {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                        0666);
  if (fd < 0) {
    const int error = errno;
    if (why)
      *why = error == ELOOP ? path + QStringLiteral(" became a link while it was checked: not followed")
                            : SystemErrorText(error);
    return false;
  }
  if (file.open(fd, QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
    return true;
  if (why) *why = file.errorString();
  ::close(fd);
  return false;
}
