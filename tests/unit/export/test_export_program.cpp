// The metrics file of tarnhof --headless as a user runs it: the simulator behind a
// ports folder link, an FTP server, a broker, a webhook nobody answers. Each counter
// follows the part it counts, the broker's gauge follows the broker, the build names
// the program's own version, and the last upload's time outlives a restart.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

#include "support/file_bytes.h"
#include "support/ftp_server.h"
#include "support/headless_program.h"
#include "support/loopback.h"
#include "support/mqtt_broker.h"
#include "support/sim_process.h"
#include "unit/export/exposition_reader.h"

namespace {

constexpr int kWaitMs = 60000;

class ExportProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    for (const char* folder : {"ports", "node"}) ASSERT_TRUE(QDir(dir_.path()).mkdir(QLatin1String(folder)));
  }
  QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
  // tarnhof.xml: the metrics file in node/, T1 named, then `sections`.
  void Configure(const QString& sections) {
    ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")),
                           (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
                                           " <data ports=\"ports\" metricsfile=\"node/tarnhof.prom\" />\r\n"
                                           " <temperature T1=\"Kitchen\" />\r\n") +
                            sections + QStringLiteral("\r\n</tarnhof>\r\n"))
                               .toUtf8()));
  }
  void Run() {
    program_ = std::make_unique<THeadlessProgram>();
    ASSERT_TRUE(program_->Start(dir_.path(), {QStringLiteral("--cycle-ms"), QStringLiteral("300")}))
        << THeadlessProgram::Binary().toStdString();
  }
  // Waits (bounded) until the metrics file, read whole, satisfies `done`.
  bool WaitForMetrics(const std::function<bool(const TExposition&)>& done, int ms = kWaitMs) {
    QElapsedTimer t;
    t.start();
    while (true) {
      last_ = ReadExposition(FileBytes(Path(QStringLiteral("node/tarnhof.prom"))));
      if (last_.Error.isEmpty() && !last_.Samples.isEmpty() && done(last_)) return true;
      if (t.elapsed() > ms || !program_->Running()) return false;
      program_->Wait(100);
    }
  }
  std::string Said() const {
    return (FileBytes(Path(QStringLiteral("node/tarnhof.prom"))) + "\n---\n" + program_->Said()).toStdString();
  }

  QTemporaryDir dir_;
  std::unique_ptr<THeadlessProgram> program_;
  TExposition last_;
};

// The version `tarnhof --version` prints ("tarnhof 0.1" -> "0.1").
QString PrintedVersion() {
  QProcess p;
  p.start(THeadlessProgram::Binary(), {QStringLiteral("--version")});
  if (!p.waitForFinished(20000)) return QString();
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed().section(QLatin1Char(' '), -1);
}

TEST_F(ExportProgram, BrokerGaugeFollowsTheBrokerAndTheBuildNamesBothVersions) {
  TSimProcess sim({QStringLiteral("--no-pace"), QStringLiteral("--set"), QString::fromUtf8("VERSION=Версия 1.95")});
  ASSERT_FALSE(sim.Path().isEmpty());
  ASSERT_TRUE(QFile::link(sim.Path(), Path(QStringLiteral("ports/com5"))));
  TMqttBroker broker;
  ASSERT_TRUE(broker.Error().isEmpty()) << broker.Error().toStdString();
  Configure(QStringLiteral(" <mqtt host=\"%1\" node=\"house\" />").arg(broker.Host()));
  const QString version = PrintedVersion();
  ASSERT_FALSE(version.isEmpty());
  Run();
  const QMap<QString, QString> build{{QStringLiteral("version"), version}, {QStringLiteral("firmware"), QStringLiteral("1.95")}};
  ASSERT_TRUE(WaitForMetrics([&](const TExposition& e) {
    return e.Value(QStringLiteral("tarnhof_mqtt_connected")) == 1 && e.Value(QStringLiteral("tarnhof_build_info"), build) == 1;
  })) << Said();
  EXPECT_TRUE(NamingFaults(last_).isEmpty()) << NamingFaults(last_).join('\n').toStdString();
  broker.Stop();
  EXPECT_TRUE(WaitForMetrics([](const TExposition& e) { return e.Value(QStringLiteral("tarnhof_mqtt_connected")) == 0; }))
      << Said();
  EXPECT_EQ(program_->Terminate(), 0);
}

// A run that uploads, is refused a command file and cannot deliver an alert; then a
// run whose server is gone: the last upload's time is still there, and the failed
// uploads count.
TEST_F(ExportProgram, CountersFollowTheirSourcesAndTheUploadTimeOutlivesARestart) {
  TSimProcess sim({QStringLiteral("--no-pace"), QStringLiteral("--set"), QStringLiteral("T1=21.5")});
  ASSERT_FALSE(sim.Path().isEmpty());
  ASSERT_TRUE(QFile::link(sim.Path(), Path(QStringLiteral("ports/com5"))));
  TFtpServer ftp;
  ASSERT_TRUE(ftp.Error().isEmpty()) << ftp.Error().toStdString();
  // Unsigned, with a key set: refused.
  ASSERT_TRUE(WriteBytes(ftp.Path(QStringLiteral("tmp.txt")), "P5=\"0\"\r\n"));
  const int nobody = FreeLoopbackPort();
  ASSERT_GT(nobody, 0);
  const QString rest = QStringLiteral(
                           " <alerts T1above=\"10\" />\r\n <webhook url=\"http://127.0.0.1:%1/hook\" />")
                           .arg(nobody);
  const QString ftpSection =
      QStringLiteral(" <ftp host=\"%1\" user=\"%2\" pw=\"%3\" key=\"Wq7-k3y_Zr4.s1gn-2026\" commandinterval=\"5\" />\r\n");
  Configure(ftpSection.arg(ftp.Host(), TFtpServer::kUser, TFtpServer::kPassword) + rest);
  Run();
  const QMap<QString, QString> rule{{QStringLiteral("rule"), QStringLiteral("T1above")}};
  ASSERT_TRUE(WaitForMetrics([&](const TExposition& e) {
    return e.Count(QStringLiteral("tarnhof_last_upload_timestamp_seconds")) == 1 &&
           e.Value(QStringLiteral("tarnhof_command_files_refused_total")) >= 1 &&
           e.Value(QStringLiteral("tarnhof_delivery_failures_total")) >= 1 && e.Value(QStringLiteral("tarnhof_alert"), rule) == 1;
  })) << Said();
  EXPECT_EQ(last_.Value(QStringLiteral("tarnhof_upload_failures_total")), 0);
  EXPECT_EQ(last_.Value(QStringLiteral("tarnhof_poll_failures_total")), 0);
  EXPECT_EQ(last_.Value(QStringLiteral("tarnhof_alert"), {{QStringLiteral("rule"), QStringLiteral("controller")}}), 0);
  // The same file again is not refused again: it counts once.
  const double refused = last_.Value(QStringLiteral("tarnhof_command_files_refused_total"));
  EXPECT_TRUE(program_->Said().contains("command file refused")) << Said();
  ASSERT_EQ(program_->Terminate(), 0) << Said();
  const TExposition ended = ReadExposition(FileBytes(Path(QStringLiteral("node/tarnhof.prom"))));
  EXPECT_EQ(ended.Value(QStringLiteral("tarnhof_command_files_refused_total")), refused);
  const double uploaded = ended.Value(QStringLiteral("tarnhof_last_upload_timestamp_seconds"));
  ASSERT_FALSE(std::isnan(uploaded));

  // The server gone (nothing listens on its new address): the upload time is still the
  // earlier run's, and the failed uploads count.
  Configure(ftpSection.arg(QStringLiteral("127.0.0.1:%1").arg(nobody), TFtpServer::kUser, TFtpServer::kPassword) + rest);
  Run();
  ASSERT_TRUE(WaitForMetrics([&](const TExposition& e) {
    return e.Value(QStringLiteral("tarnhof_upload_failures_total")) >= 1;
  })) << Said();
  EXPECT_EQ(last_.Value(QStringLiteral("tarnhof_last_upload_timestamp_seconds")), uploaded) << Said();
  EXPECT_EQ(program_->Terminate(), 0) << Said();
}

}  // namespace
