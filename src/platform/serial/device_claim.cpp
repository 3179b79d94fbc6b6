#include "platform/serial/device_claim.h"

#include "platform/files/proc_locks.h"
#include "platform/serial/device_holders.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QByteArray RealPath(const QByteArray& path) {
  char resolved[PATH_MAX];
  return realpath(path.constData(), resolved) ? QByteArray(resolved) : path;
}

QByteArray ReadSmall(const QByteArray& path) {
  QFile f(QFile::decodeName(path));
  return f.open(QIODevice::ReadOnly) ? f.read(64) : QByteArray();
}

// The pid in a UUCP lock file (ten characters and a newline, or any decimal text);
// 0 when the file is missing or holds no number.
qint64 LockFilePid(const QByteArray& file) {
  bool ok = false;
  const qint64 pid = ReadSmall(file).trimmed().toLongLong(&ok);
  return ok && pid > 0 ? pid : 0;
}

// A process of that pid exists (EPERM: it does, under another user).
bool Alive(qint64 pid) { return ::kill(pid_t(pid), 0) == 0 || errno == EPERM; }

// Whether the live process `pid` named by the lock file `lockFile` holds the device
// `device` (its st_rdev). The convention looks at the pid alone, but pids come round
// again (32768 of them on many systems): a lock file left by a killed program may name
// an unrelated process later, which would keep the port off for good. So a process
// whose descriptors can be read and none of which is the device holds nothing, once
// the lock file is older than a few seconds (a program writes its lock file first and
// opens the device after). Descriptors that cannot be read (another user's process)
// leave the pid's word standing.
bool HoldsDevice(qint64 pid, dev_t device, const QByteArray& lockFile) {
  if (!Alive(pid)) return false;
  struct stat lock{};
  if (::stat(lockFile.constData(), &lock) == 0 && ::time(nullptr) - lock.st_mtime < 10) return true;
  return ProcessHasDeviceOpen(pid, device).value_or(true);
}

// The process other than this one that holds an flock on the node `st` describes.
qint64 FlockPid(const struct stat& st) { return FlockHolderOf(st, qint64(getpid())); }

TDeviceHolder HolderOf(qint64 pid) {
  TDeviceHolder holder;
  holder.pid = pid;
  const QByteArray proc = "/proc/" + QByteArray::number(pid);
  holder.program = QString::fromLocal8Bit(ReadSmall(proc + "/comm").trimmed());
  holder.folder = QFileInfo(QFile::decodeName(proc + "/cwd")).symLinkTarget();
  // The same program file, or one of the same name (an installed tarnhof beside one
  // run from a build folder; /proc/PID/exe of another user cannot be read).
  struct stat theirs{}, own{};
  holder.sameProgram = stat((proc + "/exe").constData(), &theirs) == 0 && stat("/proc/self/exe", &own) == 0 &&
                       theirs.st_dev == own.st_dev && theirs.st_ino == own.st_ino;
  if (!holder.sameProgram)
    holder.sameProgram = !holder.program.isEmpty() &&
                         holder.program == QString::fromLocal8Bit(ReadSmall("/proc/self/comm").trimmed());
  return holder;
}

}  // namespace

QString TDeviceHolder::Describe() const {
  QString text = program.isEmpty() ? QStringLiteral("pid %1").arg(pid)
                                   : QStringLiteral("%1 (pid %2)").arg(program).arg(pid);
  if (!folder.isEmpty()) text += QStringLiteral(" in ") + folder;
  return text;
}

// The name of the device is taken after its links are followed (a /dev/serial/by-id
// link and the kernel's name lock the same file), without the leading /dev/. A device
// in a folder below /dev (/dev/pts/3) has its '/' written as '_' ("LCK..pts_3"), as
// ser2net and its gensio library do, so that the name stays inside the lock folder;
// lockdev would keep the '/' (a file in a folder that is not there) and minicom and
// picocom take the last part alone ("LCK..3"). For the devices a controller hangs on
// (ttyS0, ttyUSB0, ttyACM0, directly in /dev) all of them agree. A device outside /dev
// is named by its last part.
QByteArray TDeviceClaim::LockFileName(const QByteArray& path) {
  QByteArray name = RealPath(path);
  if (name.startsWith("/dev/"))
    name = name.mid(5).replace('/', '_');
  else
    name = name.mid(name.lastIndexOf('/') + 1);
  return "LCK.." + name;
}

TDeviceHolder TDeviceClaim::FindHolder(const QByteArray& path, const QByteArray& lockFolder) {
  struct stat st{};
  qint64 pid = 0;
  if (stat(RealPath(path).constData(), &st) == 0) pid = FlockPid(st);
  return pid > 0 ? HolderOf(pid) : LockFileHolder(path, lockFolder);
}

TDeviceHolder TDeviceClaim::LockFileHolder(const QByteArray& path, const QByteArray& lockFolder) {
  const QByteArray file = lockFolder + '/' + LockFileName(path);
  const qint64 written = LockFilePid(file);
  if (written <= 0 || written == qint64(getpid()) || !Alive(written)) return {};
  struct stat device{};
  if (::stat(RealPath(path).constData(), &device) == 0 && !HoldsDevice(written, device.st_rdev, file)) return {};
  TDeviceHolder holder = HolderOf(written);
  holder.lockFile = file;
  return holder;
}

TDeviceClaim::~TDeviceClaim() { Release(); }

void TDeviceClaim::Release() {
  // A file that another process took over after this one was thought gone stays.
  if (!lockFile_.isEmpty() && LockFilePid(lockFile_) == qint64(getpid())) ::unlink(lockFile_.constData());
  lockFile_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool TDeviceClaim::Take(const QByteArray& path, const QByteArray& lockFolder) {
  Release();
  holder_ = {};
  note_.clear();
  const QByteArray real = RealPath(path);
  const int fd = ::open(real.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  if (fstat(fd, &st) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) holder_ = HolderOf(FlockPid(st));
    ::close(fd);
    errno = error == EWOULDBLOCK ? EBUSY : error;
    return false;
  }

  const QByteArray self = QByteArray::number(qint64(getpid()));
  const QByteArray file = lockFolder + '/' + LockFileName(real);
  // Written whole under another name and linked into place, so that nobody reads a
  // half-written pid and of two takers exactly one succeeds.
  const QByteArray draft = lockFolder + "/LTMP." + self;
  const QByteArray text = self.rightJustified(10, ' ') + '\n';
  const auto noFile = [&](const QString& why) {
    note_ = QStringLiteral("no lock file %1 (%2): the port is held by its flock alone, which other serial "
                           "programs may not look for")
                .arg(QFile::decodeName(file), why);
  };
  for (int attempt = 0;; ++attempt) {
    // A draft of this pid left by a process killed while writing it goes first; the
    // draft is made new (O_EXCL), never one that somebody else put there.
    ::unlink(draft.constData());
    const int out = ::open(draft.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
      noFile(QString::fromLocal8Bit(std::strerror(errno)));
      break;
    }
    const bool written = ::write(out, text.constData(), size_t(text.size())) == text.size();
    int error = written ? 0 : errno == 0 ? ENOSPC : errno;
    if (::close(out) != 0 && written) error = errno;
    bool linked = false;
    if (error == 0) {
      linked = ::link(draft.constData(), file.constData()) == 0;
      error = linked ? 0 : errno;
    }
    ::unlink(draft.constData());
    if (linked) {
      lockFile_ = file;
      break;
    }
    if (error != EEXIST) {
      noFile(QString::fromLocal8Bit(std::strerror(error)));
      break;
    }
    const qint64 pid = LockFilePid(file);
    if (pid == qint64(getpid())) {
      lockFile_ = file;
      break;
    }
    if (pid > 0 && HoldsDevice(pid, st.st_rdev, file)) {
      holder_ = HolderOf(pid);
      holder_.lockFile = file;
      ::close(fd);
      errno = EBUSY;
      return false;
    }
    // Left by a process that is gone, or by one whose pid another process has now
    // (see HoldsDevice), or holding no pid: stale. One that cannot be
    // removed, or keeps coming back, is left alone.
    if (attempt == 1 || ::unlink(file.constData()) != 0) {
      noFile(attempt == 1 ? QStringLiteral("another stale one took the place of the one removed")
                          : QStringLiteral("a stale one cannot be removed: %1")
                                .arg(QString::fromLocal8Bit(std::strerror(errno))));
      break;
    }
  }
  fd_ = fd;
  device_ = st.st_rdev;
  return true;
}
