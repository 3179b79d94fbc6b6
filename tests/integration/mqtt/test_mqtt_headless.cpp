// tarnhof --headless with the simulator, an FTP server and the broker: a switch sent
// as a broker message reaches the controller through the command file, the state
// follows, a huge message there costs the program no memory, and the last will says
// "offline" when the program is killed.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

#include "support/file_bytes.h"
#include "support/ftp_server.h"
#include "support/mqtt_broker.h"
#include "support/program_finder.h"
#include "support/sim_process.h"

namespace {

constexpr int kWaitMs = 60000;

// The peak resident size of a process, in kB (VmHWM); -1 when unknown.
qint64 PeakResidentKb(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

QString Tarnhof() { return FindProgram(QStringLiteral("src/app/tarnhof")); }

class MqttHeadless : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("ports")));
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("tmp")));
  }
  void TearDown() override {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
  void Run() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), Path(QStringLiteral("tmp")));
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(dir_.path());
    process_.start(Tarnhof(), {QStringLiteral("--headless"), QStringLiteral("--cycle-ms"), QStringLiteral("300")});
    ASSERT_TRUE(process_.waitForStarted(5000));
    process_.closeWriteChannel();
  }
  bool WaitFor(const std::function<bool()>& done, int ms = kWaitMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      stderr_ += process_.readAllStandardError();
      if (done()) return true;
      if (process_.state() == QProcess::NotRunning) return done();
      process_.waitForFinished(100);
    }
    return done();
  }

  QTemporaryDir dir_;
  QProcess process_;
  QByteArray stderr_;
};

TEST_F(MqttHeadless, ABrokerMessageSwitchesTheProgramAndTheLastWillFollowsAKill) {
  TSimProcess sim({QStringLiteral("--no-pace"), QStringLiteral("--set"), QStringLiteral("P2=0"), QStringLiteral("--set"),
                   QStringLiteral("T1=21.5")});
  ASSERT_FALSE(sim.Path().isEmpty());
  ASSERT_TRUE(QFile::link(sim.Path(), Path(QStringLiteral("ports/com5"))));
  TFtpServer ftp;
  ASSERT_TRUE(ftp.Error().isEmpty()) << ftp.Error().toStdString();
  TMqttBroker::TOptions options;
  options.User = QStringLiteral("house");
  options.Password = QStringLiteral("Mqtt-Secret-42");
  TMqttBroker broker(options);
  ASSERT_TRUE(broker.Error().isEmpty()) << broker.Error().toStdString();
  ASSERT_TRUE(WriteBytes(ftp.Path(QStringLiteral("tmp.txt")), "P5=\"0\""));
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")),
        (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
                        " <data title=\"Test house\" ports=\"ports\" url=\"https://example.org/house/\" />\r\n"
                        " <temperature T1=\"Kitchen\" />\r\n <program P2=\"Night\" />\r\n"
                        " <ftp host=\"%1\" user=\"%2\" pw=\"%3\" commandinterval=\"5\" />\r\n"
                        " <mqtt host=\"%4\" node=\"house\" user=\"%5\" pw=\"%6\" control=\"1\" />\r\n</tarnhof>\r\n")
             .arg(ftp.Host(), TFtpServer::kUser, TFtpServer::kPassword, broker.Host(), options.User, options.Password))
            .toUtf8()));
  TMqttTestClient ha(broker.Port(), QStringLiteral("#"), QString(), options.User, options.Password);
  ASSERT_TRUE(ha.Error().isEmpty()) << ha.Error().toStdString();
  Run();

  const auto state = [&] { return QJsonDocument::fromJson(ha.Last("tarnhof/house/state")).object(); };
  ASSERT_TRUE(WaitFor([&] { return state().value("T1").toDouble() == 21.5 && state().value("P2") == "OFF"; }))
      << stderr_.toStdString();
  ASSERT_TRUE(WaitFor([&] { return ha.Last("tarnhof/house/status") == "online"; }));
  ASSERT_TRUE(WaitFor([&] { return ha.Last("tarnhof/house/availability") == "online"; }));
  const QJsonObject p2 = QJsonDocument::fromJson(ha.Last("homeassistant/switch/house/p2/config")).object();
  ASSERT_EQ(p2.value("command_topic"), "tarnhof/house/P2/set");
  // The number alone, from the controller's "Версия 1.95".
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+(\\.\\d+)*$"))
                  .match(p2.value("device").toObject().value("sw_version").toString())
                  .hasMatch())
      << p2.value("device").toObject().value("sw_version").toString().toStdString();
  // The command file on the server got there first: its pair is kept.
  ASSERT_TRUE(WaitFor([&] { return stderr_.contains("get tmp.txt ok"); })) << stderr_.toStdString();

  // 96 MB on the set topic first: the broker never hands it to the program.
  const qint64 peakBefore = PeakResidentKb(process_.processId());
  ASSERT_GT(peakBefore, 0);
  ASSERT_TRUE(ha.Publish(p2.value("command_topic").toString(), QByteArray(96 << 20, '1')));
  ASSERT_TRUE(ha.Publish(p2.value("command_topic").toString(), "ON"));
  EXPECT_TRUE(WaitFor([&] { return sim.Command(QStringLiteral("get P2")) == QLatin1String("1"); }))
      << stderr_.toStdString();
  EXPECT_TRUE(WaitFor([&] { return state().value("P2") == "ON"; })) << stderr_.toStdString();
  EXPECT_LT(PeakResidentKb(process_.processId()) - peakBefore, 16 * 1024) << peakBefore;
  EXPECT_TRUE(WaitFor([&] {
    const QByteArray file = FileBytes(ftp.Path(QStringLiteral("tmp.txt")));
    return file.contains("P2=\"1\"") && file.contains("P5=\"0\"");
  })) << FileBytes(ftp.Path(QStringLiteral("tmp.txt"))).toStdString();
  EXPECT_TRUE(FileBytes(Path(QStringLiteral("tmp.txt"))).contains("P2=\"1\""));

  // Killed: the broker says what the program can no longer say.
  ha.Clear();
  ::kill(pid_t(process_.processId()), SIGKILL);
  ASSERT_TRUE(process_.waitForFinished(10000));
  EXPECT_TRUE(ha.WaitFor("tarnhof/house/availability", kWaitMs, [](const QByteArray& p) { return p == "offline"; }));
  stderr_ += process_.readAllStandardError();

  // The broker's password is in the configuration file and nowhere else.
  const QByteArray password = options.Password.toUtf8();
  EXPECT_FALSE(stderr_.contains(password));
  QDirIterator it(dir_.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    if (file == Path(QStringLiteral("tarnhof.xml"))) continue;
    EXPECT_FALSE(FileBytes(file).contains(password)) << file.toStdString();
  }
}

TEST_F(MqttHeadless, AnOrderlyEndSaysOfflineAndDiscoveryCanBeOff) {
  TSimProcess sim({QStringLiteral("--no-pace")});
  ASSERT_FALSE(sim.Path().isEmpty());
  ASSERT_TRUE(QFile::link(sim.Path(), Path(QStringLiteral("ports/com5"))));
  TMqttBroker broker;
  ASSERT_TRUE(broker.Error().isEmpty()) << broker.Error().toStdString();
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")),
        (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
                        " <data ports=\"ports\" />\r\n <temperature T1=\"Kitchen\" />\r\n"
                        " <mqtt host=\"%1\" node=\"house\" discovery=\"\" />\r\n</tarnhof>\r\n")
             .arg(broker.Host()))
            .toUtf8()));
  TMqttTestClient ha(broker.Port(), QStringLiteral("#"));
  ASSERT_TRUE(ha.Error().isEmpty());
  Run();
  ASSERT_TRUE(WaitFor([&] { return ha.Last("tarnhof/house/status") == "online"; })) << stderr_.toStdString();
  ASSERT_TRUE(ha.WaitFor("tarnhof/house/state", kWaitMs));
  // discovery="" switches discovery off.
  for (const auto& m : ha.Messages()) EXPECT_FALSE(m.Topic.startsWith("homeassistant/")) << m.Topic.toStdString();
  ha.Clear();
  ::kill(pid_t(process_.processId()), SIGTERM);
  ASSERT_TRUE(process_.waitForFinished(15000));
  EXPECT_EQ(process_.exitCode(), 0);
  EXPECT_TRUE(ha.WaitFor("tarnhof/house/status", kWaitMs, [](const QByteArray& p) { return p == "offline"; }));
  EXPECT_TRUE(ha.WaitFor("tarnhof/house/availability", kWaitMs, [](const QByteArray& p) { return p == "offline"; }));
}

}  // namespace
