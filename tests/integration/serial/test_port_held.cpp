// One device, one tarnhof: the run that found the controller holds the device (an
// flock on the node and a UUCP lock file) until it ends, and a second run in another
// folder configured for the same device ends at once naming the first, which polls on.
// Real programs on the simulator's pseudo-terminal; the lock files go to a folder of
// the test (TARNHOF_LOCK_DIR), except where /run/lock itself is the point.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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

// A lock file's text in the convention's form: the pid in ten characters and a newline.
QByteArray LockText(qint64 pid) { return QByteArray::number(pid).rightJustified(10, ' ') + '\n'; }

class PortHeld : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_FALSE(sim_.Path().isEmpty());
    lockFolder_ = QDir(dir_.path()).filePath(QStringLiteral("lock"));
    ASSERT_TRUE(QDir().mkpath(lockFolder_));
    lockName_ = QString::fromLatin1(TDeviceClaim::LockFileName(QFile::encodeName(sim_.Path())));
    lockFile_ = QDir(lockFolder_).filePath(lockName_);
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
  // Starts a run in `folder` whose lock files go to `lockFolder` (empty: the default).
  void Start(THeadlessProgram& program, const QString& folder, const QString& lockFolder) {
    if (!lockFolder.isEmpty()) program.SetVariable(QStringLiteral("TARNHOF_LOCK_DIR"), lockFolder);
    ASSERT_TRUE(program.Start(folder, {QStringLiteral("--cycle-ms"), QStringLiteral("300")}))
        << THeadlessProgram::Binary().toStdString();
  }
  void Start(THeadlessProgram& program, const QString& folder) { Start(program, folder, lockFolder_); }
  qint64 LockFilePid(const QString& file) const { return FileBytes(file).trimmed().toLongLong(); }
  // Waits until `program` holds the device: the controller answered it a few times
  // more, and the lock file `file` (none for an empty name) names it.
  bool WaitHeld(THeadlessProgram& program, const QString& file) {
    const qint64 pid = program.Process().processId();
    const int before = Requests(sim_);
    return program.WaitFor([&] { return Requests(sim_) > before + 3 && (file.isEmpty() || LockFilePid(file) == pid); },
                           kWaitMs);
  }
  bool WaitHeld(THeadlessProgram& program) { return WaitHeld(program, lockFile_); }
  // Waits until `program` has ended, then its exit code (-1 when it is still running).
  static int WaitEnded(THeadlessProgram& program) {
    program.WaitFor([&] { return !program.Running(); }, kWaitMs);
    return program.Running() ? -1 : program.Process().exitCode();
  }

  QTemporaryDir dir_;
  TSimProcess sim_{{QStringLiteral("--no-pace")}};
  QString lockFolder_;
  QString lockName_;
  QString lockFile_;
};

TEST_F(PortHeld, AStaleLockFileIsTakenOverAndASecondRunEndsNamingTheFirstWhichPollsOn) {
  // The file a program killed long ago left, in the convention's form.
  ASSERT_TRUE(WriteBytes(lockFile_, LockText(GonePid())));
  const QString first = Folder(QStringLiteral("house"));
  const QString second = Folder(QStringLiteral("test"));
  THeadlessProgram a;
  Start(a, first);
  ASSERT_TRUE(WaitHeld(a)) << a.Trace().toStdString();
  const qint64 pid = a.Process().processId();
  EXPECT_EQ(FileBytes(lockFile_), LockText(pid));
  // Written whole under another name: no draft is left beside it.
  EXPECT_EQ(QDir(lockFolder_).entryList(QDir::Files), QStringList{lockName_});

  THeadlessProgram b;
  Start(b, second);
  EXPECT_EQ(WaitEnded(b), 1) << b.Trace().toStdString();
  const QString said = QString::fromLocal8Bit(b.Trace());
  EXPECT_TRUE(said.contains(QStringLiteral("held by another tarnhof (pid %1) in %2").arg(pid).arg(first)))
      << said.toStdString();

  // The first one never lost the controller and polls on.
  EXPECT_TRUE(WaitHeld(a)) << a.Trace().toStdString();
  EXPECT_TRUE(a.Running());
  EXPECT_FALSE(a.Said().contains("no controller found")) << a.Trace().toStdString();
  EXPECT_EQ(a.Terminate(), 0);
  // Ended in order, it takes its lock file away.
  EXPECT_FALSE(QFile::exists(lockFile_));
}

// An installed tarnhof and one run from a build folder are two files of one program.
TEST_F(PortHeld, ACopyOfTheProgramElsewhereIsAnotherTarnhofToo) {
  const QString copy = QDir(dir_.path()).filePath(QStringLiteral("bin/tarnhof"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
  ASSERT_TRUE(QFile::copy(THeadlessProgram::Binary(), copy));
  THeadlessProgram a;
  a.SetBinary(copy);
  const QString first = Folder(QStringLiteral("house"));
  Start(a, first);
  ASSERT_TRUE(WaitHeld(a)) << a.Trace().toStdString();

  THeadlessProgram b;
  Start(b, Folder(QStringLiteral("test")));
  EXPECT_EQ(WaitEnded(b), 1) << b.Trace().toStdString();
  EXPECT_TRUE(b.Trace().contains(
      QStringLiteral("held by another tarnhof (pid %1) in %2").arg(a.Process().processId()).arg(first).toUtf8()))
      << b.Trace().toStdString();
  EXPECT_TRUE(WaitHeld(a)) << a.Trace().toStdString();
  EXPECT_EQ(a.Terminate(), 0);
}

TEST_F(PortHeld, AfterTheHolderIsKilledANewRunTakesThePort) {
  THeadlessProgram a;
  Start(a, Folder(QStringLiteral("house")));
  ASSERT_TRUE(WaitHeld(a)) << a.Trace().toStdString();
  const qint64 killed = a.Process().processId();
  a.Process().kill();  // SIGKILL: nothing of its own is undone
  a.Wait(10000);
  ASSERT_FALSE(a.Running());
  ASSERT_EQ(LockFilePid(lockFile_), killed);

  THeadlessProgram b;
  Start(b, Folder(QStringLiteral("test")));
  EXPECT_TRUE(WaitHeld(b)) << b.Trace().toStdString();
  EXPECT_TRUE(b.Running()) << b.Trace().toStdString();
  EXPECT_EQ(b.Terminate(), 0);
  EXPECT_FALSE(QFile::exists(lockFile_));
}

// A lock file of another serial program (here a process that is no tarnhof) keeps the
// run off the device, without sending it a byte, until that process is gone.
TEST_F(PortHeld, ALiveForeignLockFileKeepsTheRunOffTheDeviceUntilItsProcessEnds) {
  // The other program has the device open, as a serial program holding its lock does.
  QProcess other;
  other.setStandardInputFile(sim_.Path());
  other.start(QStringLiteral("sleep"), {QStringLiteral("600")});
  ASSERT_TRUE(other.waitForStarted(5000));
  const qint64 otherPid = other.processId();
  ASSERT_TRUE(WriteBytes(lockFile_, LockText(otherPid)));

  THeadlessProgram a;
  Start(a, Folder(QStringLiteral("house")));
  const QByteArray told = QStringLiteral("held by sleep (pid %1)").arg(otherPid).toUtf8();
  ASSERT_TRUE(a.WaitFor([&] { return a.Trace().contains(told); }, kWaitMs)) << a.Trace().toStdString();
  EXPECT_TRUE(a.Trace().contains(QFile::encodeName(lockFile_))) << a.Trace().toStdString();
  EXPECT_EQ(Requests(sim_), 0);
  EXPECT_TRUE(a.Running()) << a.Trace().toStdString();
  EXPECT_EQ(LockFilePid(lockFile_), otherPid);

  other.kill();
  other.waitForFinished(5000);
  EXPECT_TRUE(WaitHeld(a)) << a.Trace().toStdString();
  EXPECT_EQ(a.Trace().count(told), 1) << a.Trace().toStdString();
  EXPECT_EQ(a.Terminate(), 0);
}

// A lock file whose pid came round to a process that does not have the device open
// (the lock file of a killed program, its pid now another's) is stale: the run takes
// the device. Only once the lock file is older than the few seconds a program may
// take between writing it and opening the device.
TEST_F(PortHeld, ALockFileWhosePidCameRoundToAnotherProcessIsTakenOver) {
  QProcess other;
  other.start(QStringLiteral("sleep"), {QStringLiteral("600")});
  ASSERT_TRUE(other.waitForStarted(5000));
  ASSERT_TRUE(WriteBytes(lockFile_, LockText(other.processId())));
  QFile aged(lockFile_);
  ASSERT_TRUE(aged.open(QIODevice::ReadWrite));
  ASSERT_TRUE(aged.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
  aged.close();

  THeadlessProgram a;
  Start(a, Folder(QStringLiteral("house")));
  EXPECT_TRUE(WaitHeld(a)) << a.Trace().toStdString();
  EXPECT_FALSE(a.Trace().contains("held by sleep")) << a.Trace().toStdString();
  EXPECT_EQ(a.Terminate(), 0);
  other.kill();
  other.waitForFinished(5000);
}

// Without a lock folder it can write, the run says so once and holds the device by
// its flock alone, which still keeps a second tarnhof out.
TEST_F(PortHeld, WithoutAWritableLockFolderTheFlockAloneHoldsThePortAndSaysSoOnce) {
  const QString missing = QDir(dir_.path()).filePath(QStringLiteral("no-such-folder"));
  THeadlessProgram a;
  Start(a, Folder(QStringLiteral("house")), missing);
  ASSERT_TRUE(WaitHeld(a, QString())) << a.Trace().toStdString();
  const QByteArray note = "no lock file " + QFile::encodeName(missing) + '/' + lockName_.toLatin1();
  EXPECT_TRUE(a.Trace().contains(note)) << a.Trace().toStdString();

  THeadlessProgram b;
  Start(b, Folder(QStringLiteral("test")), missing);
  EXPECT_EQ(WaitEnded(b), 1) << b.Trace().toStdString();
  EXPECT_TRUE(b.Trace().contains(QStringLiteral("(pid %1)").arg(a.Process().processId()).toUtf8()))
      << b.Trace().toStdString();

  EXPECT_TRUE(WaitHeld(a, QString())) << a.Trace().toStdString();
  EXPECT_EQ(a.Trace().count(note), 1) << a.Trace().toStdString();
  EXPECT_FALSE(QDir(missing).exists());
  EXPECT_EQ(a.Terminate(), 0);
}

// Where nothing else is said, the lock file goes where other serial programs look.
TEST_F(PortHeld, WithoutTheVariableTheLockFileIsInRunLock) {
  if (access("/run/lock", W_OK) != 0) GTEST_SKIP() << "/run/lock cannot be written by this user";
  const QString file = QStringLiteral("/run/lock/") + lockName_;
  THeadlessProgram a;
  Start(a, Folder(QStringLiteral("house")), QString());
  const bool held = WaitHeld(a, file);
  if (!held) QFile::remove(file);
  ASSERT_TRUE(held) << a.Trace().toStdString();
  EXPECT_EQ(a.Terminate(), 0);
  EXPECT_FALSE(QFile::exists(file));
  QFile::remove(file);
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

// The lock file's form, and its name: the device a link leads to, no '/' in it.
TEST_F(PortHeld, TheClaimWritesTheConventionsFileNamedAfterTheDevice) {
  const QByteArray device = QFile::encodeName(sim_.Path());
  const QByteArray link = QFile::encodeName(QDir(dir_.path()).filePath(QStringLiteral("by-id")));
  ASSERT_TRUE(QFile::link(sim_.Path(), QFile::decodeName(link)));
  EXPECT_EQ(TDeviceClaim::LockFileName(link), TDeviceClaim::LockFileName(device));
  EXPECT_FALSE(TDeviceClaim::LockFileName(device).mid(5).contains('/')) << device.toStdString();
  EXPECT_EQ(TDeviceClaim::LockFileName("/dev/pts/7"), QByteArray("LCK..pts_7"));
  EXPECT_EQ(TDeviceClaim::LockFileName("/dev/ttyUSB0"), QByteArray("LCK..ttyUSB0"));

  {
    TDeviceClaim claim;
    ASSERT_TRUE(claim.Take(link, QFile::encodeName(lockFolder_)));
    EXPECT_TRUE(claim.Note().isEmpty()) << claim.Note().toStdString();
    EXPECT_EQ(FileBytes(lockFile_), LockText(getpid()));
  }
  EXPECT_FALSE(QFile::exists(lockFile_));
}

// Where no lock file can be written, the device is held by its flock alone and the
// note says why; nothing in the way is removed.
TEST_F(PortHeld, WhereNoLockFileCanBeWrittenTheClaimHoldsByFlockAloneAndSaysWhy) {
  const QByteArray device = QFile::encodeName(sim_.Path());
  const QString plainFile = QDir(dir_.path()).filePath(QStringLiteral("plain"));
  ASSERT_TRUE(WriteBytes(plainFile, "not a folder"));
  const QString blocked = QDir(dir_.path()).filePath(QStringLiteral("blocked"));
  ASSERT_TRUE(QDir().mkpath(QDir(blocked).filePath(lockName_ + QStringLiteral("/inside"))));
  const struct {
    const char* name;
    QString folder;
    const char* said;
  } cases[] = {
      {"a missing folder", QDir(dir_.path()).filePath(QStringLiteral("missing")), "No such file or directory"},
      {"a plain file for the folder", plainFile, "Not a directory"},
      {"a stale lock that cannot be removed", blocked, "cannot be removed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDeviceClaim claim;
    ASSERT_TRUE(claim.Take(device, QFile::encodeName(c.folder)));
    EXPECT_TRUE(claim.Held());
    EXPECT_TRUE(claim.Note().contains(c.folder + QLatin1Char('/') + lockName_)) << claim.Note().toStdString();
    EXPECT_TRUE(claim.Note().contains(QLatin1String(c.said))) << claim.Note().toStdString();
  }
  EXPECT_TRUE(QFileInfo(QDir(blocked).filePath(lockName_)).isDir());
  EXPECT_EQ(FileBytes(plainFile), QByteArray("not a folder"));
}

}  // namespace
