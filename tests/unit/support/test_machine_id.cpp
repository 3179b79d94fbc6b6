// The machine identity read under a folder that stands for the root of a machine, and
// the drive kinds of this machine's folders.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <vector>

#include "platform/machine/machine_id.h"
#include "support/qt_printers.h"

namespace {

// A fake root: what the files hold, and which links point where.
class TFakeRoot {
 public:
  void File(const QString& relative, const QByteArray& content) {
    const QString path = dir_.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
  }
  void Link(const QString& relative, const QString& target) {
    const QString path = dir_.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(QFile::link(target, path));
  }
  QString Root() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};

const QByteArray kUuid = "3f1c9a2e-77b0-4d1e-9a5c-0123456789ab";
const QByteArray kMachineId = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";

QByteArray MountLine(const QByteArray& majorMinor, const QByteArray& mountPoint, const QByteArray& source) {
  return "25 1 " + majorMinor + " / " + mountPoint + " rw,relatime shared:1 - ext4 " + source + " rw\n";
}

TEST(SupportMachineId, SerialFromTheRootFileSystem) {
  struct TCase {
    const char* Why;
    std::function<void(TFakeRoot&)> Build;
    quint32 Expected;
  };
  const std::vector<TCase> cases = {
      {"by-uuid link to the mount source",
       [](TFakeRoot& r) {
         r.File("proc/self/mountinfo", MountLine("0:20", "/proc", "proc") + MountLine("8:2", "/", "/dev/sda2"));
         r.File("dev/sda2", "");
         r.Link("dev/disk/by-uuid/" + kUuid, "../../sda2");
         r.Link("dev/disk/by-uuid/1111-2222", "../../sda1");
         r.File("etc/machine-id", kMachineId + "\n");
       },
       0x3f1c9a2e},
      {"source /dev/root, device named by the kernel",
       [](TFakeRoot& r) {
         r.File("proc/self/mountinfo", MountLine("259:3", "/", "/dev/root"));
         r.File("sys/dev/block/259:3/uevent", "MAJOR=259\nMINOR=3\nDEVNAME=nvme0n1p3\nDEVTYPE=partition\n");
         r.File("dev/nvme0n1p3", "");
         r.Link("dev/disk/by-uuid/" + kUuid, "../../nvme0n1p3");
       },
       0x3f1c9a2e},
      {"a FAT volume serial",
       [](TFakeRoot& r) {
         r.File("proc/self/mountinfo", MountLine("8:1", "/", "/dev/sda1"));
         r.File("dev/sda1", "");
         r.Link("dev/disk/by-uuid/ABCD-1234", "../../sda1");
       },
       0xABCD1234},
      {"the last mount on / is in effect",
       [](TFakeRoot& r) {
         r.File("proc/self/mountinfo", MountLine("8:1", "/", "/dev/sda1") + MountLine("8:2", "/", "/dev/sda2"));
         r.File("dev/sda1", "");
         r.File("dev/sda2", "");
         r.Link("dev/disk/by-uuid/11111111-0000", "../../sda1");
         r.Link("dev/disk/by-uuid/22222222-0000", "../../sda2");
       },
       0x22222222},
      {"overlay root: the machine-id",
       [](TFakeRoot& r) {
         r.File("proc/self/mountinfo", "25 1 0:31 / / rw - overlay overlay rw,lowerdir=/x\n");
         r.File("etc/machine-id", kMachineId + "\n");
       },
       0x0a1b2c3d},
      {"machine-id of D-Bus",
       [](TFakeRoot& r) { r.File("var/lib/dbus/machine-id", kMachineId); }, 0x0a1b2c3d},
      {"a damaged machine-id", [](TFakeRoot& r) { r.File("etc/machine-id", "not-hex-at-all\n"); }, 0},
      {"a short machine-id", [](TFakeRoot& r) { r.File("etc/machine-id", "0a1b2c3d\n"); }, 0},
      {"a UUID that is no hexadecimal",
       [](TFakeRoot& r) {
         r.File("proc/self/mountinfo", MountLine("8:2", "/", "/dev/sda2"));
         r.File("dev/sda2", "");
         r.Link("dev/disk/by-uuid/zzzzzzzz-0000", "../../sda2");
       },
       0},
      {"garbage mount table", [](TFakeRoot& r) { r.File("proc/self/mountinfo", "- - -\n\n1 2\n / / / / - \n"); }, 0},
      {"nothing at all", [](TFakeRoot&) {}, 0},
  };
  for (const TCase& c : cases) {
    TFakeRoot root;
    c.Build(root);
    EXPECT_EQ(TMachineIdentity(root.Root()).VolumeSerial(), c.Expected) << c.Why;
  }
}

TEST(SupportMachineId, UuidAndIdTexts) {
  TFakeRoot root;
  root.File("proc/self/mountinfo", MountLine("8:2", "/", "/dev/sda2"));
  root.File("dev/sda2", "");
  root.Link("dev/disk/by-uuid/" + kUuid, "../../sda2");
  root.File("etc/machine-id", "  " + kMachineId + "\n");
  const TMachineIdentity id(root.Root());
  EXPECT_EQ(id.RootFileSystemUuid(), QString::fromLatin1(kUuid));
  EXPECT_EQ(id.MachineId(), QString::fromLatin1(kMachineId));
  // The same machine gives the same serial every time.
  EXPECT_EQ(id.VolumeSerial(), TMachineIdentity(root.Root()).VolumeSerial());
}

TEST(SupportMachineId, DriveKindsOfThisMachine) {
  int type = -1;
  EXPECT_TRUE(DriveUsable("/", type));
  EXPECT_NE(type, kDriveUnknown);
  EXPECT_TRUE(DriveUsable("  /  ", type));  // blanks trimmed
  type = -1;
  EXPECT_FALSE(DriveUsable("/no/such/folder", type));
  EXPECT_EQ(type, kDriveUnknown);
  type = -1;
  EXPECT_FALSE(DriveUsable("", type));
  EXPECT_EQ(type, kDriveUnknown);
  EXPECT_FALSE(DriveUsable("/proc", type));  // a view of the kernel, no store of files
  if (QFileInfo("/dev/shm").isDir() && DriveUsable("/dev/shm", type)) {
    EXPECT_EQ(type, kDriveRamDisk);
  }
  EXPECT_EQ(VolumeSerial("/no/such/folder"), 0u);
  EXPECT_EQ(VolumeSerial("/"), TMachineIdentity("/").VolumeSerial());
}

}  // namespace
