/*
 * Sets up the pseudo-terminal pair, frees a line left exclusive and manages the symbolic link to
 * the slave. OpenPty fills the TPty that the other terminal functions work on, and its slavePath
 * is what the link is made to point to. TDeviceLink remembers path and target only after a
 * successful Create, so Remove does nothing without one.
 */
#include "sim_link.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <sys/ioctl.h>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim {
namespace {

// Reads errno, so it must run before any other call can change it; OpenPty therefore builds its
// message before ClosePty.
QString Why(const char* what) {
  return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(errno)));
}

void CloseOnExec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

}  // namespace

bool OpenPty(TPty& pty, QString& error) {
  char name[256] = {};
  if (openpty(&pty.master, &pty.slave, name, nullptr, nullptr) < 0) {
    error = Why("openpty");
    return false;
  }
  CloseOnExec(pty.master);
  CloseOnExec(pty.slave);
  pty.slavePath = QByteArray(name);
  termios tio{};
  if (tcgetattr(pty.slave, &tio) < 0) {
    error = Why("tcgetattr");
    ClosePty(pty);
    return false;
  }
  cfmakeraw(&tio);
  tio.c_cflag |= CSTOPB | CLOCAL | CREAD;
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  if (tcsetattr(pty.slave, TCSANOW, &tio) < 0) {
    error = Why("tcsetattr");
    ClosePty(pty);
    return false;
  }
  // The simulator reads the master in a loop until read returns nothing more. On a blocking
  // descriptor that loop would hang once the input is used up.
  const int flags = fcntl(pty.master, F_GETFL);
  if (flags < 0 || fcntl(pty.master, F_SETFL, flags | O_NONBLOCK) < 0) {
    error = Why("fcntl");
    ClosePty(pty);
    return false;
  }
  return true;
}

void ClosePty(TPty& pty) {
  if (pty.master >= 0) close(pty.master);
  if (pty.slave >= 0) close(pty.slave);
  // With both at -1 a second ClosePty closes nothing, rather than a descriptor number that has
  // since been reused.
  pty.master = pty.slave = -1;
}

namespace {

bool IsNumber(const char* s) {
  if (*s == 0) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// Whether a process other than this one has a descriptor on the character device.
bool HeldByOthers(dev_t device) {
  const pid_t self = getpid();
  DIR* proc = opendir("/proc");
  if (!proc) return true;  // cannot tell: leave the line alone
  bool held = false;
  while (!held) {
    dirent* entry = readdir(proc);
    if (!entry) break;
    if (!IsNumber(entry->d_name) || atoi(entry->d_name) == self) continue;
    const QByteArray fdDir = QByteArray("/proc/") + entry->d_name + "/fd";
    DIR* fds = opendir(fdDir.constData());
    // A process may have ended since it was listed; it is passed over, not counted as a holder.
    if (!fds) continue;
    while (dirent* fd = readdir(fds)) {
      struct stat st{};
      // stat follows the descriptor's link to the open file, so the device number is compared, not
      // a path. The number test skips "." and "..".
      if (IsNumber(fd->d_name) && stat((fdDir + '/' + fd->d_name).constData(), &st) == 0 &&
          S_ISCHR(st.st_mode) && st.st_rdev == device) {
        held = true;
        break;
      }
    }
    closedir(fds);
  }
  closedir(proc);
  return held;
}

}  // namespace

bool ReleaseAbandonedLine(TPty& pty) {
  int exclusive = 0;
  // The cheap ioctl comes first, so /proc is walked only when the line really is exclusive.
  if (pty.slave < 0 || ioctl(pty.slave, TIOCGEXCL, &exclusive) != 0 || exclusive == 0) return false;
  struct stat st{};
  if (fstat(pty.slave, &st) != 0 || HeldByOthers(st.st_rdev)) return false;
  ioctl(pty.slave, TIOCNXCL);
  tcflush(pty.slave, TCIOFLUSH);
  tcflush(pty.master, TCIOFLUSH);
  return true;
}

bool TDeviceLink::Create(const QByteArray& path, const QByteArray& target, QString& error) {
  struct stat st{};
  // lstat looks at the link itself, so a link whose target is gone is still found and replaced.
  if (lstat(path.constData(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      error = QStringLiteral("%1 exists and is no symbolic link").arg(QString::fromLocal8Bit(path));
      return false;
    }
    if (unlink(path.constData()) < 0) {
      error = Why("unlink");
      return false;
    }
  }
  if (symlink(target.constData(), path.constData()) < 0) {
    error = Why("symlink");
    return false;
  }
  path_ = path;
  target_ = target;
  return true;
}

void TDeviceLink::Remove() {
  if (path_.isEmpty()) return;
  char buffer[4096];
  const ssize_t n = readlink(path_.constData(), buffer, sizeof buffer - 1);
  // readlink adds no terminating null, hence the explicit length. If another simulator has since
  // pointed the path at its own terminal, the targets differ and the link stays.
  if (n >= 0 && QByteArray(buffer, int(n)) == target_) unlink(path_.constData());
  path_.clear();
}

}  // namespace sim
