// The running program without its window: start-up from the configuration, the FTP
// credentials and the settings store, the control cycle's page, manual control, busy
// and closing rules, failures that are reported once, and the command file. The
// tests that need a controller run against the simulator on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QDir>
#include <QRandomGenerator>

#include "core/controller/manual_control.h"
#include "core/controller/raw_data.h"
#include "core/controller/series_colors.h"
#include "core/support/text_files.h"
#include "unit/app/app_rig.h"

namespace {

constexpr TDateTime kSecond = 1.0 / 86400.0;

bool Exists(const QString& name) { return QFile::exists(name); }

bool AnyContains(const QStringList& list, const QString& part) {
  for (const QString& s : list)
    if (s.contains(part)) return true;
  return false;
}

TEST(AppStartup, ConfigurationGivesTheStartingState) {
  TAppRig rig;
  rig.WriteConfig(QStringLiteral(
      " <temperature T1=\"Kitchen\" T5=\"Boiler\" />\r\n"
      " <output O2=\"Pump\" />\r\n"
      " <analog A2=\"Pressure\" A2min=\"-1\" A2max=\"6,5\" A2suffix=\"bar\" />\r\n"
      " <program P3=\"Night\" />\r\n"
      " <ftp file=\"status.htm\" img=\"cam.jpg\" dir=\"www\" fileinterval=\"abc\" plotinterval=\"600.5\""
      " timeout=\"30\" />"));
  WriteBytes(QStringLiteral("tarnhof.log"),
             "<list t=\"2024-05-01_13:00\" T1=\"21.5\" />\r\nno time here\r\n"
             "<list t=\"2024-05-01_14:00\" T1=\"21.7\" />\r\n");
  TMainCore& core = rig.Start();

  EXPECT_EQ(rig.view.caption, QStringLiteral("Haus"));
  EXPECT_EQ(core.ConfigFileName, QStringLiteral("tarnhof.xml"));
  EXPECT_EQ(core.LogFileName, QStringLiteral("tarnhof.log"));
  EXPECT_EQ(core.PageFile, QStringLiteral("status.htm"));
  EXPECT_EQ(core.CommandFile, QStringLiteral("status.txt"));
  EXPECT_EQ(core.PhotoFile, QStringLiteral("cam.jpg"));
  EXPECT_EQ(core.FtpDir, QStringLiteral("www"));
  EXPECT_DOUBLE_EQ(core.FileInterval, 600 * kSecond);
  EXPECT_DOUBLE_EQ(core.PlotInterval, 3600 * kSecond);
  EXPECT_DOUBLE_EQ(core.FtpTimeout, 30 * kSecond);
  EXPECT_DOUBLE_EQ(rig.ftpSettings.Timeout, 30 * kSecond);
  EXPECT_EQ(core.DayPicture, QStringLiteral("day.gif"));
  EXPECT_EQ(core.YearPicture, QStringLiteral("year.gif"));

  const TRawData& d = *core.RawData;
  EXPECT_EQ(d.Temperatures[4]->DisplayName, QStringLiteral("Boiler"));
  EXPECT_EQ(d.Outputs[1]->DisplayName, QStringLiteral("Pump"));
  EXPECT_DOUBLE_EQ(d.Analogs[1]->RangeMin, -1);
  EXPECT_DOUBLE_EQ(d.Analogs[1]->RangeMax, 6.5);
  EXPECT_EQ(d.Analogs[1]->Suffix, QStringLiteral("bar"));
  EXPECT_EQ(d.Programs[2]->DisplayName, QStringLiteral("Night"));
  // Series colours: configured temperatures first, then analog inputs.
  EXPECT_EQ(d.Temperatures[0]->Color, SeriesColorAt(0));
  EXPECT_EQ(d.Temperatures[4]->Color, SeriesColorAt(1));
  EXPECT_EQ(d.Analogs[1]->Color, SeriesColorAt(2));
  EXPECT_EQ(d.Temperatures[1]->Color, -1);
  EXPECT_EQ(d.Analogs[0]->Color, -1);
  EXPECT_EQ(d.Outputs[1]->Color, -1);

  ASSERT_EQ(d.Lines.Count(), 2);
  EXPECT_DOUBLE_EQ(d.Lines[1]->Temp[1], 21.7);
  EXPECT_FALSE(rig.view.keypadEnabled);
  EXPECT_TRUE(rig.view.mainTimer);
  EXPECT_FALSE(core.CycleBusy);
  EXPECT_FALSE(core.Closing);
  EXPECT_TRUE(rig.messages.shown.isEmpty());  // no host, no message
}

TEST(AppStartup, MissingConfigurationStartsWithDefaults) {
  for (const QByteArray& content : {QByteArray(), QByteArray("\x00\xff\x13<<\"", 6), QByteArray("<tarnhof><ftp")}) {
    TAppRig rig;
    if (!content.isNull()) WriteBytes(QStringLiteral("tarnhof.xml"), content);
    TMainCore& core = rig.Start();
    EXPECT_EQ(rig.view.caption, QString());
    EXPECT_EQ(core.PageFile, QStringLiteral("tmp.html"));
    EXPECT_EQ(core.CommandFile, QStringLiteral("tmp.txt"));
    EXPECT_DOUBLE_EQ(core.FileInterval, 600 * kSecond);
    EXPECT_DOUBLE_EQ(core.PlotInterval, 3600 * kSecond);
    EXPECT_TRUE(core.FtpHost.isEmpty());
    EXPECT_EQ(core.RawData->Lines.Count(), 0);
    for (int i = 0; i < core.RawData->Temperatures.Count(); ++i)
      EXPECT_EQ(core.RawData->Temperatures[i]->Color, -1);
  }
}

TEST(AppStartup, CredentialsFromConfigurationStoreOrOperator) {
  const QString secret = QStringLiteral("s3cr\"et pw");
  TMemoryStore store;
  const auto run = [&](const QString& ftp, const QString& pwAnswer, const QString& userAnswer = QString()) {
    auto rig = std::make_unique<TAppRig>();
    rig->WriteConfig(ftp);
    rig->answers[QStringLiteral("pw")] = pwAnswer;
    rig->answers[QStringLiteral("user")] = userAnswer;
    rig->store = store;
    rig->Start();
    store = rig->store;
    return rig;
  };

  // First start with a host: the message shows, user comes from the file, pw is asked
  // for with hidden typing; both are stored encoded.
  auto first = run(QStringLiteral("<ftp host=\"ftp.example.net\" user=\"anna\" />"), secret);
  EXPECT_EQ(first->messages.shown, QStringList{QStringLiteral("Ftp Host changed to ftp.example.net")});
  EXPECT_DOUBLE_EQ(first->messages.lastSeconds, 10);
  EXPECT_EQ(first->asked, QStringList{QStringLiteral("Input pw: hidden")});
  EXPECT_EQ(first->core->FtpUser, QStringLiteral("anna"));
  EXPECT_EQ(first->ftpSettings.User, QStringLiteral("anna"));
  EXPECT_EQ(first->ftpSettings.Password, secret);
  EXPECT_EQ(store.values.value(QStringLiteral("host")), QStringLiteral("ftp.example.net"));
  EXPECT_FALSE(store.values.value(QStringLiteral("pw")).isEmpty());
  EXPECT_FALSE(store.values.value(QStringLiteral("pw")).contains(QStringLiteral("s3cr")));
  EXPECT_FALSE(store.values.value(QStringLiteral("user")).contains(QStringLiteral("anna")));
  first->Tick(10);
  EXPECT_FALSE(AnyContains(first->view.traces, QStringLiteral("s3cr")));
  EXPECT_FALSE(AnyContains(first->messages.shown, QStringLiteral("s3cr")));
  EXPECT_FALSE(first->view.trace.contains(QStringLiteral("s3cr")));

  // Same host, no user in the file: both come from the store, nobody is asked.
  auto second = run(QStringLiteral("<ftp host=\"ftp.example.net\" />"), QString());
  EXPECT_TRUE(second->messages.shown.isEmpty());
  EXPECT_TRUE(second->asked.isEmpty());
  EXPECT_EQ(second->ftpSettings.User, QStringLiteral("anna"));
  EXPECT_EQ(second->ftpSettings.Password, secret);

  // A host that differs only in letter case is a new host: the stored credentials are
  // void, both are asked for; a cancelled answer leaves them empty and unstored.
  auto third = run(QStringLiteral("<ftp host=\"FTP.example.net\" />"), QString(), QStringLiteral("bert"));
  EXPECT_EQ(third->messages.shown, QStringList{QStringLiteral("Ftp Host changed to FTP.example.net")});
  EXPECT_EQ(third->asked, (QStringList{QStringLiteral("Input user: shown"), QStringLiteral("Input pw: hidden")}));
  EXPECT_EQ(third->ftpSettings.User, QStringLiteral("bert"));
  EXPECT_TRUE(third->ftpSettings.Password.isEmpty());
  EXPECT_TRUE(store.values.value(QStringLiteral("pw")).isEmpty());

  // No host: host, user and pw are cleared in the store, no message, nobody asked.
  auto fourth = run(QStringLiteral("<ftp user=\"anna\" />"), secret);
  EXPECT_TRUE(fourth->messages.shown.isEmpty());
  EXPECT_TRUE(fourth->asked.isEmpty());
  EXPECT_TRUE(fourth->ftpSettings.User.isEmpty());
  EXPECT_TRUE(fourth->ftpSettings.Password.isEmpty());
  EXPECT_TRUE(store.values.value(QStringLiteral("host")).isEmpty());
  EXPECT_TRUE(store.values.value(QStringLiteral("user")).isEmpty());
  EXPECT_TRUE(store.values.value(QStringLiteral("pw")).isEmpty());
}

TEST(AppCycle, PageWrittenWhenMissingOrOlderThanFileInterval) {
  TAppRig rig;
  rig.WriteConfig(QStringLiteral("<temperature T1=\"Kitchen\" T5=\"Boiler\" /><ftp fileinterval=\"600\" />"));
  TMainCore& core = rig.Start();
  const QString page = core.PageFile;

  rig.Tick(10);  // missing: written at the first tick
  ASSERT_TRUE(Exists(page));
  const QByteArray bytes = FileBytes(page);
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(bytes.contains("<title>Haus</title>"));
  EXPECT_TRUE(bytes.contains("content=\"600\""));
  // The configured channels are listed bold in their series colours.
  EXPECT_TRUE(bytes.contains(("color:" + ColorToHtml(SeriesColorAt(1)) + ";font-weight:bold;").toUtf8()))
      << bytes.toStdString();
  EXPECT_TRUE(bytes.contains("Boiler"));
  EXPECT_TRUE(core.FtpTimerEnabled);
  EXPECT_TRUE(rig.view.ftpTimer);

  const struct {
    double ageSeconds;
    bool rewritten;
  } cases[] = {{599, false}, {601, true}, {10, false}, {100000, true}};
  for (const auto& c : cases) {
    rig.testClock.AdvanceMs(10000);
    const TDateTime marker = rig.testClock.Now() - c.ageSeconds * kSecond;
    ASSERT_TRUE(SetStamp(page, marker));
    core.tmMainTimer();
    const bool changed = std::abs(FileStampOf(page) - marker) > 0.01 * kSecond;
    EXPECT_EQ(changed, c.rewritten) << c.ageSeconds;
  }
  EXPECT_FALSE(core.CycleBusy);
}

TEST(AppCycle, ManualControlHoldsTheCycleAMinute) {
  TAppRig rig;
  rig.WriteConfig(QString());
  TMainCore& core = rig.Start();
  core.Manual().ManualControlStart = rig.testClock.Now();

  rig.Tick(10);
  EXPECT_TRUE(rig.view.keypadEnabled);
  EXPECT_TRUE(rig.view.startControlChecked);
  EXPECT_FALSE(rig.view.startControlEnabled);
  rig.Tick(49);  // 59 s after the manual action
  EXPECT_FALSE(Exists(core.PageFile));
  EXPECT_EQ(rig.view.CycleMarks(), 0);
  EXPECT_FALSE(core.FtpTimerEnabled);
  EXPECT_EQ(rig.view.dataShown, 0);

  rig.Tick(2);  // 61 s: automatic again
  EXPECT_FALSE(rig.view.keypadEnabled);
  EXPECT_FALSE(rig.view.startControlChecked);
  EXPECT_TRUE(rig.view.startControlEnabled);
  EXPECT_TRUE(Exists(core.PageFile));
  EXPECT_EQ(rig.view.CycleMarks(), 1);
  EXPECT_TRUE(core.FtpTimerEnabled);
}

TEST(AppCycle, BusyMarkAndClosingStopTheCycle) {
  TAppRig rig;
  rig.WriteConfig(QString());
  TMainCore& core = rig.Start();

  // An FTP tick (or an outer cycle) holds the mark: the tick does only its first steps.
  core.CycleBusy = true;
  rig.Tick(10);
  EXPECT_EQ(rig.view.CycleMarks(), 0);
  EXPECT_FALSE(Exists(core.PageFile));
  EXPECT_TRUE(core.CycleBusy);  // not ours to clear
  core.CycleBusy = false;

  // After the close request a cycle marks itself and skips the rest.
  EXPECT_TRUE(core.FormCloseQuery());
  rig.Tick(10);
  EXPECT_EQ(rig.view.CycleMarks(), 1);
  EXPECT_FALSE(Exists(core.PageFile));
  EXPECT_EQ(rig.view.dataShown, 0);
  EXPECT_FALSE(core.CycleBusy);

  core.FormDestroy();
  core.FormDestroy();  // once only
  rig.Tick(10);        // a late tick after the end does nothing
  EXPECT_EQ(rig.view.CycleMarks(), 1);
}

TEST(AppCycle, UnwritablePageReportedOnceAndCycleGoesOn) {
  TAppRig rig;
  rig.WriteConfig(QStringLiteral("<ftp file=\"web/tmp.html\" fileinterval=\"60\" />"));
  TMainCore& core = rig.Start();
  for (int i = 0; i < 4; ++i) {
    rig.Tick(61);
    EXPECT_FALSE(core.CycleBusy);
  }
  EXPECT_EQ(rig.view.CycleMarks(), 4);
  const QStringList texts = rig.view.Texts();
  ASSERT_EQ(texts.size(), 1) << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(texts[0].startsWith(QStringLiteral("cannot write the status page web/tmp.html")));
  EXPECT_TRUE(core.FtpTimerEnabled);

  ASSERT_TRUE(QDir().mkdir(QStringLiteral("web")));
  rig.Tick(61);
  EXPECT_TRUE(FileBytes(QStringLiteral("web/tmp.html")).startsWith("\xEF\xBB\xBF"));
  EXPECT_EQ(rig.view.Texts().size(), 2);
  EXPECT_TRUE(rig.view.Texts().last().contains(QStringLiteral("written again")));
}

TEST(AppCycle, CommandFilesOfAnyContentLeaveTheCycleWhole) {
  TAppRig rig;
  rig.WriteConfig(QString());
  TMainCore& core = rig.Start();
  QRandomGenerator random(8036);
  for (int i = 0; i < 40; ++i) {
    QByteArray junk(int(random.bounded(1, 400)), '\0');
    for (char& c : junk) c = char(random.bounded(256));
    if (i % 3 == 0) junk += "P3=\"1\" p4=\"0\" ";
    WriteBytes(core.CommandFile, junk);
    rig.Tick(10);
    EXPECT_FALSE(core.CycleBusy);
  }
  // A file far too large for a command file is not read, and said so once.
  WriteBytes(core.CommandFile, QByteArray(3 << 20, 'P'));
  rig.Tick(10);
  rig.Tick(10);
  EXPECT_EQ(rig.view.Texts().count(QStringLiteral("command file tmp.txt too large, not applied")), 1);
  EXPECT_FALSE(core.CycleBusy);
}

}  // namespace
