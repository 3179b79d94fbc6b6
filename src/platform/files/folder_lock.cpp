#include "platform/files/folder_lock.h"

#include "platform/files/proc_locks.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QString SystemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The process holding an flock on the file of `fd`; 0 when none does.
qint64 FlockHolder(int fd) {
  struct stat st{};
  return fstat(fd, &st) == 0 ? FlockHolderOf(st) : 0;
}

// The pid the holder wrote into the file; 0 when there is none (yet).
qint64 WrittenPid(int fd) {
  char text[32] = {};
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  bool ok = false;
  const qint64 pid = QByteArray(text, int(n)).trimmed().toLongLong(&ok);
  return ok && pid > 0 ? pid : 0;
}

}  // namespace

TFolderLock::TFolderLock(const QString& file) {
  const QByteArray path = QFile::encodeName(file);
  // Never through a link planted under the name, and never blocked by a FIFO there.
  const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  // The lock is held through a descriptor for reading only: one open for writing for
  // the whole run would keep the folder's file system from being remounted read-only
  // (a failing SD card), and the other user's file of a run by hand as root can be
  // locked just the same.
  fd_ = ::open(path.constData(), O_RDONLY | flags);
  if (fd_ < 0 && errno == ENOENT) {
    const int created = ::open(path.constData(), O_WRONLY | O_CREAT | flags, 0644);
    if (created >= 0) ::close(created);
    fd_ = ::open(path.constData(), O_RDONLY | flags);
  }
  if (fd_ < 0) {
    error_ = QStringLiteral("cannot open %1: %2").arg(file, SystemReason());
    return;
  }
  struct stat st{};
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    error_ = QStringLiteral("cannot use %1: not a regular file").arg(file);
    ::close(fd_);
    fd_ = -1;
    return;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      error_ = QStringLiteral("cannot lock %1: %2").arg(file, SystemReason());
      ::close(fd_);
      fd_ = -1;
      return;
    }
    state_ = TState::Busy;
    holder_ = FlockHolder(fd_);
    if (holder_ == 0) holder_ = WrittenPid(fd_);
    ::close(fd_);
    fd_ = -1;
    return;
  }
  state_ = TState::Held;
  // The pid goes in through a second descriptor, closed at once, and only into the
  // file that is locked.
  const int writer = ::open(path.constData(), O_WRONLY | flags);
  struct stat written{};
  if (writer < 0) return;
  if (fstat(writer, &written) == 0 && written.st_dev == st.st_dev && written.st_ino == st.st_ino &&
      ftruncate(writer, 0) == 0) {
    const QByteArray pid = QByteArray::number(qint64(getpid())) + '\n';
    [[maybe_unused]] const ssize_t n = ::write(writer, pid.constData(), size_t(pid.size()));
  }
  ::close(writer);
}

TFolderLock::~TFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}
