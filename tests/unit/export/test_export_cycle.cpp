// The export files in the running program: against the simulator, written in the
// control cycle and current after each poll; with a real FTP server, status.json
// published with the page.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include "core/controller/raw_data.h"
#include "platform/ftp/curl_ftp_link.h"
#include "support/ftp_server.h"
#include "support/qt_printers.h"
#include "support/sim_process.h"
#include "unit/app/app_rig.h"
#include "unit/export/exposition_reader.h"

namespace {

QJsonObject ReadStatus(const QString& file = QStringLiteral("status.json")) {
  return QJsonDocument::fromJson(FileBytes(file)).object();
}

QJsonObject Entry(const QJsonObject& status, const char* kind, int index) {
  return status.value(QLatin1String(kind)).toArray().at(index).toObject();
}

// The program over a ports folder link com5 -> simulator, with a clock that runs with
// real time and jumps between ticks.
class ExportCycleSim : public ::testing::Test {
 protected:
  void Start(const QStringList& simArgs, const QString& sections, const QString& data) {
    sim_ = std::make_unique<TSimProcess>(QStringList{QStringLiteral("--no-pace")} + simArgs);
    ASSERT_FALSE(sim_->Path().isEmpty());
    ASSERT_TRUE(QFile::link(sim_->Path(), QStringLiteral("ports/com5")));
    rig_.WriteConfig(sections, data);
    rig_.Start();
  }
  void Tick(double seconds) {
    clock_.JumpSeconds(seconds);
    rig_.core->tmMainTimer();
    rig_.core->Exports->Flush();
  }
  TMainCore& Core() { return *rig_.core; }

  TRunningClock clock_;
  TAppRig rig_{&clock_, nullptr};
  std::unique_ptr<TSimProcess> sim_;
};

TEST_F(ExportCycleSim, BothFilesAppearAndFollowEachPoll) {
  ASSERT_TRUE(QDir().mkpath(QStringLiteral("textfile")));
  Start({QStringLiteral("--set"), QStringLiteral("T1=20.0"), QStringLiteral("--set"), QStringLiteral("O3=1"),
         QStringLiteral("--set"), QStringLiteral("P2=1"), QStringLiteral("--set"), QStringLiteral("S1=Mo 13:05"),
         QStringLiteral("--set"), QString::fromUtf8("VERSION=Версия 1.95")},
        QStringLiteral("<temperature T1=\"Kitchen\" T2=\"Cellar\" /><output O3=\"Pump\" /><program P2=\"Night\" />"
                       "<analog A1=\"Pressure\" A1min=\"0\" A1max=\"6\" A1suffix=\"bar\" />"
                       "<ftp fileinterval=\"600\" />"),
        QStringLiteral("metricsfile=\"textfile/tarnhof.prom\" "));
  ASSERT_EQ(Core().Exports->MetricsFile(), QStringLiteral("textfile/tarnhof.prom"));
  // A setting the configuration's check knows: nothing said of it.
  EXPECT_TRUE(rig_.view.Texts().filter(QStringLiteral("metricsfile")).isEmpty()) << rig_.view.Texts().join('/').toStdString();
  const QString metrics = QStringLiteral("textfile/tarnhof.prom");
  Tick(0);
  ASSERT_GT(Core().RawData->LastDataTime, 0);
  QJsonObject status = ReadStatus();
  EXPECT_EQ(status.value(QStringLiteral("title")).toString(), QStringLiteral("Haus"));
  EXPECT_EQ(status.value(QStringLiteral("controller")).toObject().value(QStringLiteral("answers")), QJsonValue(true));
  EXPECT_EQ(Entry(status, "temperatures", 0).value(QStringLiteral("value")).toDouble(), 20.0);
  EXPECT_EQ(Entry(status, "outputs", 0).value(QStringLiteral("value")), QJsonValue(true));
  EXPECT_EQ(Entry(status, "programs", 0).value(QStringLiteral("value")), QJsonValue(true));
  EXPECT_TRUE(Entry(status, "analog", 0).value(QStringLiteral("value")).isDouble());
  // The line as the display shows it, 16 characters.
  EXPECT_EQ(status.value(QStringLiteral("display")).toArray().at(0).toString(), QStringLiteral("Mo 13:05        "));
  EXPECT_EQ(status.value(QStringLiteral("lastPollTimestamp")),
            QJsonValue(ToQDateTime(Core().RawData->LastDataTime).toSecsSinceEpoch()));
  // The controller's "Версия 1.95" as its number alone, here and in the build's labels.
  EXPECT_EQ(status.value(QStringLiteral("controller")).toObject().value(QStringLiteral("firmware")),
            QStringLiteral("1.95"));
  TExposition e = ReadExposition(FileBytes(metrics));
  ASSERT_TRUE(e.Error.isEmpty()) << e.Error.toStdString();
  EXPECT_EQ(e.Value(QStringLiteral("tarnhof_up")), 1);
  EXPECT_EQ(e.Value(QStringLiteral("tarnhof_poll_failures_total")), 0);
  EXPECT_EQ(e.Value(QStringLiteral("tarnhof_build_info"),
                    {{QStringLiteral("version"), ProgramVersion()}, {QStringLiteral("firmware"), QStringLiteral("1.95")}}),
            1);
  EXPECT_EQ(e.Value(QStringLiteral("tarnhof_temperature_celsius"),
                    {{QStringLiteral("channel"), QStringLiteral("T1")}, {QStringLiteral("name"), QStringLiteral("Kitchen")}}),
            20.0);

  // A new reading: the metrics follow at the next poll, status.json with the next page.
  sim_->Command(QStringLiteral("set T1=22.5"));
  Tick(10);
  e = ReadExposition(FileBytes(metrics));
  EXPECT_EQ(e.Value(QStringLiteral("tarnhof_temperature_celsius"),
                    {{QStringLiteral("channel"), QStringLiteral("T1")}, {QStringLiteral("name"), QStringLiteral("Kitchen")}}),
            22.5);
  EXPECT_DOUBLE_EQ(e.Value(QStringLiteral("tarnhof_last_poll_timestamp_seconds")),
                   double(ToQDateTime(Core().RawData->LastDataTime).toMSecsSinceEpoch()) / 1000.0);
  Tick(600);
  status = ReadStatus();
  EXPECT_EQ(Entry(status, "temperatures", 0).value(QStringLiteral("value")).toDouble(), 22.5);

  // The controller falls silent: up 0 at once, and status.json says so with the page.
  const TDateTime lastPoll = Core().RawData->LastDataTime;
  sim_->Command(QStringLiteral("fault silent"));
  Tick(10);
  e = ReadExposition(FileBytes(metrics));
  ASSERT_TRUE(e.Error.isEmpty()) << e.Error.toStdString();
  EXPECT_EQ(e.Value(QStringLiteral("tarnhof_up")), 0);
  EXPECT_EQ(e.Count(QStringLiteral("tarnhof_temperature_celsius")), 0);
  // Each poll that is not complete counts once.
  EXPECT_EQ(e.Value(QStringLiteral("tarnhof_poll_failures_total")), 1);
  Tick(10);
  EXPECT_EQ(ReadExposition(FileBytes(metrics)).Value(QStringLiteral("tarnhof_poll_failures_total")), 2);
  Tick(600);
  status = ReadStatus();
  EXPECT_EQ(status.value(QStringLiteral("controller")).toObject().value(QStringLiteral("answers")), QJsonValue(false));
  EXPECT_EQ(status.value(QStringLiteral("lastPollTimestamp")), QJsonValue(ToQDateTime(lastPoll).toSecsSinceEpoch()));
  // Only the two files and the program's own: no leftovers of the replacements.
  EXPECT_EQ(QDir(QStringLiteral("textfile")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("tarnhof.prom")});
  EXPECT_TRUE(QDir().entryList(QStringList{QStringLiteral("status.json.*")}, QDir::Files | QDir::Hidden).isEmpty());
}

// status.json and the phone page go up with the page, under their own names only (no
// hourly archive copy), and again each time the page is written.
TEST(ExportPublishing, StatusJsonPublishedWithThePageWithoutArchiveCopies) {
  TFtpServer server;
  ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
  ASSERT_TRUE(QDir().mkpath(server.Path(QStringLiteral("www"))));
  TRunningClock clock;
  TAppRig rig(&clock, nullptr);
  rig.makeFtp = [](TFtpSettings settings, IFtpLink::ResultHandler handler) {
    settings.PauseMs = 20;
    return MakeCurlFtpLink(settings, std::move(handler));
  };
  rig.WriteConfig(QStringLiteral("<temperature T1=\"Kitchen\" /><ftp host=\"%1\" dir=\"www\" user=\"%2\" pw=\"%3\" />")
                      .arg(server.Host(), TFtpServer::kUser, TFtpServer::kPassword));
  TMainCore& core = rig.Start();
  const auto tickUntil = [&](const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 30000) {
      core.tmFtpTimer();
      QThread::msleep(10);
    }
    return done();
  };
  const auto puts = [&] { return int(rig.view.Texts().count(QStringLiteral("put status.json ok"))); };
  core.tmMainTimer();
  core.Exports->Flush();
  ASSERT_TRUE(QFile::exists(QStringLiteral("status.json")));
  ASSERT_TRUE(tickUntil([&] { return puts() == 1; })) << rig.view.Texts().join('/').toStdString();
  EXPECT_EQ(rig.view.Texts().count(QStringLiteral("put tmp.html ok")), 1);
  EXPECT_EQ(FileBytes(server.Path(QStringLiteral("www/status.json"))), FileBytes(QStringLiteral("status.json")));
  EXPECT_FALSE(ReadStatus(server.Path(QStringLiteral("www/status.json"))).isEmpty());

  // The next page: both again, still no copies beside them.
  const QByteArray first = FileBytes(QStringLiteral("status.json"));
  clock.JumpSeconds(610);
  core.tmMainTimer();
  core.Exports->Flush();
  ASSERT_NE(FileBytes(QStringLiteral("status.json")), first);
  ASSERT_TRUE(tickUntil([&] { return puts() == 2; })) << rig.view.Texts().join('/').toStdString();
  EXPECT_EQ(FileBytes(server.Path(QStringLiteral("www/status.json"))), FileBytes(QStringLiteral("status.json")));
  ASSERT_TRUE(tickUntil([&] { return rig.view.Texts().count(QStringLiteral("put phone.html ok")) == 2; }))
      << rig.view.Texts().join('/').toStdString();
  EXPECT_EQ(FileBytes(server.Path(QStringLiteral("www/phone.html"))), FileBytes(QStringLiteral("phone.html")));
  QStringList onServer = QDir(server.Path(QStringLiteral("www"))).entryList(QDir::Files, QDir::Name);
  onServer.removeAll(QStringLiteral("tmp.txt"));
  EXPECT_EQ(onServer, (QStringList{QStringLiteral("phone.html"), QStringLiteral("status.json"), QStringLiteral("tmp.html")}));
}

}  // namespace
