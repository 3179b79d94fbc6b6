#include "platform/serial/device_holders.h"

#include <QByteArray>
#include <QFile>

#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Majors of the Unix 98 pseudo-terminal slaves (/dev/pts/N).
bool IsPtySlave(dev_t device) { return major(device) >= 136 && major(device) <= 143; }

unsigned PtyIndex(dev_t device) { return (major(device) - 136) * 256 + minor(device); }

bool IsNumber(const char* s) {
  if (*s == 0) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

QByteArray ReadSmall(const QByteArray& path) {
  QFile f(QString::fromLocal8Bit(path));
  return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
}

struct TProcessFds {
  bool readable = false;    // its descriptors could be read
  bool holds = false;       // an fd on the device
  bool holdsMaster = false;  // the master of the same pseudo-terminal
};

TProcessFds Scan(const QByteArray& pid, dev_t device) {
  TProcessFds result;
  const QByteArray fdDir = "/proc/" + pid + "/fd";
  DIR* dir = opendir(fdDir.constData());
  if (!dir) return result;
  result.readable = true;
  while (dirent* entry = readdir(dir)) {
    if (!IsNumber(entry->d_name)) continue;
    const QByteArray fdPath = fdDir + '/' + entry->d_name;
    struct stat st{};
    if (stat(fdPath.constData(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
    if (st.st_rdev == device) {
      result.holds = true;
    } else if (IsPtySlave(device) && major(st.st_rdev) == 5 && minor(st.st_rdev) == 2) {
      // /dev/ptmx: which terminal this master belongs to is in its fdinfo.
      const QByteArray info = ReadSmall("/proc/" + pid + "/fdinfo/" + entry->d_name);
      const qsizetype at = info.indexOf("tty-index:");
      if (at >= 0 && std::strtoul(info.constData() + at + 10, nullptr, 10) == PtyIndex(device))
        result.holdsMaster = true;
    }
  }
  closedir(dir);
  return result;
}

}  // namespace

QStringList DeviceHolders(int fd) {
  QStringList holders;
  struct stat own{};
  if (fstat(fd, &own) != 0 || !S_ISCHR(own.st_mode)) return holders;
  const QByteArray self = QByteArray::number(qint64(getpid()));
  DIR* proc = opendir("/proc");
  if (!proc) return holders;
  while (dirent* entry = readdir(proc)) {
    if (!IsNumber(entry->d_name) || self == entry->d_name) continue;
    const QByteArray pid(entry->d_name);
    const TProcessFds fds = Scan(pid, own.st_rdev);
    if (!fds.holds || fds.holdsMaster) continue;
    const QByteArray name = ReadSmall("/proc/" + pid + "/comm").trimmed();
    holders << QStringLiteral("%1 (pid %2)").arg(QString::fromLocal8Bit(name), QString::fromLatin1(pid));
  }
  closedir(proc);
  holders.sort();
  return holders;
}

std::optional<bool> ProcessHasDeviceOpen(qint64 pid, dev_t device) {
  const TProcessFds fds = Scan(QByteArray::number(pid), device);
  if (!fds.readable) return std::nullopt;
  return fds.holds;
}
