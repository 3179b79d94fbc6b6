#pragma once

#include <QByteArray>
#include <QString>

// The identity of this machine, read from files only so that a test can give a folder
// that stands for the root of a machine.
//   VolumeSerial: the first 8 hexadecimal digits of the UUID of the file system
//   mounted at "/" (found through proc/self/mountinfo, sys/dev/block/<maj:min>/uevent
//   and dev/disk/by-uuid); failing that, of etc/machine-id; 0 when neither gives one.
class TMachineIdentity {
 public:
  // root: the folder that stands for "/" ("/" for this machine).
  explicit TMachineIdentity(QString root = QStringLiteral("/"));

  quint32 VolumeSerial() const;
  // The UUID of the root file system, empty when it cannot be found.
  QString RootFileSystemUuid() const;
  // The contents of etc/machine-id, trimmed; empty when missing.
  QString MachineId() const;

 private:
  QString Path(const QString& relative) const;
  QString root_;
};

// Drive types, as the settings store knows them.
enum TDriveType : int {
  kDriveUnknown = 0,
  kDriveRemovable = 2,
  kDriveFixed = 3,
  kDriveRemote = 4,
  kDriveCdRom = 5,
  kDriveRamDisk = 6,
};

// True when path names an existing folder on a mounted file system; type is then its
// kind (network file systems remote, iso9660/udf CD-ROM, tmpfs/ramfs RAM disk, a disk
// the kernel marks removable removable, any other fixed), else 0.
bool DriveUsable(const QString& path, int& type);
// The serial of this machine (TMachineIdentity("/")) when path is usable, else 0. The
// serial belongs to the machine, not to the folder given.
quint32 VolumeSerial(const QString& path = QStringLiteral("/"));
