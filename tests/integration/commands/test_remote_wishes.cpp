// Wishes from the broker with the program as a user runs it: tarnhof --headless with a
// key, the simulator behind a ports folder link, an FTP server holding the command file
// (fetched every second) and the broker. Three bursts of set messages, each sent
// within a second, as a scene or an automation of Home Assistant sends them: in the
// end the controller and the server's file hold exactly the last wish for each
// program, and further fetches of the server's file switch nothing back.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <map>

#include "core/commands/command_signature.h"
#include "support/file_bytes.h"
#include "support/ftp_server.h"
#include "support/mqtt_broker.h"
#include "support/program_finder.h"
#include "support/sim_process.h"

namespace {

const QString kKey = QStringLiteral("Wq7-k3y_Zr4.s1gn-2026");
constexpr int kPrograms = 8;

QString Tarnhof() { return FindProgram(QStringLiteral("src/app/tarnhof")); }

class RemoteWishes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("ports")));
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("tmp")));
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
    env_.insert(QStringLiteral("HOME"), dir_.path());
    env_.insert(QStringLiteral("TMPDIR"), Path(QStringLiteral("tmp")));
    env_.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env_.remove(QStringLiteral("DISPLAY"));
    env_.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env_.remove(QStringLiteral("QT_QPA_PLATFORM"));
  }
  void TearDown() override {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
  bool WaitFor(const std::function<bool()>& done, int ms) {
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
  QProcessEnvironment env_;
  QProcess process_;
  QByteArray stderr_;
};

TEST_F(RemoteWishes, BurstsOfSetMessagesEndInTheControllerAndInTheServersFile) {
  // P3 and P5 on, as in the scene that switches both off.
  QStringList simArgs{QStringLiteral("--no-pace")};
  for (int p = 1; p <= kPrograms; ++p)
    simArgs << QStringLiteral("--set") << QStringLiteral("P%1=%2").arg(p).arg(p == 3 || p == 5 ? 1 : 0);
  TSimProcess sim(simArgs);
  ASSERT_FALSE(sim.Path().isEmpty());
  ASSERT_TRUE(QFile::link(sim.Path(), Path(QStringLiteral("ports/com5"))));
  TFtpServer ftp;
  ASSERT_TRUE(ftp.Error().isEmpty()) << ftp.Error().toStdString();
  TMqttBroker broker;
  ASSERT_TRUE(broker.Error().isEmpty()) << broker.Error().toStdString();
  QString names;
  for (int p = 1; p <= kPrograms; ++p) names += QStringLiteral(" P%1=\"Program %1\"").arg(p);
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")),
                         QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
                                        " <data ports=\"ports\" />\r\n <program%1 />\r\n"
                                        " <ftp host=\"%2\" user=\"%3\" pw=\"%4\" key=\"%5\" fileinterval=\"10\" "
                                        "commandinterval=\"1\" />\r\n"
                                        " <mqtt host=\"%6\" node=\"house\" control=\"1\" />\r\n</tarnhof>\r\n")
                             .arg(names, ftp.Host(), TFtpServer::kUser, TFtpServer::kPassword, kKey, broker.Host())
                             .toUtf8()));
  TMqttTestClient ha(broker.Port(), QStringLiteral("tarnhof/house/#"));
  ASSERT_TRUE(ha.Error().isEmpty()) << ha.Error().toStdString();
  process_.setProcessEnvironment(env_);
  process_.setWorkingDirectory(dir_.path());
  // The program's clock four times as fast: a key press of the menu walk takes 0.25 s.
  process_.start(Tarnhof(), {QStringLiteral("--headless"), QStringLiteral("--cycle-ms"), QStringLiteral("300"),
                             QStringLiteral("--clock-rate"), QStringLiteral("4")});
  ASSERT_TRUE(process_.waitForStarted(5000));
  process_.closeWriteChannel();
  ASSERT_TRUE(WaitFor([&] { return ha.Last("tarnhof/house/status") == "online" && stderr_.contains("get tmp.txt"); },
                      120000))
      << stderr_.toStdString();

  using TWishes = std::map<int, bool>;  // program -> on
  QList<QList<std::pair<int, bool>>> bursts;
  bursts.append({{3, false}, {5, false}});
  bursts.append({{1, true}, {2, true}, {4, true}, {6, true}, {7, true}, {1, false}, {8, true}, {4, false}});
  QList<std::pair<int, bool>> toggles;
  for (int round = 0; round < 4; ++round)
    for (int p = 1; p <= kPrograms; ++p) toggles.append({p, (p + round) % 2 == 0});
  bursts.append(toggles);

  const QString remote = ftp.Path(QStringLiteral("tmp.txt"));
  TWishes last;
  const auto controllerHolds = [&] {
    for (const auto& [program, on] : last)
      if (sim.Command(QStringLiteral("get P%1").arg(program)) != (on ? QLatin1String("1") : QLatin1String("0")))
        return false;
    return true;
  };
  const auto serverHolds = [&] {
    const TSignedCommand file = ReadSignedCommand(FileBytes(remote), kKey.toUtf8());
    if (file.Fault != TSignatureFault::None) return false;
    for (int p = 1; p <= kCommandPrograms; ++p) {
      const auto wish = last.find(p);
      const TProgramWish expected =
          wish == last.end() ? TProgramWish::None : wish->second ? TProgramWish::On : TProgramWish::Off;
      if (file.Wishes[size_t(p - 1)] != expected) return false;
    }
    return true;
  };
  for (const auto& burst : bursts) {
    SCOPED_TRACE(burst.size());
    QElapsedTimer sent;
    sent.start();
    for (const auto& [program, on] : burst) {
      ASSERT_TRUE(ha.Publish(QStringLiteral("tarnhof/house/P%1/set").arg(program), on ? "ON" : "OFF"));
      last[program] = on;
    }
    ASSERT_LT(sent.elapsed(), 1000);
    ASSERT_TRUE(WaitFor([&] { return controllerHolds() && serverHolds(); }, 180000))
        << FileBytes(remote).toStdString() << stderr_.toStdString();
    // The server's file fetched three times more: nothing is switched back.
    const qsizetype fetched = stderr_.count("get tmp.txt ok");
    ASSERT_TRUE(WaitFor([&] { return stderr_.count("get tmp.txt ok") >= fetched + 3; }, 60000)) << stderr_.toStdString();
    ASSERT_TRUE(WaitFor([&] { return stderr_.count("get tmp.txt ok") >= fetched + 4; }, 60000));
    EXPECT_TRUE(controllerHolds()) << stderr_.toStdString();
    EXPECT_TRUE(serverHolds()) << FileBytes(remote).toStdString();
  }
  // Each file the program wrote counted when it came back: none was refused.
  EXPECT_FALSE(stderr_.contains("command file refused")) << stderr_.toStdString();
  ::kill(pid_t(process_.processId()), SIGTERM);
  ASSERT_TRUE(process_.waitForFinished(15000));
  EXPECT_EQ(process_.exitCode(), 0);
}

}  // namespace
