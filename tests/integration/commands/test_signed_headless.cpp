// Signed command files with the program as a user runs it: tarnhof --headless in a
// working folder with a key in its configuration, the simulator behind a ports folder
// link and an FTP server holding the command file. A file from the guide's openssl
// recipe and one from tarnhof --sign-command (run beside the program) both switch; an
// old one put back is refused; the guide's web-form signing makes a file that counts.
// The key shows in no output and no file but the configuration.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include "core/commands/command_signature.h"
#include "support/file_bytes.h"
#include "support/ftp_server.h"
#include "support/program_finder.h"
#include "support/sim_process.h"

namespace {

const QString kKey = QStringLiteral("Wq7-k3y_Zr4.s1gn-2026");

QString Tarnhof() { return FindProgram(QStringLiteral("src/app/tarnhof")); }

// The indented block of the guide's reference that holds `marker`, without its
// indentation: the signing recipes stand there.
QString GuideBlock(const QString& marker) {
  const QStringList lines =
      QString::fromUtf8(FileBytes(SourceFile(QStringLiteral("docs/reference.md")))).split(QLatin1Char('\n'));
  QStringList block;
  for (const QString& line : lines) {
    if (line.startsWith(QLatin1String("    "))) {
      block << line.mid(4);
      continue;
    }
    if (block.join(QLatin1Char('\n')).contains(marker)) return block.join(QLatin1Char('\n')) + QLatin1Char('\n');
    block.clear();
  }
  return QString();
}

// Runs a program to its end (60 s at most) in `folder`; its exit code, -1 when it did
// not end.
int RunToEnd(const QString& program, const QStringList& args, const QString& folder,
             const QProcessEnvironment& env, QByteArray& out, QByteArray& err) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(folder);
  p.start(program, args);
  if (!p.waitForStarted(10000)) return -1;
  p.closeWriteChannel();
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished(3000);
    return -1;
  }
  out = p.readAllStandardOutput();
  err = p.readAllStandardError();
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class SignedHeadless : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid() && home_.isValid() && scratch_.isValid());
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("ports")));
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
    env_.insert(QStringLiteral("HOME"), home_.path());
    env_.remove(QStringLiteral("DISPLAY"));
    env_.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env_.remove(QStringLiteral("QT_QPA_PLATFORM"));
  }
  QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

  void Run(const QStringList& extra) {
    process_.setProcessEnvironment(env_);
    process_.setWorkingDirectory(dir_.path());
    process_.start(Tarnhof(), QStringList{QStringLiteral("--headless")} + extra);
    ASSERT_TRUE(process_.waitForStarted(5000)) << Tarnhof().toStdString();
    process_.closeWriteChannel();
  }
  // Waits (bounded) until `done` holds while the program runs; gathers its output.
  bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      stderr_ += process_.readAllStandardError();
      stdout_ += process_.readAllStandardOutput();
      if (done()) return true;
      if (process_.state() == QProcess::NotRunning) return done();
      process_.waitForFinished(100);
    }
    return done();
  }
  int Terminate() {
    const qint64 pid = process_.processId();
    if (pid > 0) ::kill(pid_t(pid), SIGTERM);
    if (!process_.waitForFinished(15000)) {
      process_.kill();
      process_.waitForFinished(3000);
      return -1;
    }
    stderr_ += process_.readAllStandardError();
    stdout_ += process_.readAllStandardOutput();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -2;
  }

  QTemporaryDir dir_, home_, scratch_;
  QProcessEnvironment env_;
  QProcess process_;
  QByteArray stderr_, stdout_;
};

TEST_F(SignedHeadless, TheSigningToolAndTheReadmeRecipesMakeFilesThatCountAndTheKeyShowsNowhere) {
  // The guide's shell recipe, with the key where it keeps it.
  const QString recipe = GuideBlock(QStringLiteral("openssl dgst -sha256 -hmac"));
  ASSERT_FALSE(recipe.isEmpty());
  ASSERT_TRUE(QDir(home_.path()).mkpath(QStringLiteral(".config")));
  ASSERT_TRUE(WriteBytes(QDir(home_.path()).filePath(QStringLiteral(".config/tarnhof-key")), kKey.toUtf8() + "\n"));
  QByteArray out, err;
  ASSERT_EQ(RunToEnd(QStringLiteral("bash"), {QStringLiteral("-e"), QStringLiteral("-c"), recipe}, scratch_.path(),
                     env_, out, err),
            0)
      << err.toStdString();
  const QByteArray byOpenssl = FileBytes(QDir(scratch_.path()).filePath(QStringLiteral("tmp.txt")));
  ASSERT_EQ(ReadSignedCommand(byOpenssl, kKey.toUtf8()).Fault, TSignatureFault::None) << byOpenssl.toStdString();

  TSimProcess sim({QStringLiteral("--no-pace"), QStringLiteral("--set"), QStringLiteral("P3=0"), QStringLiteral("--set"),
                   QStringLiteral("P5=1")});
  ASSERT_FALSE(sim.Path().isEmpty());
  ASSERT_TRUE(QFile::link(sim.Path(), Path(QStringLiteral("ports/com5"))));
  TFtpServer server;
  ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
  ASSERT_TRUE(QDir().mkpath(server.Path(QStringLiteral("www"))));
  const QString remote = server.Path(QStringLiteral("www/tmp.txt"));
  ASSERT_TRUE(WriteBytes(remote, byOpenssl));
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")),
                         QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n <data ports=\"ports\" />\r\n"
                                        " <ftp host=\"%1\" dir=\"www\" user=\"%2\" pw=\"%3\" key=\"%4\" fileinterval=\"10\" />\r\n"
                                        "</tarnhof>\r\n")
                             .arg(server.Host(), TFtpServer::kUser, TFtpServer::kPassword, kKey)
                             .toUtf8()));
  Run({QStringLiteral("--cycle-ms"), QStringLiteral("300"), QStringLiteral("--clock-rate"), QStringLiteral("4")});
  const auto programs = [&] { return sim.Command(QStringLiteral("get P3")) + sim.Command(QStringLiteral("get P5")); };
  const bool first = WaitFor([&] { return programs() == QLatin1String("10"); }, 120000);
  ASSERT_TRUE(first) << stderr_.toStdString();

  // tarnhof --sign-command beside the running program: its file counts too, with a seq
  // above the one applied.
  QByteArray bySigner, signerErr;
  ASSERT_EQ(RunToEnd(Tarnhof(), {QStringLiteral("--dir"), dir_.path(), QStringLiteral("--sign-command"),
                                 QStringLiteral("P3=\"0\"")},
                     scratch_.path(), env_, bySigner, signerErr),
            0)
      << signerErr.toStdString();
  EXPECT_TRUE(signerErr.isEmpty()) << signerErr.toStdString();
  const TSignedCommand signedByTool = ReadSignedCommand(bySigner, kKey.toUtf8());
  ASSERT_EQ(signedByTool.Fault, TSignatureFault::None) << bySigner.toStdString();
  EXPECT_GT(signedByTool.Seq, ReadSignedCommand(byOpenssl, kKey.toUtf8()).Seq);
  ASSERT_TRUE(WriteBytes(remote, bySigner));
  const bool second = WaitFor([&] { return programs() == QLatin1String("00"); }, 120000);

  // The first file put back is a replay.
  ASSERT_TRUE(WriteBytes(remote, byOpenssl));
  const bool refused = WaitFor([&] { return stderr_.contains("command file refused: replayed: seq"); }, 60000);
  const int code = Terminate();
  ASSERT_TRUE(second) << stderr_.toStdString();
  ASSERT_TRUE(refused) << stderr_.toStdString();
  EXPECT_EQ(code, 0) << stderr_.toStdString();
  EXPECT_EQ(sim.Command(QStringLiteral("get P3")), QStringLiteral("0"));
  EXPECT_EQ(stderr_.count("command file refused"), 1) << stderr_.toStdString();
  EXPECT_FALSE(stderr_.contains("not signed")) << stderr_.toStdString();

  // The key: in the configuration where it was put, and nowhere else: not in any
  // output, the settings (encoded there), the server's folder or log, or any file the
  // run wrote.
  const QByteArray key = kKey.toUtf8();
  for (const QByteArray* output : {&stderr_, &stdout_, &bySigner, &signerErr}) EXPECT_FALSE(output->contains(key));
  EXPECT_FALSE(server.Log().contains(key));
  for (const QString& root : {dir_.path(), server.Root()}) {
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      if (file == Path(QStringLiteral("tarnhof.xml"))) continue;
      EXPECT_FALSE(FileBytes(file).contains(key)) << file.toStdString();
    }
  }
  EXPECT_TRUE(QFile::exists(Path(QStringLiteral("tarnhof.seq"))));
  EXPECT_TRUE(QFile::exists(Path(QStringLiteral("config/Skarnvik/tarnhof.conf"))));
}

// Without a key that can be used the signing tool prints nothing and says why; it
// neither asks where there is no terminal nor stores a short key.
TEST_F(SignedHeadless, WithoutAUsableKeyTheSigningToolSaysWhy) {
  const struct {
    const char* ftp;
    const char* said;
  } cases[] = {
      {"<ftp />", "no key to sign with: give key=\"...\" (at least 16 characters) or key=\"ask\""},
      {"<ftp key=\"tooshort\" />", "The key in the ftp section of tarnhof.xml has 8 characters"},
      {"<ftp key=\"ask\" />", "No key was entered for key=\"ask\""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")),
                           QByteArray("<?xml version=\"1.0\"?>\n<tarnhof>\n") + c.ftp + "\n</tarnhof>\n"));
    QByteArray out, err;
    EXPECT_EQ(RunToEnd(Tarnhof(), {QStringLiteral("--sign-command"), QStringLiteral("P3=\"1\"")}, dir_.path(), env_,
                       out, err),
              2)
        << c.ftp;
    EXPECT_TRUE(out.isEmpty()) << c.ftp;
    EXPECT_TRUE(err.contains(c.said)) << err.toStdString();
  }
  EXPECT_FALSE(FileBytes(Path(QStringLiteral("config/Skarnvik/tarnhof.conf"))).contains("key="));
}

// The guide's web-form signing, run by node's Web Crypto, makes a file that counts.
TEST(SignedReadme, TheWebFormSigningMakesAFileThatCounts) {
  const QString function = GuideBlock(QStringLiteral("async function signCommand"));
  ASSERT_FALSE(function.isEmpty());
  QProcess node;
  node.start(QStringLiteral("node"), {QStringLiteral("-e"), function + QStringLiteral(
      "signCommand(process.argv[1], 'P3=\"1\" P5=\"0\"').then((t) => process.stdout.write(t));"), kKey});
  if (!node.waitForStarted(10000)) GTEST_SKIP() << "node cannot be started";
  ASSERT_TRUE(node.waitForFinished(30000));
  const QByteArray file = node.readAllStandardOutput();
  ASSERT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
  const TSignedCommand c = ReadSignedCommand(file, kKey.toUtf8());
  ASSERT_EQ(c.Fault, TSignatureFault::None) << file.toStdString();
  EXPECT_EQ(c.Wishes[2], TProgramWish::On);
  EXPECT_EQ(c.Wishes[4], TProgramWish::Off);
  EXPECT_NEAR(double(c.Seq), double(QDateTime::currentSecsSinceEpoch()), 60);
}

}  // namespace
