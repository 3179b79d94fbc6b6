// One device, one tarnhof: the run that found the controller holds the device (an
// flock on the node and a UUCP lock file) until it ends, and a second run in another
// folder configured for the same device ends at once naming the first, which polls on.
// Real programs on the simulator's pseudo-terminal.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/serial/device_claim.h"
#include "support/file_bytes.h"
#include "support/headless_program.h"
#include "support/sim_process.h"

namespace {

constexpr int kWaitMs = 60000;

// The simulator's request count ("requests=N ...").
int Requests(TSimProcess& sim) {
  return sim.Command(QStringLiteral("stats")).section(QLatin1Char(' '), 0, 0).section(QLatin1Char('='), 1).toInt();
}

// A pid that names no process: a child that has ended and been reaped.
qint64 GonePid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

class PortHeld : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_FALSE(sim_.Path().isEmpty());
    lockFile_ = QStringLiteral("/run/lock/") +
                QString::fromLatin1(TDeviceClaim::LockFileName(QFile::encodeName(sim_.Path())));
    lockFolder_ = access("/run/lock", W_OK) == 0;
  }
  void TearDown() override {
    // A run killed by the test leaves its file; nobody else uses this pseudo-terminal.
    if (lockFolder_) QFile::remove(lockFile_);
  }
  // A working folder `name` whose configuration names the simulator's device.
  QString Folder(const QString& name) {
    const QString folder = QDir(dir_.path()).filePath(name);
    EXPECT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(WriteBytes(QDir(folder).filePath(QStringLiteral("tarnhof.xml")),
                           (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n <data port=\"") +
                            sim_.Path() + QStringLiteral("\" />\r\n</tarnhof>\r\n"))
                               .toUtf8()));
    return QDir(folder).canonicalPath();
  }
  void Start(THeadlessProgram& program, const QString& folder) {
    ASSERT_TRUE(program.Start(folder, {QStringLiteral("--cycle-ms"), QStringLiteral("300")}))
        << THeadlessProgram::Binary().toStdString();
  }
  qint64 LockFilePid() const { return FileBytes(lockFile_).trimmed().toLongLong(); }
  // Waits until `program` holds the device: the controller answered it, and the lock
  // file (where one can be written) names it.
  bool WaitHeld(THeadlessProgram& program) {
    const qint64 pid = program.Process().processId();
    const int before = Requests(sim_);
    return program.WaitFor([&] { return Requests(sim_) > before + 3 && (!lockFolder_ || LockFilePid() == pid); },
                           kWaitMs);
  }

  QTemporaryDir dir_;
  TSimProcess sim_{{QStringLiteral("--no-pace")}};
  QString lockFile_;
  bool lockFolder_ = false;
};

TEST_F(PortHeld, AStaleLockFileIsTakenOverAndASecondRunEndsNamingTheFirstWhichPollsOn) {
  if (lockFolder_) {
    // The file a program killed long ago left, in the convention's form.
    ASSERT_TRUE(WriteBytes(lockFile_, QByteArray::number(GonePid()).rightJustified(10, ' ') + '\n'));
  }
  const QString first = Folder(QStringLiteral("house"));
  const QString second = Folder(QStringLiteral("test"));
  THeadlessProgram a;
  Start(a, first);
  ASSERT_TRUE(WaitHeld(a)) << a.Trace().toStdString();
  const qint64 pid = a.Process().processId();
  if (lockFolder_) {
    EXPECT_EQ(FileBytes(lockFile_), QByteArray::number(pid).rightJustified(10, ' ') + '\n');
  }

  THeadlessProgram b;
  Start(b, second);
  b.WaitFor([&] { return !b.Running(); }, kWaitMs);
  ASSERT_FALSE(b.Running()) << b.Trace().toStdString();
  EXPECT_EQ(b.Process().exitCode(), 1) << b.Trace().toStdString();
  const QString said = QString::fromLocal8Bit(b.Trace());
  EXPECT_TRUE(said.contains(QStringLiteral("pid %1").arg(pid))) << said.toStdString();
  EXPECT_TRUE(said.contains(first)) << said.toStdString();

  // The first one never lost the controller and polls on.
  EXPECT_TRUE(WaitHeld(a)) << a.Trace().toStdString();
  EXPECT_TRUE(a.Running());
  EXPECT_FALSE(a.Said().contains("no controller found")) << a.Trace().toStdString();
  EXPECT_EQ(a.Terminate(), 0);
  // Ended in order, it takes its lock file away.
  if (lockFolder_) {
    EXPECT_FALSE(QFile::exists(lockFile_));
  }
}

TEST_F(PortHeld, AfterTheHolderIsKilledANewRunTakesThePort) {
  THeadlessProgram a;
  Start(a, Folder(QStringLiteral("house")));
  ASSERT_TRUE(WaitHeld(a)) << a.Trace().toStdString();
  const qint64 killed = a.Process().processId();
  a.Process().kill();  // SIGKILL: nothing of its own is undone
  a.Wait(10000);
  ASSERT_FALSE(a.Running());
  if (lockFolder_) {
    ASSERT_EQ(LockFilePid(), killed);
  }

  THeadlessProgram b;
  Start(b, Folder(QStringLiteral("test")));
  EXPECT_TRUE(WaitHeld(b)) << b.Trace().toStdString();
  EXPECT_TRUE(b.Running()) << b.Trace().toStdString();
  EXPECT_EQ(b.Terminate(), 0);
}

// The port search meets the held device and goes on to the next controller.
TEST_F(PortHeld, TheSearchPassesOverADeviceAnotherRunHolds) {
  THeadlessProgram a;
  Start(a, Folder(QStringLiteral("house")));
  ASSERT_TRUE(WaitHeld(a)) << a.Trace().toStdString();

  TSimProcess other({QStringLiteral("--no-pace")});
  ASSERT_FALSE(other.Path().isEmpty());
  const QString folder = QDir(dir_.path()).filePath(QStringLiteral("search"));
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/ports")));
  ASSERT_TRUE(QFile::link(sim_.Path(), folder + QStringLiteral("/ports/com3")));
  ASSERT_TRUE(QFile::link(other.Path(), folder + QStringLiteral("/ports/com5")));
  ASSERT_TRUE(WriteBytes(folder + QStringLiteral("/tarnhof.xml"),
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n <data ports=\"ports\" />\r\n"
                         "</tarnhof>\r\n"));
  THeadlessProgram b;
  Start(b, folder);
  EXPECT_TRUE(b.WaitFor([&] { return b.Trace().contains("controller: com5"); }, kWaitMs)) << b.Trace().toStdString();
  EXPECT_TRUE(b.Trace().contains(QStringLiteral("held by tarnhof (pid %1)").arg(a.Process().processId()).toUtf8()))
      << b.Trace().toStdString();
  EXPECT_TRUE(WaitHeld(a)) << a.Trace().toStdString();
  EXPECT_EQ(b.Terminate(), 0);
  EXPECT_EQ(a.Terminate(), 0);
  EXPECT_FALSE(a.Trace().contains("no controller found")) << a.Trace().toStdString();
}

// The lock file's form and place, and a lock folder that is not there.
TEST_F(PortHeld, TheClaimWritesTheConventionsFileAndWithoutTheFolderHoldsByFlockAlone) {
  const QByteArray device = QFile::encodeName(sim_.Path());
  const QByteArray folder = QFile::encodeName(dir_.path());
  const QByteArray file = folder + '/' + TDeviceClaim::LockFileName(device);
  {
    TDeviceClaim claim;
    ASSERT_TRUE(claim.Take(device, folder));
    EXPECT_TRUE(claim.Note().isEmpty());
    EXPECT_EQ(FileBytes(QFile::decodeName(file)), QByteArray::number(qint64(getpid())).rightJustified(10, ' ') + '\n');
  }
  EXPECT_FALSE(QFile::exists(QFile::decodeName(file)));

  TDeviceClaim alone;
  ASSERT_TRUE(alone.Take(device, folder + "/missing"));
  EXPECT_TRUE(alone.Note().contains(QStringLiteral("missing"))) << alone.Note().toStdString();
  EXPECT_TRUE(alone.Held());
}

}  // namespace
