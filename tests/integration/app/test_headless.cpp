// `tarnhof --headless` from outside: a temporary working folder with tarnhof.xml whose
// ports folder links com5 to the simulator, a few short cycles, then SIGTERM. The page
// and the history are checked as files; the run must end with exit code 0 and leave
// nothing half-written.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSize>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <iostream>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/file_bytes.h"
#include "support/qt_printers.h"
#include "support/ftp_server.h"
#include "support/planted_links.h"
#include "support/program_finder.h"
#include "support/sim_process.h"

namespace {

// The program under test, as built.
QString Tarnhof() { return FindProgram(QStringLiteral("src/app/tarnhof")); }

class AppHeadless : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("ports")));
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("tmp")));
  }

  // The program's environment. As from cron or su: no runtime folder named
  // (XDG_RUNTIME_DIR), and the temporary folder (TMPDIR) is the test's own.
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));  // settings stay here
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), Path(QStringLiteral("tmp")));
    return env;
  }

  // Starts tarnhof --headless in the folder; its standard input is no terminal.
  void Run(const QStringList& extra = {}) { Start(process_, extra); }
  void Start(QProcess& process, const QStringList& extra = {}) {
    process.setProcessEnvironment(Environment());
    process.setWorkingDirectory(dir_.path());
    process.start(Tarnhof(), QStringList{QStringLiteral("--headless")} + extra);
    ASSERT_TRUE(process.waitForStarted(5000)) << Tarnhof().toStdString();
    process.closeWriteChannel();
  }
  // Waits (bounded) until the program's standard error holds `text`.
  bool WaitForOutput(const QByteArray& text, int ms) {
    return WaitFor([&] {
      stderr_ += process_.readAllStandardError();
      return stderr_.contains(text);
    }, ms);
  }

  // Waits (bounded) until `done` holds while the program runs.
  bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      if (done()) return true;
      if (process_.state() == QProcess::NotRunning) return done();
      process_.waitForFinished(100);
    }
    return done();
  }

  int Terminate() {
    // processId() is 0 once the program has ended; kill(0) would hit the whole group.
    const qint64 pid = process_.processId();
    if (pid > 0) ::kill(pid_t(pid), SIGTERM);
    if (!process_.waitForFinished(15000)) {
      process_.kill();
      process_.waitForFinished(3000);
      return -1;
    }
    stderr_ += process_.readAllStandardError();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -2;
  }

  QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

  // Runs `tarnhof ARGS` to its end in the folder with a pseudo-terminal as its
  // standard input, typing each answer once the prompt that asks for it
  // ("Input user:", "Input pw:") shows on standard error. The exit code (-1: it did
  // not end); `err` gets its standard error.
  int RunAtTerminal(const QStringList& args, const QList<QPair<QByteArray, QByteArray>>& answers, QByteArray& err) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return -1;
    QProcess command;
    command.setProcessEnvironment(Environment());
    command.setWorkingDirectory(dir_.path());
    command.setChildProcessModifier([slave] { ::dup2(slave, 0); });
    command.start(Tarnhof(), args);
    const bool started = command.waitForStarted(5000);
    for (const auto& [prompt, answer] : answers) {
      if (!started) break;
      QElapsedTimer t;
      t.start();
      while (!err.contains(prompt) && t.elapsed() < 20000 && command.state() != QProcess::NotRunning) {
        command.waitForReadyRead(100);
        err += command.readAllStandardError();
      }
      const QByteArray line = answer + '\n';
      if (::write(master, line.constData(), size_t(line.size())) != line.size()) break;
    }
    const bool ended = started && command.waitForFinished(20000);
    err += command.readAllStandardError();
    if (!ended) command.kill();
    command.waitForFinished(3000);
    ::close(master);
    ::close(slave);
    return ended && command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1;
  }

  QTemporaryDir dir_;
  QProcess process_;
  QByteArray stderr_;
};

TEST_F(AppHeadless, RunsCyclesWritesPageAndHistoryAndEndsOnSigterm) {
  TSimProcess sim({QStringLiteral("--no-pace"), QStringLiteral("--set"), QStringLiteral("T1=21.5"),
                   QStringLiteral("--set"), QStringLiteral("T2=-3.5"), QStringLiteral("--set"),
                   QStringLiteral("O3=1"), QStringLiteral("--set"), QStringLiteral("P2=1")});
  ASSERT_FALSE(sim.Path().isEmpty());
  ASSERT_TRUE(QFile::link(sim.Path(), Path(QStringLiteral("ports/com5"))));
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
        " <data title=\"Test house\" ports=\"ports\" />\r\n"
        " <temperature T1=\"Kitchen\" T2=\"Outside\" />\r\n <output O3=\"Pump\" />\r\n"
        " <ftp fileinterval=\"10\" plotinterval=\"60\" />\r\n</tarnhof>\r\n"));
  // The shortest plot interval, a minute, in 6 s of real time.
  Run({QStringLiteral("--cycle-ms"), QStringLiteral("300"), QStringLiteral("--clock-rate"), QStringLiteral("10")});

  const QString history = Path(QStringLiteral("tarnhof.log"));
  const QString page = Path(QStringLiteral("tmp.html"));
  const bool ran = WaitFor([&] { return FileBytes(history).count("\r\n") >= 3 && QFile::exists(page); }, 40000);
  const int code = Terminate();
  ASSERT_TRUE(ran) << stderr_.toStdString();
  EXPECT_EQ(code, 0) << stderr_.toStdString();

  const QByteArray html = FileBytes(page);
  EXPECT_TRUE(html.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(html.contains("<title>Test house</title>"));
  EXPECT_TRUE(html.contains("Kitchen"));
  EXPECT_TRUE(html.contains("21.5"));
  EXPECT_TRUE(html.contains("-3.5"));
  EXPECT_TRUE(html.trimmed().endsWith("</html>"));

  const QByteArray log = FileBytes(history);
  EXPECT_TRUE(log.endsWith("\r\n"));  // no half-written line
  const QRegularExpression form(QStringLiteral(
      R"(^<list t="\d{4}-\d\d-\d\d_\d\d:\d\d" T1="21\.5" T2="-3\.5" O3="1" P2="1" />$)"));
  for (const QByteArray& line : log.trimmed().split('\n')) {
    EXPECT_TRUE(form.match(QString::fromLatin1(line.trimmed())).hasMatch()) << line.toStdString();
  }
  // Trace and messages: one line each with a time stamp.
  const QRegularExpression stamped(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d .+)"));
  for (const QByteArray& line : stderr_.trimmed().split('\n')) {
    EXPECT_TRUE(stamped.match(QString::fromUtf8(line)).hasMatch()) << line.toStdString();
  }
  EXPECT_TRUE(stderr_.contains("controller: com5")) << stderr_.toStdString();
  EXPECT_TRUE(stderr_.contains("tarnhof ended")) << stderr_.toStdString();
  // No runtime folder in the environment: Qt got one of the program's own, mode 0700,
  // and said nothing about it.
  EXPECT_FALSE(stderr_.contains("XDG_RUNTIME_DIR")) << stderr_.toStdString();
  EXPECT_FALSE(stderr_.contains("runtime directory")) << stderr_.toStdString();
  struct stat runtime{};
  ASSERT_EQ(stat(QFile::encodeName(Path(QStringLiteral("tmp/tarnhof-runtime-%1").arg(getuid()))).constData(), &runtime), 0);
  EXPECT_TRUE(S_ISDIR(runtime.st_mode));
  EXPECT_EQ(runtime.st_mode & 07777, 0700u);
}

// Output files that another local user replaced with links to a file of root's (mode
// 0600) in folders that anyone may write: the program follows none of them, the files
// they point to stay as they were, and each refusal is said once, with what to do,
// however often the file comes due. The rest of the run goes on.
TEST_F(AppHeadless, LinksThatAnotherUserPlantedAreNotFollowedAndEachRefusalIsSaidOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links to another user";
  TSimProcess sim({QStringLiteral("--no-pace"), QStringLiteral("--set"), QStringLiteral("T1=21.5")});
  ASSERT_FALSE(sim.Path().isEmpty());
  ASSERT_TRUE(QFile::link(sim.Path(), Path(QStringLiteral("ports/com5"))));
  ASSERT_TRUE(MakeFolder(Path(QStringLiteral("vault")), 0700));
  ASSERT_TRUE(MakeFolder(Path(QStringLiteral("open")), 0777));
  // The working folder itself is open to all: the history is planted there.
  ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0777), 0);
  const QByteArray secret = "root's own file\n";
  const QStringList planted{QStringLiteral("open/tarnhof.prom"), QStringLiteral("open/tmp.html"),
                            QStringLiteral("open/status.json"), QStringLiteral("tarnhof.log")};
  for (const QString& name : planted) {
    const QString target = Path(QStringLiteral("vault/") + QFileInfo(name).fileName());
    ASSERT_TRUE(MakeFile(target, secret, 0600));
    ASSERT_TRUE(PlantLink(target, Path(name), kOtherUser));
  }
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
        " <data title=\"Test house\" ports=\"ports\" metricsfile=\"open/tarnhof.prom\" />\r\n"
        " <temperature T1=\"Kitchen\" />\r\n"
        " <ftp file=\"open/tmp.html\" fileinterval=\"10\" plotinterval=\"60\" />\r\n</tarnhof>\r\n"));
  // A poll every 10 ms, a page every 100 ms, a history line every 60 ms, the day's
  // picture every 1.8 s.
  Run({QStringLiteral("--clock-rate"), QStringLiteral("1000")});

  const auto refusal = [](const QString& what, const QString& name) {
    return QStringLiteral("cannot write the %1 %2: %2 is a link made by user %3, neither the program's user nor "
                          "root: not followed; remove the link, or name the file it points to instead")
        .arg(what, name)
        .arg(kOtherUser)
        .toUtf8();
  };
  const QByteArray metrics = refusal(QStringLiteral("metrics file"), QStringLiteral("open/tarnhof.prom"));
  const QByteArray page = refusal(QStringLiteral("status page"), QStringLiteral("open/tmp.html"));
  const QByteArray history = refusal(QStringLiteral("history"), QStringLiteral("tarnhof.log"));
  const QString picture = Path(QStringLiteral("day.gif"));
  const bool refused = WaitFor([&] {
    stderr_ += process_.readAllStandardError();
    return stderr_.contains(metrics) && stderr_.contains(page) && stderr_.contains(history) &&
           QFile::exists(picture);
  }, 90000);
  // Three more pictures of the day, an hour and a half of the program's clock: many
  // polls, page writes and history lines come due meanwhile, each refused again, none
  // said again.
  QDateTime drawn = QFileInfo(picture).lastModified();
  int redrawn = 0;
  const bool more = refused && WaitFor([&] {
    const QDateTime now = QFileInfo(picture).lastModified();
    if (now != drawn) ++redrawn;
    drawn = now;
    return redrawn >= 3;
  }, 90000);
  stderr_ += process_.readAllStandardError();
  const int code = Terminate();
  ASSERT_TRUE(refused) << stderr_.toStdString();
  ASSERT_TRUE(more) << stderr_.toStdString();
  EXPECT_EQ(code, 0) << stderr_.toStdString();
  for (const QByteArray& said : {metrics, page, history}) EXPECT_EQ(stderr_.count(said), 1) << said.toStdString();
  for (const QString& name : planted) {
    SCOPED_TRACE(name.toStdString());
    const QString target = Path(QStringLiteral("vault/") + QFileInfo(name).fileName());
    EXPECT_EQ(FileBytes(target), secret);
    EXPECT_EQ(ModeOf(target), 0600u);
    EXPECT_TRUE(QFileInfo(Path(name)).isSymLink());
  }
  EXPECT_EQ(QDir(Path(QStringLiteral("vault"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
            planted.size());
}

// --clock-rate alone makes the whole program fast: a control cycle every 10 s of its
// clock (10 ms), so that the history gets its line hour after hour, and the page
// uploaded once a minute of its clock to a real server, each upload a success: the
// pause between connections and the tick that collects the results keep pace, and the
// server's timeout (20 s) runs on real time.
TEST_F(AppHeadless, TheClockRateAloneRunsHoursOfCyclesAndUploadsInSeconds) {
  constexpr int kClockRate = 1000;
  constexpr int kHours = 6;
  TSimProcess sim({QStringLiteral("--no-pace"), QStringLiteral("--set"), QStringLiteral("T1=21.5")});
  ASSERT_FALSE(sim.Path().isEmpty());
  ASSERT_TRUE(QFile::link(sim.Path(), Path(QStringLiteral("ports/com5"))));
  TFtpServer server;
  ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
  ASSERT_TRUE(QDir().mkpath(server.Path(QStringLiteral("www"))));
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")),
        (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
                        " <data title=\"Test house\" ports=\"ports\" />\r\n <temperature T1=\"Kitchen\" />\r\n"
                        " <ftp host=\"%1\" dir=\"www\" user=\"%2\" pw=\"%3\" fileinterval=\"60\" timeout=\"20\" />\r\n"
                        "</tarnhof>\r\n")
             .arg(server.Host(), TFtpServer::kUser, TFtpServer::kPassword))
            .toUtf8()));
  QElapsedTimer running;
  running.start();
  Run({QStringLiteral("--clock-rate"), QString::number(kClockRate)});
  const QString history = Path(QStringLiteral("tarnhof.log"));
  const bool ran = WaitFor([&] {
    stderr_ += process_.readAllStandardError();
    return FileBytes(history).count("\r\n") >= kHours + 1;
  }, 180000);
  const int code = Terminate();
  ASSERT_TRUE(ran) << FileBytes(history).toStdString() << stderr_.toStdString();
  EXPECT_EQ(code, 0) << stderr_.toStdString();

  // A line an hour (the plot interval), each within a few cycles of the hour it was
  // due: the cycles ran every 10 s of the program's clock, not every 10 s of real time.
  QList<QDateTime> stamps;
  for (const QByteArray& line : FileBytes(history).trimmed().split('\n')) {
    EXPECT_TRUE(line.contains(" T1=\"21.5\"")) << line.toStdString();
    stamps << QDateTime::fromString(QString::fromLatin1(line.mid(9, 16)), QStringLiteral("yyyy-MM-dd_hh:mm"));
  }
  for (qsizetype i = 1; i < stamps.size(); ++i) {
    EXPECT_GE(stamps[i - 1].secsTo(stamps[i]), 3600 - 60) << FileBytes(history).toStdString();
    EXPECT_LE(stamps[i - 1].secsTo(stamps[i]), 3600 + 120) << FileBytes(history).toStdString();
  }
  // Uploads all along, and not one failed.
  const qsizetype uploads = stderr_.count("trace: put tmp.html ok");
  std::cout << "[ figures  ] " << kHours << " hours of the program's clock in " << running.elapsed() / 1000.0
            << " s: " << uploads << " page uploads, " << stderr_.count("trace: put ") << " uploads in all, "
            << server.Log().count("' logged in.") << " logins\n";
  // Once a file interval of the program's clock, as the page's age counts on it too.
  EXPECT_GE(uploads, kHours * 30) << stderr_.toStdString();
  EXPECT_LE(uploads, kHours * 66 + 10) << stderr_.toStdString();
  EXPECT_EQ(stderr_.count("Timeout"), 0) << stderr_.toStdString();
  EXPECT_EQ(stderr_.count("timed out"), 0) << stderr_.toStdString();
  const QRegularExpression failed(QStringLiteral("trace: put \\S+ (?!ok$).*"),
                                  QRegularExpression::MultilineOption);
  EXPECT_FALSE(failed.match(QString::fromUtf8(stderr_)).hasMatch()) << failed.match(QString::fromUtf8(stderr_)).captured(0).toStdString();
}

// One program per working folder: a second one stops at once, naming the first and
// saying what to do, and leaves the folder to it. The lock goes with the program, also
// when it is killed.
TEST_F(AppHeadless, ASecondProgramInTheSameFolderStopsAndNamesTheFirst) {
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")),
                         "<?xml version=\"1.0\"?>\r\n<tarnhof>\r\n <data ports=\"ports\" />\r\n</tarnhof>\r\n"));
  Run({QStringLiteral("--cycle-ms"), QStringLiteral("300")});
  ASSERT_TRUE(WaitForOutput("running without a window", 15000)) << stderr_.toStdString();
  const qint64 first = process_.processId();

  const QString folder = QFileInfo(dir_.path()).canonicalFilePath();
  const auto secondRun = [&](QByteArray& output) {
    QProcess second;
    Start(second, {QStringLiteral("--cycle-ms"), QStringLiteral("300")});
    const bool ended = second.waitForFinished(20000);
    output = second.readAllStandardError();
    if (!ended) second.kill(), second.waitForFinished(3000);
    return ended && second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
  };
  QByteArray second;
  EXPECT_EQ(secondRun(second), 1) << second.toStdString();
  EXPECT_TRUE(second.contains(QStringLiteral("tarnhof: another tarnhof (pid %1) works in %2; end that one first "
                                             "(the service: systemctl stop tarnhof)\n")
                                  .arg(first)
                                  .arg(folder)
                                  .toUtf8()))
      << second.toStdString();
  EXPECT_FALSE(second.contains("running without a window")) << second.toStdString();
  EXPECT_EQ(process_.state(), QProcess::Running);
  EXPECT_EQ(FileBytes(Path(QStringLiteral("tarnhof.lock"))).trimmed(), QByteArray::number(first));

  // Killed, it leaves the lock file, and the lock with it.
  process_.kill();
  ASSERT_TRUE(process_.waitForFinished(10000));
  stderr_.clear();
  Run({QStringLiteral("--cycle-ms"), QStringLiteral("300")});
  EXPECT_TRUE(WaitForOutput("running without a window", 15000)) << stderr_.toStdString();
  EXPECT_EQ(Terminate(), 0) << stderr_.toStdString();
  EXPECT_FALSE(stderr_.contains("another tarnhof")) << stderr_.toStdString();
}

// A core dump could hold the FTP password: the program allows none, whatever limit it
// was started with.
TEST_F(AppHeadless, MakesNoCoreDumps) {
  rlimit allowed{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &allowed), 0);
  if (allowed.rlim_max == 0) GTEST_SKIP() << "core dumps are off for this test already (hard limit 0)";
  // Started with the most this test may allow, as a shell with `ulimit -c unlimited`.
  process_.setChildProcessModifier([max = allowed.rlim_max] {
    const rlimit raised{max, max};
    setrlimit(RLIMIT_CORE, &raised);
  });
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")),
                         "<?xml version=\"1.0\"?>\r\n<tarnhof>\r\n <data ports=\"ports\" />\r\n</tarnhof>\r\n"));
  Run({QStringLiteral("--cycle-ms"), QStringLiteral("300")});
  ASSERT_TRUE(WaitForOutput("running without a window", 15000)) << stderr_.toStdString();
  const QByteArray limits = FileBytes(QStringLiteral("/proc/%1/limits").arg(process_.processId()));
  EXPECT_EQ(Terminate(), 0) << stderr_.toStdString();
  const QRegularExpression core(QStringLiteral(R"(^Max core file size +(\S+) +(\S+) +bytes)"),
                                QRegularExpression::MultilineOption);
  const QRegularExpressionMatch m = core.match(QString::fromLatin1(limits));
  ASSERT_TRUE(m.hasMatch()) << limits.toStdString();
  EXPECT_EQ(m.captured(1), QStringLiteral("0")) << "soft limit";
  EXPECT_EQ(m.captured(2), QStringLiteral("0")) << "hard limit";
}

TEST_F(AppHeadless, CredentialsWithoutATerminalCountAsCancelled) {
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")),
        "<?xml version=\"1.0\"?>\r\n<tarnhof>\r\n <data ports=\"ports\" />\r\n"
        " <ftp host=\"127.0.0.1\" user=\"anna\" />\r\n</tarnhof>\r\n"));
  Run({QStringLiteral("--cycle-ms"), QStringLiteral("200")});
  const bool started = WaitFor([&] {
    stderr_ += process_.readAllStandardError();
    return stderr_.contains("running without a window") && stderr_.contains("FTP password");
  }, 15000);
  const int code = Terminate();
  ASSERT_TRUE(started) << stderr_.toStdString();
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(stderr_.toLower().contains("host changed")) << stderr_.toStdString();  // the folder's first host
  EXPECT_TRUE(stderr_.contains("The FTP password is not known and cannot be asked for")) << stderr_.toStdString();
  EXPECT_TRUE(stderr_.contains("pw attribute of the ftp section in tarnhof.xml")) << stderr_.toStdString();
  EXPECT_TRUE(stderr_.contains("Enter it with tarnhof --set-credentials at a terminal")) << stderr_.toStdString();
  EXPECT_FALSE(stderr_.contains("FTP user name is not known"));  // it came from the file
}

// A mistyped password stored with --set-credentials: the server refuses the login,
// the message names the two credential commands, and automatic publishing tries once
// an hour of the program's clock (here 12 s), not once a file. --forget-credentials
// removes the stored pair and says where it was; --set-credentials at the terminal
// stores the right one, which the running program takes at once: publishing goes on,
// every pass over the one login.
TEST_F(AppHeadless, AWrongPasswordCostsOneLoginAnHourAndTheCredentialCommandsMendIt) {
  constexpr int kClockRate = 300;  // an hour in 12 s
  TFtpServer::TOptions options;
  options.RefusalDelaySeconds = 0.2;
  TFtpServer server(options);
  ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
  ASSERT_TRUE(QDir().mkpath(server.Path(QStringLiteral("www"))));
  // The longest task timeout there is: 2 s here, beyond the server's short delay of
  // a refusal.
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")),
                         QStringLiteral("<?xml version=\"1.0\"?>\r\n<tarnhof>\r\n <data ports=\"ports\" />\r\n"
                                        " <ftp host=\"%1\" dir=\"www\" fileinterval=\"60\" timeout=\"600\" />\r\n"
                                        "</tarnhof>\r\n")
                             .arg(server.Host())
                             .toUtf8()));
  const QString settings = Path(QStringLiteral("config/Skarnvik/tarnhof.conf"));
  const QByteArray user = TFtpServer::kUser.toUtf8(), password = TFtpServer::kPassword.toUtf8();
  QByteArray said;
  ASSERT_EQ(RunAtTerminal({QStringLiteral("--set-credentials")}, {{"Input user:", user}, {"Input pw:", "Wq7-mistyped"}}, said), 0)
      << said.toStdString();
  EXPECT_TRUE(said.contains("FTP user name and password for " + server.Host().toUtf8() + " stored in " +
                            settings.toUtf8()))
      << said.toStdString();

  QElapsedTimer running;
  running.start();
  Run({QStringLiteral("--cycle-ms"), QStringLiteral("300"), QStringLiteral("--clock-rate"), QString::number(kClockRate)});
  const auto failedLogins = [&] { return int(server.Log().count("' failed login.")); };
  const bool refusedTwice = WaitFor([&] {
    stderr_ += process_.readAllStandardError();
    return failedLogins() >= 2;
  }, 90000);
  const double hours = double(running.elapsed()) * kClockRate / 3600000.0;
  ASSERT_TRUE(refusedTwice) << stderr_.toStdString() << server.Log().toStdString();
  // One at the start, then one an hour at most (the count can only fall behind the
  // clock on a busy machine, never run ahead of it).
  EXPECT_LE(failedLogins(), 1 + int(hours)) << hours << " hours\n" << server.Log().toStdString();
  EXPECT_EQ(server.Log().count("' logged in."), 0);
  EXPECT_EQ(stderr_.count("trace: ftp login refused by " + server.Host().toUtf8() +
                          ": 530 Authentication failed. Automatic publishing waits an hour; enter the FTP user name "
                          "and password again with tarnhof --set-credentials, or remove the stored ones with tarnhof "
                          "--forget-credentials (Put or Get tries at once)"),
            1)
      << stderr_.toStdString();

  // Both commands while the program runs: neither waits for it nor disturbs it.
  QProcess forget;
  forget.setProcessEnvironment(Environment());
  forget.setWorkingDirectory(dir_.path());
  forget.start(Tarnhof(), {QStringLiteral("--forget-credentials")});
  ASSERT_TRUE(forget.waitForFinished(20000));
  EXPECT_EQ(forget.exitCode(), 0);
  EXPECT_TRUE(forget.readAllStandardError().contains("FTP user name and password removed from " + settings.toUtf8()));
  const QByteArray left = FileBytes(settings);
  EXPECT_TRUE(left.contains("host=") && !left.contains("user=") && !left.contains("pw=")) << left.toStdString();

  said.clear();
  ASSERT_EQ(RunAtTerminal({QStringLiteral("--set-credentials"), QStringLiteral("--dir"), dir_.path()},
                          {{"Input user:", user}, {"Input pw:", password}}, said),
            0)
      << said.toStdString();
  EXPECT_FALSE(said.contains(password));  // not echoed
  const int refusals = failedLogins();
  const bool published = WaitFor([&] {
    stderr_ += process_.readAllStandardError();
    return stderr_.count("trace: put tmp.html ok") >= 3;
  }, 60000);
  const int code = Terminate();
  ASSERT_TRUE(published) << stderr_.toStdString() << server.Log().toStdString();
  EXPECT_EQ(code, 0) << stderr_.toStdString();
  EXPECT_TRUE(stderr_.contains("trace: ftp credentials changed: publishing goes on")) << stderr_.toStdString();
  EXPECT_TRUE(stderr_.contains("uploads work again")) << stderr_.toStdString();
  // Three passes and more (the page and the command file each), one login.
  EXPECT_EQ(server.Log().count("' logged in."), 1) << server.Log().toStdString();
  EXPECT_EQ(failedLogins(), refusals);
  EXPECT_FALSE(stderr_.contains(password));
  EXPECT_FALSE(FileBytes(settings).contains(password));
}

TEST_F(AppHeadless, HelpListsTheOptions) {
  QProcess help;
  help.start(Tarnhof(), {QStringLiteral("--help")});
  ASSERT_TRUE(help.waitForFinished(10000)) << help.errorString().toStdString() << " " << Tarnhof().toStdString();
  EXPECT_EQ(help.exitCode(), 0);
  const QByteArray text = help.readAllStandardOutput();
  for (const char* option :
       {"--headless", "--dir", "--cycle-ms", "--version", "--help", "--set-credentials", "--forget-credentials"})
    EXPECT_TRUE(text.contains(option)) << option;
  QProcess bad;
  bad.start(Tarnhof(), {QStringLiteral("--bogus")});
  ASSERT_TRUE(bad.waitForFinished(10000));
  EXPECT_EQ(bad.exitCode(), 2);
  EXPECT_TRUE(bad.readAllStandardError().contains("unknown option"));
}

// Hostile or broken files in the working folder: start-up neither blocks nor crashes,
// says what it refused, and still ends in order on SIGTERM.
TEST_F(AppHeadless, StartupRefusesAPipeAsHistoryAndAHugeConfiguration) {
  ASSERT_EQ(mkfifo(Path(QStringLiteral("tarnhof.log")).toLocal8Bit().constData(), 0600), 0);
  // Over the 1 MB a configuration may have: a deep nest, as a hostile file would be.
  QByteArray huge = "<?xml version=\"1.0\"?>\r\n<tarnhof>";
  while (huge.size() <= (1 << 20)) huge += "<a>";
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")), huge));
  // What a replacing write killed before its rename leaves behind.
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tmp.html.Qw3rTy")), "<html>whole</html>"));
  Run({QStringLiteral("--cycle-ms"), QStringLiteral("200")});
  const bool started = WaitFor([&] {
    stderr_ += process_.readAllStandardError();
    return stderr_.contains("history tarnhof.log not read");
  }, 15000);
  const int code = Terminate();
  ASSERT_TRUE(started) << stderr_.toStdString();
  EXPECT_EQ(code, 0) << stderr_.toStdString();
  EXPECT_TRUE(stderr_.contains("history tarnhof.log not read: not a regular file")) << stderr_.toStdString();
  EXPECT_TRUE(stderr_.contains("configuration tarnhof.xml too large")) << stderr_.toStdString();
  EXPECT_TRUE(stderr_.contains("tarnhof ended"));
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("tmp.html.Qw3rTy"))));
}

// The controller's texts reach the operator's terminal only through the control-
// character filter: a version that sets the terminal's title and colours does neither.
TEST_F(AppHeadless, ControllerTextsReachTheTerminalWithoutControls) {
  TSimProcess sim({QStringLiteral("--no-pace"), QStringLiteral("--set"),
                   QString::fromUtf8("VERSION=\x1b]0;owned\x07\x1b[31mВерсия 2.0\x9b" "2J")});
  ASSERT_FALSE(sim.Path().isEmpty());
  ASSERT_TRUE(QFile::link(sim.Path(), Path(QStringLiteral("ports/com5"))));
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")),
                         "<?xml version=\"1.0\"?>\r\n<tarnhof>\r\n <data ports=\"ports\" />\r\n</tarnhof>\r\n"));
  Run({QStringLiteral("--cycle-ms"), QStringLiteral("300")});
  const bool polled = WaitFor([&] {
    stderr_ += process_.readAllStandardError();
    return stderr_.contains("controller: com5");
  }, 20000);
  const int code = Terminate();
  ASSERT_TRUE(polled) << stderr_.toStdString();
  EXPECT_EQ(code, 0);
  const QString text = QString::fromUtf8(stderr_);
  EXPECT_TRUE(text.contains(QString::fromUtf8("Версия 2.0"))) << stderr_.toStdString();
  for (const QChar c : text) {
    if (c == QLatin1Char('\n')) continue;
    EXPECT_FALSE(c.unicode() < 32 || (c.unicode() >= 127 && c.unicode() <= 159)) << "control " << int(c.unicode());
  }
}

}  // namespace

namespace {

// The logical screen of a GIF file: "GIF89a" or "GIF87a", then width and height,
// each two bytes, low byte first.
QSize GifSize(const QByteArray& gif) {
  if (gif.size() < 10 || !(gif.startsWith("GIF89a") || gif.startsWith("GIF87a"))) return QSize();
  const auto u16 = [&](int at) { return int(uchar(gif[at])) | int(uchar(gif[at + 1])) << 8; };
  return QSize(u16(6), u16(8));
}

// A seeded history of 40 days and the simulator: the first cycle draws all four
// pictures without any display (the offscreen platform).
TEST_F(AppHeadless, WritesTheFourPicturesFromASeededHistory) {
  TSimProcess sim({QStringLiteral("--no-pace"), QStringLiteral("--set"), QStringLiteral("T1=21.5"),
                   QStringLiteral("--set"), QStringLiteral("T2=-3.5")});
  ASSERT_FALSE(sim.Path().isEmpty());
  ASSERT_TRUE(QFile::link(sim.Path(), Path(QStringLiteral("ports/com5"))));
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n <data ports=\"ports\" />\r\n"
        " <temperature T1=\"Kitchen\" T2=\"Outside\" />\r\n <analog A1=\"Pressure\" />\r\n"
        " <ftp fileinterval=\"600\" plotinterval=\"3600\" />\r\n</tarnhof>\r\n"));
  QByteArray history;
  const QDateTime now = QDateTime::currentDateTime();
  for (int h = 40 * 24; h >= 1; --h) {
    history += "<list t=\"" + now.addSecs(-3600 * h).toString(QStringLiteral("yyyy-MM-dd_HH:mm")).toLatin1() +
               "\" T1=\"21." + QByteArray::number(h % 10) + "\" T2=\"-" + QByteArray::number(h % 9) +
               ".5\" A1=\"2.4\" />\r\n";
  }
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.log")), history));
  Run({QStringLiteral("--cycle-ms"), QStringLiteral("300")});

  const QStringList pictures = {QStringLiteral("year.gif"), QStringLiteral("month.gif"), QStringLiteral("week.gif"),
                                QStringLiteral("day.gif")};
  const auto allWritten = [&] {
    for (const QString& p : pictures)
      if (!GifSize(FileBytes(Path(p))).isValid()) return false;
    return true;
  };
  const bool written = WaitFor(allWritten, 40000);
  const int code = Terminate();
  ASSERT_TRUE(written) << stderr_.toStdString();
  EXPECT_EQ(code, 0) << stderr_.toStdString();
  for (const QString& p : pictures) EXPECT_EQ(GifSize(FileBytes(Path(p))), QSize(600, 450)) << p.toStdString();
  EXPECT_FALSE(stderr_.contains("cannot write the picture")) << stderr_.toStdString();
  // Nothing but the pictures, the page, the history and the configuration is left.
  for (const QString& name : QDir(dir_.path()).entryList(QDir::Files))
    EXPECT_FALSE(name.contains(QStringLiteral(".gif.")) || name.startsWith(QStringLiteral("."))) << name.toStdString();
}


TEST_F(AppHeadless, PublishesWithArchiveNamesAndSwitchesAProgramFromTheCommandFile) {
  TSimProcess sim({QStringLiteral("--no-pace"), QStringLiteral("--set"), QStringLiteral("P2=0")});
  ASSERT_FALSE(sim.Path().isEmpty());
  ASSERT_TRUE(QFile::link(sim.Path(), Path(QStringLiteral("ports/com5"))));
  TFtpServer server;
  ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
  ASSERT_TRUE(QDir().mkpath(server.Path(QStringLiteral("www"))));
  // The pictures and the photo as an earlier run left them (here and on the server),
  // and a remote user's command.
  const QStringList kept{QStringLiteral("year.gif"), QStringLiteral("month.gif"), QStringLiteral("week.gif"),
                         QStringLiteral("day.gif"), QStringLiteral("cam.jpg")};
  const QDateTime stamp(QDate(2024, 5, 1), QTime(13, 5));
  for (const QString& f : kept) {
    ASSERT_TRUE(WriteBytes(Path(f), f.toLatin1().repeated(500)));
    QFile local(Path(f));
    ASSERT_TRUE(local.open(QIODevice::ReadWrite) && local.setFileTime(stamp, QFileDevice::FileModificationTime));
    ASSERT_TRUE(WriteBytes(server.Path(QStringLiteral("www/") + f), "the copy before"));
  }
  ASSERT_TRUE(WriteBytes(server.Path(QStringLiteral("www/tmp.txt")), "P2=\"1\""));
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")),
        (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
                        " <data title=\"Test house\" ports=\"ports\" />\r\n <program P2=\"Night\" />\r\n"
                        " <ftp host=\"%1\" dir=\"www\" user=\"%2\" pw=\"%3\" img=\"cam.jpg\" />\r\n</tarnhof>\r\n")
             .arg(server.Host(), TFtpServer::kUser, TFtpServer::kPassword))
            .toUtf8()));
  Run({QStringLiteral("--cycle-ms"), QStringLiteral("300")});

  const bool switched = WaitFor([&] { return sim.Command(QStringLiteral("get P2")) == QLatin1String("1"); }, 60000);
  const bool fetched = WaitFor([&] {
    stderr_ += process_.readAllStandardError();
    return stderr_.contains("trace: get tmp.txt ok");
  }, 10000);
  const int code = Terminate();
  ASSERT_TRUE(fetched) << stderr_.toStdString();
  ASSERT_TRUE(switched) << stderr_.toStdString();
  EXPECT_EQ(code, 0) << stderr_.toStdString();

  const QDir www(server.Path(QStringLiteral("www")));
  for (const QString& f : kept) {
    SCOPED_TRACE(f.toStdString());
    // The old copy stays under the hour of the file that replaced it: the photo's
    // stamp as it was, a picture's the hour the cycle redrew it.
    const QString base = f.section(QLatin1Char('.'), 0, 0), ext = f.section(QLatin1Char('.'), 1);
    const QStringList archives =
        www.entryList(QStringList{base + QStringLiteral("_[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]_[0-9][0-9]h.") + ext},
                      QDir::Files);
    ASSERT_EQ(archives.size(), 1) << www.entryList(QDir::Files).join(' ').toStdString();
    if (f == QLatin1String("cam.jpg")) {
      EXPECT_EQ(archives[0], QStringLiteral("cam_2024-05-01_13h.jpg"));
    }
    EXPECT_EQ(FileBytes(www.filePath(archives[0])), QByteArray("the copy before"));
    EXPECT_TRUE(FileBytes(www.filePath(f)) == FileBytes(Path(f)));
    EXPECT_TRUE(stderr_.contains("trace: put " + f.toLatin1() + " ok")) << stderr_.toStdString();
  }
  EXPECT_TRUE(FileBytes(www.filePath(QStringLiteral("tmp.html"))) == FileBytes(Path(QStringLiteral("tmp.html"))));
  EXPECT_EQ(www.entryList(QStringList{QStringLiteral("*_tmp_*")}, QDir::Files), QStringList());
  EXPECT_EQ(FileBytes(Path(QStringLiteral("tmp.txt"))), QByteArray("P2=\"1\""));

  // The password is in the configuration file where it was put, and nowhere else:
  // not on standard error, in the settings, the server's folder and log, or any file
  // the run wrote.
  const QByteArray password = TFtpServer::kPassword.toUtf8();
  EXPECT_FALSE(stderr_.contains(password));
  EXPECT_FALSE(server.Log().contains(password));
  for (const QString& root : {dir_.path(), server.Root()}) {
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      if (file == Path(QStringLiteral("tarnhof.xml"))) continue;
      EXPECT_FALSE(FileBytes(file).contains(password)) << file.toStdString();
    }
  }
}

// A command placed on the server after the page went up: with commandinterval="5" it
// is fetched and applied long before the next page upload (fileinterval 600 s).
TEST_F(AppHeadless, ACommandPlacedOnTheServerIsAppliedWithinTheCommandInterval) {
  TSimProcess sim({QStringLiteral("--no-pace"), QStringLiteral("--set"), QStringLiteral("P3=0")});
  ASSERT_FALSE(sim.Path().isEmpty());
  ASSERT_TRUE(QFile::link(sim.Path(), Path(QStringLiteral("ports/com5"))));
  TFtpServer server;
  ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")),
        (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
                        " <data title=\"Test house\" ports=\"ports\" />\r\n <program P3=\"Day\" />\r\n"
                        " <ftp host=\"%1\" user=\"%2\" pw=\"%3\" fileinterval=\"600\" commandinterval=\"5\" />\r\n"
                        "</tarnhof>\r\n")
             .arg(server.Host(), TFtpServer::kUser, TFtpServer::kPassword))
            .toUtf8()));
  Run({QStringLiteral("--cycle-ms"), QStringLiteral("300")});
  // The page is up and the server had no command file with it.
  const bool firstFetch = WaitFor([&] {
    stderr_ += process_.readAllStandardError();
    return stderr_.contains("trace: put tmp.html ok") && stderr_.contains("get tmp.txt: no command file on the server");
  }, 60000);
  ASSERT_TRUE(firstFetch) << stderr_.toStdString();
  ASSERT_EQ(sim.Command(QStringLiteral("get P3")), QStringLiteral("0"));
  ASSERT_TRUE(WriteBytes(server.Path(QStringLiteral("tmp.txt")), "P3=\"1\""));
  QElapsedTimer placed;
  placed.start();
  const bool switched = WaitFor([&] { return sim.Command(QStringLiteral("get P3")) == QLatin1String("1"); }, 20000);
  const qint64 took = placed.elapsed();
  const int code = Terminate();
  ASSERT_TRUE(switched) << took << " ms\n" << stderr_.toStdString();
  EXPECT_EQ(code, 0) << stderr_.toStdString();
  // The page went up once: the command came without waiting for the next upload.
  EXPECT_EQ(stderr_.count("trace: put tmp.html ok"), 1) << stderr_.toStdString();
}

}  // namespace
