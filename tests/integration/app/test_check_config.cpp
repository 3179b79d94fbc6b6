// `tarnhof --check-config` from outside: its exit codes for a sound file, a file with
// mistakes and files that cannot be read; it reads and prints, and touches neither
// the controller, the network, the settings nor the folder. And the start-up of a
// run without a window says the same findings on standard error, for every kind of
// finding.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "support/file_bytes.h"
#include "support/ftp_server.h"
#include "support/headless_program.h"
#include "support/program_finder.h"
#include "support/sim_process.h"

namespace {

QString Tarnhof() { return FindProgram(QStringLiteral("src/app/tarnhof")); }

struct TResult {
  int Code = -1;
  QByteArray Out, Err;
};

class CheckConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Open to every user: the run without permission is made as nobody.
    ASSERT_EQ(chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
  }
  QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
  }

  // tarnhof --check-config --dir FOLDER, as `prefix` (a command that runs it as
  // another user) when given; bounded, so a file that blocks a read fails the test.
  TResult Check(const QStringList& prefix = {}) {
    QProcess p;
    p.setProcessEnvironment(Environment());
    const QStringList args{QStringLiteral("--check-config"), QStringLiteral("--dir"), dir_.path()};
    if (prefix.isEmpty()) p.start(Tarnhof(), args);
    else p.start(prefix.first(), prefix.mid(1) + QStringList{Tarnhof()} + args);
    TResult r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(30000)) {
      p.kill();
      p.waitForFinished(3000);
      return r;
    }
    r.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.Out = p.readAllStandardOutput();
    r.Err = p.readAllStandardError();
    return r;
  }

  QTemporaryDir dir_;
};

TEST_F(CheckConfig, ExitCodesTellSoundMistakenAndUnreadable) {
  const QByteArray sound = FileBytes(SourceFile(QStringLiteral("packaging/tarnhof.xml")));
  ASSERT_FALSE(sound.isEmpty());
  const QByteArray withPassword =
      "<?xml version=\"1.0\"?>\r\n<tarnhof>\r\n <data ports=\"ports\" />\r\n"
      " <ftp host=\"ftp.example.org\" user=\"anna\" pw=\"Wq7-secret-Zr4\" />\r\n</tarnhof>\r\n";
  const QByteArray mistaken =
      "<?xml version=\"1.0\"?>\r\n<tarnhof>\r\n <data prot=\"/dev/ttyUSB0\" />\r\n</tarnhof>\r\n";
  const struct {
    const char* what;
    std::function<void(const QString& file)> make;
    int code;
    std::vector<const char*> says;
  } cases[] = {
      {"sound", [&](const QString& f) { WriteBytes(f, sound); }, 0,
       {"No mistakes found.", "Settings in effect:", "title         Country house", "fileinterval  600 s"}},
      {"password in the file", [&](const QString& f) { WriteBytes(f, withPassword); }, 0,
       {"user          anna (from tarnhof.xml)", "pw            ******** (from tarnhof.xml)"}},
      {"a mistake", [&](const QString& f) { WriteBytes(f, mistaken); }, 1,
       {"tarnhof.xml:3: prot: unknown setting in data; did you mean port?", "1 finding.",
        "port          (none: the controller is searched on com0 to com99)"}},
      {"missing", [](const QString&) {}, 2, {"tarnhof.xml: not found in ", "; defaults used"}},
      {"a folder", [](const QString& f) { QDir().mkdir(f); }, 2, {"tarnhof.xml: a folder, not a file; defaults used"}},
      {"a named pipe", [](const QString& f) { mkfifo(QFile::encodeName(f).constData(), 0644); }, 2,
       {"tarnhof.xml: a named pipe (FIFO), not a file; defaults used"}},
      {"a device", [](const QString& f) { QFile::link(QStringLiteral("/dev/zero"), f); }, 2,
       {"tarnhof.xml: a device, not a file; defaults used"}},
      {"binary", [](const QString& f) { WriteBytes(f, QByteArray("\x1f\x8b\x08\0\0\0\0\0", 8)); }, 2,
       {"tarnhof.xml:1: binary bytes (0x1F): not a configuration text",
        "The file cannot be read as a configuration: the defaults below apply."}},
  };
  const QString file = Path(QStringLiteral("tarnhof.xml"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(file);
    QDir().rmdir(file);
    c.make(file);
    const TResult r = Check();
    EXPECT_EQ(r.Code, c.code) << r.Out.toStdString() << r.Err.toStdString();
    for (const char* text : c.says) EXPECT_TRUE(r.Out.contains(text)) << text << "\n" << r.Out.toStdString();
    EXPECT_FALSE(r.Out.contains("Wq7-secret-Zr4"));
    EXPECT_TRUE(r.Err.isEmpty()) << r.Err.toStdString();
  }
}

// Mode 000 keeps every user but root out, so the run is made as nobody when the test
// runs as root.
TEST_F(CheckConfig, AFileWithoutPermissionCannotBeRead) {
  const QString file = Path(QStringLiteral("tarnhof.xml"));
  ASSERT_TRUE(WriteBytes(file, "<?xml version=\"1.0\"?><tarnhof><data title=\"x\"/></tarnhof>"));
  ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0), 0);
  QStringList prefix;
  if (geteuid() == 0) {
    const QString setpriv = QStringLiteral("/usr/bin/setpriv");
    if (!QFile::exists(setpriv)) GTEST_SKIP() << "running as root without setpriv to drop to nobody";
    prefix = {setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
              QStringLiteral("--clear-groups")};
  }
  const TResult r = Check(prefix);
  EXPECT_EQ(r.Code, 2) << r.Out.toStdString() << r.Err.toStdString();
  EXPECT_TRUE(r.Out.contains("tarnhof.xml: cannot be read (Permission denied); defaults used")) << r.Out.toStdString();
}

TEST_F(CheckConfig, TouchesNeitherControllerNorNetworkNorFolder) {
  TSimProcess sim({QStringLiteral("--no-pace")});
  ASSERT_FALSE(sim.Path().isEmpty());
  ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("ports"))));
  ASSERT_TRUE(QFile::link(sim.Path(), Path(QStringLiteral("ports/com5"))));
  TFtpServer server;
  ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")),
                         ("<?xml version=\"1.0\"?>\r\n<tarnhof>\r\n <data ports=\"ports\" />\r\n"
                          " <ftp host=\"" + server.Host() + "\" dir=\"www\" />\r\n</tarnhof>\r\n")
                             .toUtf8()));
  const QStringList before = QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

  const TResult r = Check();
  EXPECT_EQ(r.Code, 0) << r.Out.toStdString();
  EXPECT_TRUE(r.Out.contains("user          (not set: asked for at start)")) << r.Out.toStdString();
  EXPECT_TRUE(r.Out.contains(
      ("port          (none: the controller is searched on the links com0 to com99 in ports)")))
      << r.Out.toStdString();
  EXPECT_EQ(sim.Command(QStringLiteral("stats")).section(QLatin1Char(' '), 0, 0), QStringLiteral("requests=0"));
  // The server logs its sessions in order: a session of the test's own after the
  // check is the first one it logs when the check made none.
  QProcess probe;
  probe.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral("-c"), QStringLiteral("import socket; s = socket.create_connection(('127.0.0.1', %1)); "
                                                    "s.recv(100)")
                                         .arg(server.Port())});
  ASSERT_TRUE(probe.waitForFinished(10000));
  QElapsedTimer t;
  t.start();
  while (server.Sessions() < 1 && t.elapsed() < 10000) QThread::msleep(20);
  EXPECT_EQ(server.Sessions(), 1) << server.Log().toStdString();
  EXPECT_FALSE(server.Log().contains("USER")) << server.Log().toStdString();
  // No history, page, lock or settings file: the folder is as it was.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

// The run without a window says the findings once, at start, on standard error.
TEST_F(CheckConfig, HeadlessStartSaysTheFindings) {
  ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("ports"))));
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")),
                         "<?xml version=\"1.0\"?>\r\n<tarnhof>\r\n <data ports=\"ports\" prot=\"/dev/ttyUSB0\" />\r\n"
                         " <ftp fileinterval=\"0\" />\r\n</tarnhof>\r\n"));
  QProcess p;
  p.setProcessEnvironment(Environment());
  p.setWorkingDirectory(dir_.path());
  p.start(Tarnhof(), {QStringLiteral("--headless"), QStringLiteral("--cycle-ms"), QStringLiteral("300")});
  ASSERT_TRUE(p.waitForStarted(10000));
  p.closeWriteChannel();
  QByteArray err;
  QElapsedTimer t;
  t.start();
  // Past the first cycle, so that a second saying would show.
  while (t.elapsed() < 30000 && !err.contains("no controller found") && p.state() == QProcess::Running) {
    p.waitForReadyRead(200);
    err += p.readAllStandardError();
  }
  const qint64 pid = p.processId();
  if (pid > 0) ::kill(pid_t(pid), SIGTERM);
  EXPECT_TRUE(p.waitForFinished(15000));
  err += p.readAllStandardError();
  EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
  EXPECT_EQ(err.count("trace: tarnhof.xml:3: prot: unknown setting in data; did you mean port?"), 1)
      << err.toStdString();
  EXPECT_EQ(err.count("trace: tarnhof.xml:4: fileinterval=\"0\": below 10 seconds; 10 used"), 1) << err.toStdString();
}

// The findings of --check-config, one a line between its heading and its count, the
// warnings without their "warning: " mark.
QStringList CheckFindings(const QByteArray& out) {
  QStringList found;
  const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'));
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (line == QLatin1String("No mistakes found.") || line.endsWith(QLatin1String(" finding.")) ||
        line.endsWith(QLatin1String(" findings.")) || line.startsWith(QLatin1String("The file cannot be read")))
      break;
    found << (line.startsWith(QLatin1String("warning: ")) ? line.mid(9) : line);
  }
  return found;
}

// What a headless start traced before its first cycle (the first poll of the empty
// ports folder says "no controller found"), less what it says of the run rather than
// of the configuration: the deliveries it uses and the broker's connection.
QStringList StartFindings(const QByteArray& said) {
  QStringList found;
  static const QString kTrace = QStringLiteral(" trace: ");
  for (const QString& line : QString::fromUtf8(said).split(QLatin1Char('\n'))) {
    const qsizetype at = line.indexOf(kTrace);
    if (at < 0) continue;
    const QString text = line.mid(at + kTrace.size());
    if (text == QLatin1String("no controller found")) break;
    if (text.startsWith(QLatin1String("alerts go by ")) || text.startsWith(QLatin1String("mqtt broker "))) continue;
    found << text;
  }
  return found;
}

// One table of configurations, a kind of finding each: --check-config and the start
// of the program say the same findings, and the check exits 1 exactly when one of
// them is a mistake. The servers named are on a port where nothing listens: start-up
// says its findings before it tries them.
TEST(CheckConfigAndStart, SayTheSameFindings) {
  const QString nowhere = QStringLiteral("127.0.0.1:9");
  const QString ftp = QStringLiteral("<ftp host=\"%1\" user=\"u\" pw=\"p\" ").arg(nowhere);
  const struct {
    const char* what;
    QString sections;
    int code;
    qsizetype count;  // findings, mistakes and warnings together
  } cases[] = {
      {"sound", QStringLiteral("<data ports=\"ports\"/>"), 0, 0},
      {"an unknown setting", QStringLiteral("<data ports=\"ports\" prot=\"x\"/>"), 1, 1},
      {"a refused alert rule", QStringLiteral("<data ports=\"ports\"/><alerts T1below=\"ten\"/>"), 1, 1},
      {"a metrics file node_exporter does not read",
       QStringLiteral("<data ports=\"ports\" metricsfile=\"metrics.txt\"/>"), 1, 1},
      {"a metrics file over the history", QStringLiteral("<data ports=\"ports\" metricsfile=\"tarnhof.log\"/>"), 1, 1},
      {"a phone page under the page's own name", QStringLiteral("<data ports=\"ports\"/><ftp phonefile=\"tmp.html\"/>"),
       1, 1},
      {"a page named status.json", QStringLiteral("<data ports=\"ports\"/><ftp file=\"status.json\"/>"), 1, 1},
      {"a publishing limit under two file intervals, unsigned commands",
       QStringLiteral("<data ports=\"ports\"/>") + ftp + QStringLiteral("fileinterval=\"3600\"/><alerts publishing=\"30\"/>"),
       1, 2},
      {"a key too short", QStringLiteral("<data ports=\"ports\"/>") + ftp + QStringLiteral("key=\"short\"/>"), 1, 1},
      {"deliveries that may send passwords in clear",
       QStringLiteral("<data ports=\"ports\"/>") + ftp +
           QStringLiteral("tls=\"try\"/><mail host=\"%1\" tls=\"try\" from=\"h@example.org\" to=\"me@example.org\" "
                          "user=\"u\" pw=\"p\"/><webhook url=\"http://%1/hook?token=Tk7-token\"/>")
               .arg(nowhere),
       0, 4},
      {"mqtt control without a login, tls if offered",
       QStringLiteral("<data ports=\"ports\"/><mqtt host=\"%1\" control=\"1\" tls=\"try\"/>").arg(nowhere), 0, 2},
      {"sftp by a protocol of another name, a key file that is not there, unsigned commands",
       QStringLiteral("<data ports=\"ports\"/><ftp host=\"%1\" user=\"u\" protocol=\"ftps\" keyfile=\"gone/id_ed25519\" "
                      "hostkey=\"SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU\"/>")
           .arg(nowhere),
       1, 3},
      {"an unusable mqtt topic", QStringLiteral("<data ports=\"ports\"/><mqtt host=\"%1\" topic=\"a/#\"/>").arg(nowhere),
       1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("ports")));
    ASSERT_TRUE(WriteBytes(QDir(dir.path()).filePath(QStringLiteral("tarnhof.xml")),
                           (QStringLiteral("<?xml version=\"1.0\"?>\r\n<tarnhof>\r\n ") + c.sections +
                            QStringLiteral("\r\n</tarnhof>\r\n"))
                               .toUtf8()));
    QProcess check;
    check.setProcessEnvironment(THeadlessProgram::Environment(dir.path()));
    check.start(THeadlessProgram::Binary(), {QStringLiteral("--check-config"), QStringLiteral("--dir"), dir.path()});
    ASSERT_TRUE(check.waitForFinished(30000));
    const QByteArray out = check.readAllStandardOutput();
    EXPECT_EQ(check.exitCode(), c.code) << out.toStdString();
    const QStringList checked = CheckFindings(out);
    EXPECT_EQ(checked.size(), c.count) << out.toStdString();

    THeadlessProgram program;
    ASSERT_TRUE(program.Start(dir.path(), {QStringLiteral("--cycle-ms"), QStringLiteral("300")}));
    EXPECT_TRUE(program.WaitFor([&] { return program.Trace().contains("trace: no controller found"); }, 60000))
        << program.Trace().toStdString();
    EXPECT_EQ(program.Terminate(), 0) << program.Trace().toStdString();
    const QStringList started = StartFindings(program.Trace());
    EXPECT_EQ(started, checked) << "start-up:\n"
                                << started.join(QLatin1Char('\n')).toStdString() << "\ncheck:\n"
                                << out.toStdString();
  }
}

}  // namespace
