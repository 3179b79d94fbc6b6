#include "platform/machine/machine_id.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QStringList>
#include <utility>

namespace {

QByteArray ReadSmallFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.read(64 * 1024);
}

bool IsHex(QChar c) { return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'); }

// The first eight hexadecimal digits of an identity text, or false when the text is
// not made of hexadecimal digits and dashes or holds fewer than eight digits.
bool SerialFromHex(const QString& text, quint32& serial) {
  QString digits;
  for (const QChar c : text) {
    if (c == u'-') continue;
    if (!IsHex(c)) return false;
    digits.append(c);
  }
  if (digits.size() < 8) return false;
  bool ok = false;
  serial = digits.left(8).toUInt(&ok, 16);
  return ok;
}

// mountinfo escapes blanks and backslashes in its fields as \ooo.
QString Unescape(const QByteArray& field) {
  QByteArray out;
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field.at(i) == '\\' && i + 3 < field.size()) {
      bool ok = false;
      const int v = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok && v < 256) {
        out.append(char(v));
        i += 3;
        continue;
      }
    }
    out.append(field.at(i));
  }
  return QString::fromUtf8(out);
}

const QStringList kRemote = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs",
                             "9p", "sshfs", "fuse.sshfs", "davfs", "fuse.davfs2", "fuse.rclone", "lustre"};
const QStringList kCdRom = {"iso9660", "udf"};
const QStringList kRam = {"tmpfs", "ramfs"};
// Kernel views rather than stores of files.
const QStringList kPseudo = {"proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs",
                             "debugfs", "tracefs", "pstore", "bpf", "mqueue", "hugetlbfs", "configfs",
                             "fusectl", "autofs", "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",
                             "selinuxfs"};

// True when the kernel marks the disk under /dev/<name> (or the disk of that
// partition) as removable.
bool IsRemovableDevice(const QString& device) {
  if (!device.startsWith(QLatin1String("/dev/"))) return false;
  const QString name = QFileInfo(device).canonicalFilePath().section(u'/', -1);
  if (name.isEmpty()) return false;
  QString dir = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
  for (int up = 0; up < 2 && !dir.isEmpty(); ++up) {
    const QByteArray flag = ReadSmallFile(dir + QLatin1String("/removable")).trimmed();
    if (!flag.isEmpty()) return flag == "1";
    dir = QFileInfo(dir).path();
  }
  return false;
}

}  // namespace

TMachineIdentity::TMachineIdentity(QString root) : root_(std::move(root)) {}

QString TMachineIdentity::Path(const QString& relative) const {
  return QDir::cleanPath(root_ + u'/' + relative);
}

QString TMachineIdentity::RootFileSystemUuid() const {
  // The last mount on "/" is the one in effect.
  QString source, majorMinor;
  const QList<QByteArray> lines = ReadSmallFile(Path(QStringLiteral("proc/self/mountinfo"))).split('\n');
  for (const QByteArray& line : lines) {
    const QList<QByteArray> fields = line.split(' ');
    const qsizetype dash = fields.indexOf("-");
    if (fields.size() < 5 || dash < 5 || dash + 2 >= fields.size()) continue;
    if (Unescape(fields.at(4)) != QLatin1String("/")) continue;
    majorMinor = QString::fromLatin1(fields.at(2));
    source = Unescape(fields.at(dash + 2));
  }
  if (majorMinor.isEmpty()) return QString();

  // The device files the root may be known by, under the given root.
  QStringList devices;
  if (source.startsWith(QLatin1String("/dev/"))) {
    devices << Path(source);
    const QFileInfo link(Path(source));
    if (link.isSymLink()) devices << QDir::cleanPath(link.absoluteDir().filePath(link.symLinkTarget()));
  }
  const QList<QByteArray> uevent =
      ReadSmallFile(Path(QStringLiteral("sys/dev/block/") + majorMinor + QLatin1String("/uevent"))).split('\n');
  for (const QByteArray& entry : uevent)
    if (entry.startsWith("DEVNAME=")) devices << Path(QStringLiteral("dev/") + QString::fromUtf8(entry.mid(8)));

  const QDir byUuid(Path(QStringLiteral("dev/disk/by-uuid")));
  const QStringList entries = byUuid.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& uuid : entries) {
    const QFileInfo link(byUuid.filePath(uuid));
    if (!link.isSymLink()) continue;
    // udev writes the links relative to their folder, so they resolve inside the
    // given root; on a real root the canonical paths settle any further links.
    const QString target = QDir::cleanPath(link.symLinkTarget());
    const QString canonicalTarget = link.canonicalFilePath();
    for (const QString& device : devices) {
      if (target == QDir::cleanPath(device)) return uuid;
      const QString canonicalDevice = QFileInfo(device).canonicalFilePath();
      if (!canonicalTarget.isEmpty() && canonicalTarget == canonicalDevice) return uuid;
    }
  }
  return QString();
}

QString TMachineIdentity::MachineId() const {
  for (const char* file : {"etc/machine-id", "var/lib/dbus/machine-id"}) {
    const QString id = QString::fromLatin1(ReadSmallFile(Path(QLatin1String(file)))).trimmed();
    if (!id.isEmpty()) return id;
  }
  return QString();
}

quint32 TMachineIdentity::VolumeSerial() const {
  quint32 serial = 0;
  if (SerialFromHex(RootFileSystemUuid(), serial)) return serial;
  const QString id = MachineId();
  if (id.size() == 32 && SerialFromHex(id, serial)) return serial;
  return 0;
}

bool DriveUsable(const QString& path, int& type) {
  type = kDriveUnknown;
  const QString p = path.trimmed();
  if (p.isEmpty() || !QFileInfo(p).isDir()) return false;
  const QStorageInfo storage(p);
  if (!storage.isValid() || !storage.isReady()) return false;
  const QString fs = QString::fromLatin1(storage.fileSystemType());
  if (kPseudo.contains(fs)) return false;
  if (kRemote.contains(fs) || fs.startsWith(QLatin1String("nfs"))) type = kDriveRemote;
  else if (kCdRom.contains(fs)) type = kDriveCdRom;
  else if (kRam.contains(fs)) type = kDriveRamDisk;
  else if (IsRemovableDevice(QString::fromLocal8Bit(storage.device()))) type = kDriveRemovable;
  else type = kDriveFixed;
  return true;
}

quint32 VolumeSerial(const QString& path) {
  int type = 0;
  if (!DriveUsable(path, type)) return 0;
  return TMachineIdentity(QStringLiteral("/")).VolumeSerial();
}
