#include "platform/serial/device_claim.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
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

// The process other than this one that holds an flock on the node `st` describes,
// from the kernel's list of locks ("1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF",
// the file system's device in hex); 0 when none does.
qint64 FlockPid(const struct stat& st) {
  const QByteArray node = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(quint64(st.st_ino));
  QFile locks(QStringLiteral("/proc/locks"));
  if (!locks.open(QIODevice::ReadOnly)) return 0;
  for (;;) {
    const QByteArray line = locks.readLine(4096);
    if (line.isEmpty()) return 0;
    const QList<QByteArray> fields = line.simplified().split(' ');
    // A lock someone waits for is listed with "->" and holds nothing.
    if (fields.size() < 6 || fields[1] != "FLOCK" || fields[5] != node) continue;
    const qint64 pid = fields[4].toLongLong();
    if (pid > 0 && pid != qint64(getpid())) return pid;
  }
}

TDeviceHolder HolderOf(qint64 pid) {
  TDeviceHolder holder;
  holder.pid = pid;
  const QByteArray proc = "/proc/" + QByteArray::number(pid);
  holder.program = QString::fromLocal8Bit(ReadSmall(proc + "/comm").trimmed());
  holder.folder = QFileInfo(QFile::decodeName(proc + "/cwd")).symLinkTarget();
  struct stat theirs{}, own{};
  if (stat((proc + "/exe").constData(), &theirs) == 0 && stat("/proc/self/exe", &own) == 0)
    holder.sameProgram = theirs.st_dev == own.st_dev && theirs.st_ino == own.st_ino;
  else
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
  if (pid == 0) {
    const qint64 written = LockFilePid(lockFolder + '/' + LockFileName(path));
    if (written > 0 && written != qint64(getpid()) && Alive(written)) pid = written;
  }
  return pid > 0 ? HolderOf(pid) : TDeviceHolder{};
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
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int out = ::open(draft.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool linked = false;
    int error = errno;
    if (out >= 0) {
      const bool written = ::write(out, text.constData(), size_t(text.size())) == text.size();
      error = errno;
      ::close(out);
      linked = written && ::link(draft.constData(), file.constData()) == 0;
      if (written) error = errno;
      ::unlink(draft.constData());
    }
    if (linked) {
      lockFile_ = file;
      break;
    }
    if (error != EEXIST) {
      note_ = QStringLiteral("no lock file %1 (%2): other serial programs may not see that the port is taken")
                  .arg(QFile::decodeName(file), QString::fromLocal8Bit(std::strerror(error)));
      break;
    }
    const qint64 pid = LockFilePid(file);
    if (pid == qint64(getpid())) {
      lockFile_ = file;
      break;
    }
    if (pid > 0 && Alive(pid)) {
      holder_ = HolderOf(pid);
      ::close(fd);
      errno = EBUSY;
      return false;
    }
    // Left by a process that is gone (or holding no pid): stale.
    ::unlink(file.constData());
  }
  fd_ = fd;
  device_ = st.st_rdev;
  return true;
}
