// `tarnhof --headless` from outside: a temporary working folder with tarnhof.xml whose
// ports folder links com5 to the simulator, a few short cycles, then SIGTERM. The page
// and the history are checked as files; the run must end with exit code 0 and leave
// nothing half-written.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

#include "ftp_server.h"
#include "sim_process.h"

namespace {

// $TARNHOF_BUILD_DIR/src/app/tarnhof, else found from this test's folder upwards.
QString TarnhofBinary() {
  const QString relative = QStringLiteral("src/app/tarnhof");
  const QString build = qEnvironmentVariable("TARNHOF_BUILD_DIR");
  if (!build.isEmpty()) return QDir(build).filePath(relative);
  QDir dir(QCoreApplication::applicationDirPath());
  do {
    if (QFile::exists(dir.filePath(relative))) return dir.filePath(relative);
  } while (dir.cdUp());
  return relative;
}

QByteArray Bytes(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

class AppHeadless : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("ports")));
  }

  // Starts tarnhof --headless in the folder; its standard input is no terminal.
  void Run(const QStringList& extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));  // settings stay here
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(dir_.path());
    process_.start(TarnhofBinary(), QStringList{QStringLiteral("--headless")} + extra);
    ASSERT_TRUE(process_.waitForStarted(5000)) << TarnhofBinary().toStdString();
    process_.closeWriteChannel();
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
  Write(Path(QStringLiteral("tarnhof.xml")),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
        " <data title=\"Test house\" ports=\"ports\" />\r\n"
        " <temperature T1=\"Kitchen\" T2=\"Outside\" />\r\n <output O3=\"Pump\" />\r\n"
        " <ftp fileinterval=\"1\" plotinterval=\"1\" />\r\n</tarnhof>\r\n");
  Run({QStringLiteral("--cycle-ms"), QStringLiteral("300")});

  const QString history = Path(QStringLiteral("tarnhof.log"));
  const QString page = Path(QStringLiteral("tmp.html"));
  const bool ran = WaitFor([&] { return Bytes(history).count("\r\n") >= 3 && QFile::exists(page); }, 40000);
  const int code = Terminate();
  ASSERT_TRUE(ran) << stderr_.toStdString();
  EXPECT_EQ(code, 0) << stderr_.toStdString();

  const QByteArray html = Bytes(page);
  EXPECT_TRUE(html.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(html.contains("<title>Test house</title>"));
  EXPECT_TRUE(html.contains("Kitchen"));
  EXPECT_TRUE(html.contains("21.5"));
  EXPECT_TRUE(html.contains("-3.5"));
  EXPECT_TRUE(html.trimmed().endsWith("</html>"));

  const QByteArray log = Bytes(history);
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
}

TEST_F(AppHeadless, CredentialsWithoutATerminalCountAsCancelled) {
  Write(Path(QStringLiteral("tarnhof.xml")),
        "<?xml version=\"1.0\"?>\r\n<tarnhof>\r\n <data ports=\"ports\" />\r\n"
        " <ftp host=\"127.0.0.1\" user=\"anna\" />\r\n</tarnhof>\r\n");
  Run({QStringLiteral("--cycle-ms"), QStringLiteral("200")});
  const bool started = WaitFor([&] {
    stderr_ += process_.readAllStandardError();
    return stderr_.contains("running without a window") && stderr_.contains("FTP password");
  }, 15000);
  const int code = Terminate();
  ASSERT_TRUE(started) << stderr_.toStdString();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(stderr_.contains("Ftp Host changed to 127.0.0.1")) << stderr_.toStdString();
  EXPECT_TRUE(stderr_.contains("The FTP password is not known and cannot be asked for")) << stderr_.toStdString();
  EXPECT_TRUE(stderr_.contains("pw attribute of the ftp section in tarnhof.xml")) << stderr_.toStdString();
  EXPECT_FALSE(stderr_.contains("FTP user name is not known"));  // it came from the file
}

TEST_F(AppHeadless, HelpListsTheOptions) {
  QProcess help;
  help.start(TarnhofBinary(), {QStringLiteral("--help")});
  ASSERT_TRUE(help.waitForFinished(10000)) << help.errorString().toStdString() << " " << TarnhofBinary().toStdString();
  EXPECT_EQ(help.exitCode(), 0);
  const QByteArray text = help.readAllStandardOutput();
  for (const char* option : {"--headless", "--dir", "--cycle-ms", "--version", "--help"})
    EXPECT_TRUE(text.contains(option)) << option;
  QProcess bad;
  bad.start(TarnhofBinary(), {QStringLiteral("--bogus")});
  ASSERT_TRUE(bad.waitForFinished(10000));
  EXPECT_EQ(bad.exitCode(), 2);
  EXPECT_TRUE(bad.readAllStandardError().contains("unknown option"));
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
    Write(Path(f), f.toLatin1().repeated(500));
    QFile local(Path(f));
    ASSERT_TRUE(local.open(QIODevice::ReadWrite) && local.setFileTime(stamp, QFileDevice::FileModificationTime));
    Write(server.Path(QStringLiteral("www/") + f), "the copy before");
  }
  Write(server.Path(QStringLiteral("www/tmp.txt")), "P2=\"1\"");
  Write(Path(QStringLiteral("tarnhof.xml")),
        (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
                        " <data title=\"Test house\" ports=\"ports\" />\r\n <program P2=\"Night\" />\r\n"
                        " <ftp host=\"%1\" dir=\"www\" user=\"%2\" pw=\"%3\" img=\"cam.jpg\" />\r\n</tarnhof>\r\n")
             .arg(server.Host(), TFtpServer::kUser, TFtpServer::kPassword))
            .toUtf8());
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
    const QString archive = f.section(QLatin1Char('.'), 0, 0) + QStringLiteral("_2024-05-01_13h.") +
                            f.section(QLatin1Char('.'), 1);
    EXPECT_EQ(Bytes(www.filePath(archive)), QByteArray("the copy before"));
    EXPECT_TRUE(Bytes(www.filePath(f)) == Bytes(Path(f)));
    EXPECT_TRUE(stderr_.contains("trace: put " + f.toLatin1() + " ok")) << stderr_.toStdString();
  }
  EXPECT_TRUE(Bytes(www.filePath(QStringLiteral("tmp.html"))) == Bytes(Path(QStringLiteral("tmp.html"))));
  EXPECT_EQ(www.entryList(QStringList{QStringLiteral("*_tmp_*")}, QDir::Files), QStringList());
  EXPECT_EQ(Bytes(Path(QStringLiteral("tmp.txt"))), QByteArray("P2=\"1\""));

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
      EXPECT_FALSE(Bytes(file).contains(password)) << file.toStdString();
    }
  }
}

}  // namespace
