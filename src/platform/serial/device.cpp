#include "platform/serial/device.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include "core/support/runtime.h"
#include "platform/serial/device_claim.h"
#include "platform/serial/device_open_watch.h"
#include "platform/serial/sys_calls.h"

namespace {

// Closes fd without disturbing the errno that explains why it is being given up.
int Abandon(ISysCalls& sys, int fd, int error) {
  sys.Close(fd);
  errno = error;
  return -1;
}

}  // namespace

int OpenDevice(ISysCalls& sys, const QByteArray& path, QStringList* holders,
               TDeviceOpenWatch* watch, const TDeviceClaim* claim) {
  if (watch) watch->BeforeOwnOpen();
  int fd;
  do {
    fd = sys.Open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  if (watch) watch->AfterOwnOpen(fd);

  int locked;
  do {
    locked = sys.Flock(fd, LOCK_EX | LOCK_NB);
  } while (locked < 0 && errno == EINTR);
  if (locked < 0) {
    const int error = errno == EWOULDBLOCK ? EBUSY : errno;
    struct stat st{};
    const bool ownClaim = error == EBUSY && claim && fstat(fd, &st) == 0 && claim->Covers(st.st_rdev);
    if (!ownClaim) return Abandon(sys, fd, error);
  }

  // Also refuses a device that is no terminal (ENOTTY): a plain file behind a port
  // name is no port.
  if (sys.Ioctl(fd, TIOCEXCL, nullptr) < 0) return Abandon(sys, fd, errno);
  // From here on only root can open the device besides this process; whoever had it
  // open before, or opened it since the last search, is found now.
  if (watch && watch->StillFree()) return fd;
  const QStringList others = sys.OtherHolders(fd);
  if (watch) watch->Record(others.isEmpty());
  if (!others.isEmpty()) {
    if (holders) *holders = others;
    sys.Ioctl(fd, TIOCNXCL, nullptr);
    return Abandon(sys, fd, EBUSY);
  }
  return fd;
}

QString DeviceProblem(int error, const QStringList& holders) {
  if (error == EACCES || error == EPERM)
    return SystemErrorText(error) + QStringLiteral(": add the user to the dialout group");
  if (error == EBUSY && !holders.isEmpty())
    return QStringLiteral("in use by ") + holders.join(QStringLiteral(", "));
  if (error == EBUSY) return SystemErrorText(error) + QStringLiteral(": the port is in use");
  return SystemErrorText(error);
}

int CloseDevice(ISysCalls& sys, int fd) {
  // The exclusive mode belongs to the terminal, not to this descriptor; a pseudo-
  // terminal whose other side stays open would keep it after the close.
  sys.Ioctl(fd, TIOCNXCL, nullptr);
  return sys.Close(fd);  // releases the flock; not retried on EINTR (Linux frees fd)
}
