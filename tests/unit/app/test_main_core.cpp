// The running program without its window: start-up from the configuration, the FTP
// credentials and the settings store, the control cycle's page, manual control, busy
// and closing rules, failures that are reported once, and the command file. The
// tests that need a controller run against the simulator on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QTimer>

#include "core/support/file_writes.h"

#include <QDir>
#include <QRandomGenerator>

#include "core/controller/manual_control.h"
#include "core/controller/raw_data.h"
#include "core/controller/series_colors.h"
#include "core/support/text_files.h"
#include "support/sim_process.h"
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
  // Two lines of the last hours (the history holds the last year and some).
  const auto stamp = [&rig](int hoursAgo) {
    const TDateTime t = rig.testClock.Now() - hoursAgo / 24.0;
    return (DateToText(t) + QLatin1Char('_') + TimeToText(t)).toLatin1();
  };
  WriteBytes(QStringLiteral("tarnhof.log"),
             "<list t=\"" + stamp(2) + "\" T1=\"21.5\" />\r\nno time here\r\n"
             "<list t=\"" + stamp(1) + "\" T1=\"21.7\" />\r\n");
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
  EXPECT_DOUBLE_EQ(d.Lines.Line(1).Temp[1], 21.7);
  EXPECT_FALSE(rig.view.keypadEnabled);
  EXPECT_TRUE(rig.view.mainTimer);
  EXPECT_FALSE(core.CycleBusy);
  EXPECT_FALSE(core.Closing);
  // No host, so no host message; only the two unreadable intervals are said.
  EXPECT_EQ(rig.messages.Shown(),
            QStringList{QStringLiteral("tarnhof.xml:8: fileinterval=\"abc\": not a whole number of seconds; 600 used\r\n"
                                       "tarnhof.xml:8: plotinterval=\"600.5\": not a whole number of seconds; 3600 used")});
}

// Start-up's steps that later modules join (the chart, the credentials, the FTP
// worker, the keypad) come in their order, between the timer's stop and its start.
TEST(AppStartup, StepsRunInTheirOrder) {
  TRecordingChart chart;
  TAppRig rig;
  chart.events = &rig.view.events;
  rig.chart = &chart;
  rig.WriteConfig(QStringLiteral("<temperature T1=\"Kitchen\" /><ftp host=\"ftp.example.net\" />"));
  WriteBytes(QStringLiteral("tarnhof.log"), "<list t=\"2024-05-01_13:00\" T1=\"21.5\" />\r\n");
  TMainCore& core = rig.Start();
  EXPECT_EQ(rig.view.events,
            (QStringList{QStringLiteral("main timer off"), QStringLiteral("caption"), QStringLiteral("chart 600x450"),
                         QStringLiteral("ask user"), QStringLiteral("ask pw"), QStringLiteral("ftp"),
                         QStringLiteral("keypad off"), QStringLiteral("main timer on")}));
  // The folder's first host is no change: nothing shows; the history is loaded before
  // the timer starts.
  EXPECT_TRUE(rig.messages.Shown().isEmpty()) << rig.messages.Shown().join(u'|').toStdString();
  EXPECT_EQ(core.RawData->Lines.Count(), 1);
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

  // First start with a host: no "host changed" (none was there before), user comes
  // from the file, pw is asked for with hidden typing; both are stored encoded.
  auto first = run(QStringLiteral("<ftp host=\"ftp.example.net\" user=\"anna\" />"), secret);
  EXPECT_TRUE(first->messages.Shown().isEmpty()) << first->messages.Shown().join(u'|').toStdString();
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
  EXPECT_FALSE(AnyContains(first->messages.Shown(), QStringLiteral("s3cr")));
  EXPECT_FALSE(first->view.trace.contains(QStringLiteral("s3cr")));

  // Same host, no user in the file: both come from the store, nobody is asked.
  auto second = run(QStringLiteral("<ftp host=\"ftp.example.net\" />"), QString());
  EXPECT_TRUE(second->messages.Shown().isEmpty());
  EXPECT_TRUE(second->asked.isEmpty());
  EXPECT_EQ(second->ftpSettings.User, QStringLiteral("anna"));
  EXPECT_EQ(second->ftpSettings.Password, secret);

  // A host that differs only in letter case is a new host: the stored credentials are
  // void, both are asked for; a cancelled answer leaves them empty and unstored.
  auto third = run(QStringLiteral("<ftp host=\"FTP.example.net\" />"), QString(), QStringLiteral("bert"));
  EXPECT_EQ(third->messages.Shown(),
            QStringList{QStringLiteral("FTP host changed from ftp.example.net to FTP.example.net: the credentials "
                                       "stored for ftp.example.net are void")});
  EXPECT_DOUBLE_EQ(third->messages.LastSeconds(), 10);
  EXPECT_EQ(third->asked, (QStringList{QStringLiteral("Input user: shown"), QStringLiteral("Input pw: hidden")}));
  EXPECT_EQ(third->ftpSettings.User, QStringLiteral("bert"));
  EXPECT_TRUE(third->ftpSettings.Password.isEmpty());
  EXPECT_TRUE(store.values.value(QStringLiteral("pw")).isEmpty());

  // No host: host, user and pw are cleared in the store, no message, nobody asked.
  auto fourth = run(QStringLiteral("<ftp user=\"anna\" />"), secret);
  EXPECT_TRUE(fourth->messages.Shown().isEmpty());
  EXPECT_TRUE(fourth->asked.isEmpty());
  EXPECT_TRUE(fourth->ftpSettings.User.isEmpty());
  EXPECT_TRUE(fourth->ftpSettings.Password.isEmpty());
  EXPECT_TRUE(store.values.value(QStringLiteral("host")).isEmpty());
  EXPECT_TRUE(store.values.value(QStringLiteral("user")).isEmpty());
  EXPECT_TRUE(store.values.value(QStringLiteral("pw")).isEmpty());
}

// The mail login's credentials are obtained as the FTP ones, under names of their
// own: asked once (the password hidden), kept encoded, asked again for another mail
// server, never asked without a user in the mail section.
TEST(AppStartup, MailCredentialsAreKeptApartFromTheFtpOnes) {
  TMemoryStore store;
  const QString secret = QStringLiteral("Mq9-mail-secret");
  const auto run = [&](const QString& mailHost, const QString& mailUser) {
    auto rig = std::make_unique<TAppRig>();
    rig->WriteConfig(QStringLiteral("<ftp host=\"ftp.example.net\" user=\"anna\" />"
                                    "<mail host=\"%1\" from=\"h@example.org\" to=\"me@example.org\" %2 />")
                         .arg(mailHost, mailUser));
    rig->answers[QStringLiteral("pw")] = QStringLiteral("ftp-pw");
    rig->answers[QStringLiteral("mailpw")] = secret;
    rig->store = store;
    auto mail = std::make_shared<TMailSettings>();
    rig->makeAlertDeliveries = [mail](const TMailSettings& m, const TWebhookSettings&) {
      *mail = m;
      return std::vector<std::unique_ptr<IAlertDelivery>>();
    };
    rig->Start();
    store = rig->store;
    return std::make_pair(std::move(rig), mail);
  };
  auto [first, firstMail] = run(QStringLiteral("smtp.example.org"), QStringLiteral("user=\"house\""));
  EXPECT_EQ(first->asked, (QStringList{QStringLiteral("Input pw: hidden"), QStringLiteral("Input mail pw: hidden")}));
  EXPECT_EQ(firstMail->User, QStringLiteral("house"));
  EXPECT_EQ(firstMail->Password, secret);
  EXPECT_EQ(first->ftpSettings.Password, QStringLiteral("ftp-pw"));
  EXPECT_FALSE(store.values.value(QStringLiteral("mailpw")).isEmpty());
  EXPECT_FALSE(store.values.value(QStringLiteral("mailpw")).contains(QStringLiteral("Mq9")));
  EXPECT_NE(store.values.value(QStringLiteral("mailpw")), store.values.value(QStringLiteral("pw")));

  auto [second, secondMail] = run(QStringLiteral("smtp.example.org"), QStringLiteral("user=\"house\""));
  EXPECT_TRUE(second->asked.isEmpty());
  EXPECT_EQ(secondMail->Password, secret);

  auto [third, thirdMail] = run(QStringLiteral("mail.example.com"), QStringLiteral("user=\"house\""));
  EXPECT_EQ(third->asked, QStringList{QStringLiteral("Input mail pw: hidden")});
  EXPECT_EQ(store.values.value(QStringLiteral("mailhost")), QStringLiteral("mail.example.com"));

  auto [fourth, fourthMail] = run(QStringLiteral("mail.example.com"), QString());
  EXPECT_TRUE(fourth->asked.isEmpty());
  EXPECT_TRUE(fourthMail->User.isEmpty());
  EXPECT_TRUE(fourthMail->Password.isEmpty());
  EXPECT_FALSE(AnyContains(fourth->view.traces, QStringLiteral("Mq9")));
}

// The built-in controller rule on a house without a controller: raised after its 10
// minutes, and the page written in that very cycle (its file interval not over) with
// the banner and the readings marked as not current. A publishing limit under two
// file intervals is raised to two and said; a successful upload counts for the rule.
TEST(AppCycle, ASilentControllerRaisesItsAlertAndThePageSaysSoAtOnce) {
  TAppRig rig;
  rig.WriteConfig(QStringLiteral("<ftp host=\"ftp.example.net\" user=\"a\" pw=\"b\" fileinterval=\"3600\" />"
                                 "<alerts publishing=\"30\" T1below=\"x\" />"));
  TMainCore& core = rig.Start();
  EXPECT_TRUE(rig.view.Texts().contains(
      QStringLiteral("alert rule publishing: 30 min is shorter than two file intervals (3600 s each); 120 min used")))
      << rig.view.Texts().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(rig.messages.TimedTexts().join(QLatin1Char('\n')).contains(QStringLiteral("alert rule T1below=\"x\" refused")));
  rig.Tick(10);
  const TDateTime firstPage = TMainCore::FileStamp(core.PageFile);
  ASSERT_GT(firstPage, 0);
  EXPECT_FALSE(FileBytes(core.PageFile).contains("id=\"alerts\""));
  rig.ftp->Deliver(QStringLiteral("put"), core.PageFile, QString(), QStringLiteral("ok"));
  EXPECT_GT(core.LastUpload, 0);
  for (int i = 0; i < 60 && !core.Alerts->AnyRaised(); ++i) rig.Tick(20);
  ASSERT_TRUE(core.Alerts->ControllerSilent());
  EXPECT_EQ(rig.view.Texts().filter(QStringLiteral("alert raised: controller not answering")).size(), 1);
  const QString page = QString::fromUtf8(FileBytes(core.PageFile));
  EXPECT_TRUE(page.contains(QStringLiteral("no reply from the controller since "))) << page.toStdString();
  EXPECT_TRUE(page.contains(QStringLiteral("no reply yet")));
  EXPECT_FALSE(page.contains(QStringLiteral("controller not answering since")));
  // Not the publishing rule: an upload came within its limit.
  EXPECT_EQ(rig.view.Texts().filter(QStringLiteral("alert raised: publishing")).size(), 0);
}

// The phone page speaks the language setting's language, in a run without a window too.
TEST(AppCycle, PhonePageSpeaksTheLanguageSetting) {
  TAppRig rig;
  rig.WriteConfig(QStringLiteral("<temperature T1=\"Кухня\" /><ftp fileinterval=\"600\" />"),
                  QStringLiteral("language=\"ru\" "));
  TMainCore& core = rig.Start();
  rig.Tick(10);
  ASSERT_FALSE(core.PhoneFile.isEmpty());
  const QString phone = QString::fromUtf8(FileBytes(core.PhoneFile));
  EXPECT_TRUE(phone.contains(QStringLiteral("<html lang=\"ru\">"))) << phone.left(400).toStdString();
  EXPECT_TRUE(phone.contains(QStringLiteral("Показания")));
}

// The phone page goes beside the status page, each time that one is written, as UTF-8
// with its mark; a name that is no file of its own beside the page is said, not used.
TEST(AppCycle, PhonePageBesideThePageOrSaidWhenItIsNoNameOfItsOwn) {
  const struct {
    const char* setting;  // the ftp section's phonefile attribute, whole; "" for none
    const char* file;     // the phone page written; "" for none
    bool said;
  } cases[] = {
      {"", "phone.html", false},
      {"phonefile=\"m.htm\"", "m.htm", false},
      {"phonefile=\"\"", "", false},
      {"phonefile=\"tmp.html\"", "", true},
      {"phonefile=\"status.json\"", "", true},
      {"phonefile=\"sub/phone.html\"", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    TAppRig rig;
    rig.WriteConfig(QStringLiteral("<temperature T1=\"Кухня\" /><ftp fileinterval=\"600\" %1 />")
                        .arg(QString::fromUtf8(c.setting)));
    TMainCore& core = rig.Start();
    rig.Tick(10);
    ASSERT_TRUE(Exists(core.PageFile));
    EXPECT_EQ(core.PhoneFile, QString::fromLatin1(c.file));
    for (const char* other : {"phone.html", "m.htm"}) {
      if (qstrcmp(other, c.file) != 0) {
        EXPECT_FALSE(Exists(QString::fromLatin1(other))) << other;
      }
    }
    EXPECT_FALSE(FileBytes(core.PageFile).contains("id=\"v-T1\""));
    EXPECT_EQ(rig.view.Texts().filter(QStringLiteral("no phone page written")).size(), c.said ? 1 : 0)
        << rig.view.Texts().join(QLatin1Char('\n')).toStdString();
    if (*c.file == 0) continue;
    const QByteArray phone = FileBytes(QString::fromLatin1(c.file));
    EXPECT_TRUE(phone.startsWith("\xEF\xBB\xBF<!DOCTYPE html>"));
    EXPECT_TRUE(phone.contains("<span class=\"name\">Кухня</span>")) << phone.toStdString();
    EXPECT_TRUE(phone.contains("id=\"v-T1\""));
    EXPECT_TRUE(phone.contains("data-interval=\"600\""));
  }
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
  } cases[] = {{599, false}, {601, true}, {10, false}, {100000, true},
               // A stamp ahead of the clock (the clock was set back): rewritten now,
               // not once the clock has caught up with it.
               {-3600, true}};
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

TEST(AppCycle, PicturesPastTheirLimitsRedrawnOncePerPlotInterval) {
  TRecordingChart chart;
  TAppRig rig;
  rig.chart = &chart;
  rig.WriteConfig(QStringLiteral("<temperature T1=\"Kitchen\" />"));
  WriteBytes(QStringLiteral("tarnhof.log"), "<list t=\"2024-05-01_12:00\" T1=\"21.0\" />\r\n"
                                            "<list t=\"2024-05-01_13:05\" T1=\"21.5\" />\r\n");
  TMainCore& core = rig.Start();
  const TDateTime now = rig.testClock.Now();
  const struct {
    const QString name;
    double ageDays;  // below 0: no file
  } pictures[] = {{core.YearPicture, 6.98}, {core.MonthPicture, -1}, {core.WeekPicture, 0.6},
                  {core.DayPicture, 29.0 / 1440}};
  for (const auto& p : pictures) {
    if (p.ageDays < 0) continue;
    WriteBytes(p.name, "GIF89a");
    ASSERT_TRUE(SetStamp(p.name, now - p.ageDays));
  }

  // The first tick passes the plot interval test (no controller: still drawn from the
  // history), in the order year, month, week, day; the day picture of 29 minutes is
  // not due.
  rig.Tick(0);
  EXPECT_EQ(chart.drawn, (QStringList{core.MonthPicture, core.WeekPicture}));
  // Each picture carries its period's averages after the history's latest date.
  for (const QString& title : chart.titles) EXPECT_TRUE(title.startsWith(QStringLiteral("2024-05-01 "))) << title.toStdString();

  // Within the plot interval nothing is drawn, even a picture past its limit.
  ASSERT_TRUE(SetStamp(core.DayPicture, rig.testClock.Now() - 31.0 / 1440));
  rig.Tick(600);
  EXPECT_EQ(chart.drawn.size(), 2);
  // The next interval test: the day picture, now past 30 minutes, and the year
  // picture, past 7 days; the two drawn an hour ago are not due.
  rig.Tick(3010);
  EXPECT_EQ(chart.drawn.mid(2), (QStringList{core.YearPicture, core.DayPicture}));

  // A picture stamped ahead of the clock is due at the next interval test (beside the
  // day picture, two hours old by then).
  ASSERT_TRUE(SetStamp(core.WeekPicture, rig.testClock.Now() + 1));
  rig.Tick(3601);
  EXPECT_EQ(chart.drawn.mid(4), (QStringList{core.WeekPicture, core.DayPicture}));
  EXPECT_FALSE(core.CycleBusy);
}

TEST(AppCycle, EmptyHistoryGivesNoTitleAndNoPictures) {
  TRecordingChart chart;
  TAppRig rig;
  rig.chart = &chart;
  rig.WriteConfig(QStringLiteral("<temperature T1=\"Kitchen\" />"));
  rig.Start();
  rig.Tick(0);
  rig.Tick(3601);
  EXPECT_TRUE(chart.titles.isEmpty());
  EXPECT_TRUE(chart.drawn.isEmpty());
  EXPECT_EQ(rig.view.CycleMarks(), 2);
}

TEST(AppFtpTimer, BusyMarkTraceInStatusBarAndWorkerTick) {
  TAppRig rig;
  rig.WriteConfig(QString());
  TMainCore& core = rig.Start();
  ASSERT_NE(rig.ftp, nullptr);

  // A control cycle holds the mark: the tick does nothing.
  core.CycleBusy = true;
  core.tmFtpTimer();
  EXPECT_EQ(rig.view.statusShown, 0);
  EXPECT_EQ(rig.ftpTicks, 0);
  EXPECT_TRUE(core.CycleBusy);
  core.CycleBusy = false;

  rig.Tick(10);
  core.tmFtpTimer();  // the first tick starts publishing's clock: nothing waits, the panel is cleared
  EXPECT_EQ(rig.view.statusTransfer, QString());
  core.StatusTransfer = QStringLiteral("put day.gif");  // as a queued transfer sets it
  rig.testClock.AdvanceMs(1000);
  core.tmFtpTimer();
  EXPECT_EQ(rig.ftpTicks, 2);
  EXPECT_EQ(rig.view.statusTrace, core.StatusTrace.Text());
  // The second panel keeps the latest transfer from one tick to the next.
  EXPECT_EQ(rig.view.statusTransfer, QStringLiteral("put day.gif"));
  EXPECT_FALSE(core.CycleBusy);

  // A finished task's result: command, file and result traced, the archive name not.
  rig.ftp->Deliver(QStringLiteral("put"), QStringLiteral("day.gif"), QStringLiteral("day_2024-05-01_13h.gif"),
                   QStringLiteral("ok"));
  rig.ftp->Deliver(QStringLiteral("get"), QStringLiteral("tmp.txt"), QString(),
                   QStringLiteral("550 No such file\r\n"));
  EXPECT_TRUE(core.StatusTrace.Text().startsWith(QStringLiteral("get_tmp.txt_550_No_such_file put_day.gif_ok ")))
      << core.StatusTrace.Text().toStdString();
  core.tmFtpTimer();
  EXPECT_EQ(rig.view.statusTrace, core.StatusTrace.Text());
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

TEST(AppShutdown, DataSetFreedBeforeTheFtpWorker) {
  TAppRig rig;
  rig.WriteConfig(QString());
  TMainCore& core = rig.Start();
  bool dataSetGone = false;
  int destroyed = 0;
  rig.ftp->onDestroy = [&] {
    dataSetGone = core.RawData == nullptr;
    ++destroyed;
  };
  rig.Tick(10);
  EXPECT_TRUE(core.FormCloseQuery());
  core.FormDestroy();
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(dataSetGone);
  EXPECT_EQ(core.Ftp, nullptr);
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
  // Without a controller that is said once too.
  EXPECT_EQ(rig.view.Texts().count(QStringLiteral("no controller found")), 1);
  const QStringList texts = rig.view.Texts().filter(QStringLiteral("status page"));
  ASSERT_EQ(texts.size(), 1) << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(texts[0].startsWith(QStringLiteral("cannot write the status page web/tmp.html")));
  EXPECT_TRUE(core.FtpTimerEnabled);

  ASSERT_TRUE(QDir().mkdir(QStringLiteral("web")));
  rig.Tick(61);
  EXPECT_TRUE(FileBytes(QStringLiteral("web/tmp.html")).startsWith("\xEF\xBB\xBF"));
  EXPECT_EQ(rig.view.Texts().size(), 3);
  EXPECT_TRUE(rig.view.Texts().last().contains(QStringLiteral("written again")));
}

// A full disk: the page keeps its old whole version (and its old stamp, so the next
// cycle tries again), the failure is said once with the system's reason, and the
// first write after the disk has room again says so.
TEST(AppCycle, AFullDiskKeepsTheOldPageAndSaysWhyOnce) {
  TAppRig rig;
  rig.WriteConfig(QStringLiteral("<ftp fileinterval=\"600\" />"));
  TMainCore& core = rig.Start();
  rig.Tick(10);
  const QByteArray whole = FileBytes(core.PageFile);
  ASSERT_TRUE(whole.trimmed().endsWith("</html>"));
  ASSERT_TRUE(SetStamp(core.PageFile, rig.testClock.Now() - 1));  // due again
  {
    TFileWriterScope full([](QFileDevice&, const char*, qint64, QString& error) -> qint64 {
      error = QStringLiteral("No space left on device");
      return -1;
    });
    for (int i = 0; i < 3; ++i) {
      rig.Tick(10);
      EXPECT_EQ(FileBytes(core.PageFile), whole);
    }
  }
  rig.Tick(10);
  const QStringList texts = rig.view.Texts().filter(QStringLiteral("status page"));
  EXPECT_EQ(texts, (QStringList{"cannot write the status page tmp.html: No space left on device",
                                "status page tmp.html written again"}));
  EXPECT_TRUE(FileBytes(core.PageFile).trimmed().endsWith("</html>"));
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
  // A command file again, then a folder in its place, then a file again: each turn
  // said once.
  WriteBytes(core.CommandFile, "P3=\"1\"");
  rig.Tick(10);
  ASSERT_TRUE(QFile::remove(core.CommandFile) && QDir().mkdir(core.CommandFile));
  rig.Tick(10);
  rig.Tick(10);
  ASSERT_TRUE(QDir().rmdir(core.CommandFile));
  WriteBytes(core.CommandFile, "P3=\"1\"");
  rig.Tick(10);
  const QStringList said = rig.view.Texts().filter(QStringLiteral("command file tmp.txt"));
  EXPECT_EQ(said, (QStringList{"command file tmp.txt too large, not applied", "command file tmp.txt applied again",
                               "cannot read the command file tmp.txt", "command file tmp.txt read again"}));
}

// The program against the simulator, over a ports folder link com5 -> simulator, with
// a clock that runs with real time (at `rate` times its speed) and jumps between ticks.
class AppCycleSim : public ::testing::Test {
 protected:
  void Start(const QStringList& simArgs, const QString& sections, double rate = 1,
             const QString& dataAttributes = QString()) {
    clock_.SetRate(rate);
    sim_ = std::make_unique<TSimProcess>(QStringList{QStringLiteral("--no-pace")} + simArgs);
    ASSERT_FALSE(sim_->Path().isEmpty());
    ASSERT_TRUE(QFile::link(sim_->Path(), QStringLiteral("ports/com5")));
    rig_.WriteConfig(sections, dataAttributes);
    rig_.Start();
  }
  void Tick(double seconds) {
    clock_.JumpSeconds(seconds);
    rig_.core->tmMainTimer();
  }
  QList<QByteArray> HistoryLines() const {
    QList<QByteArray> lines = FileBytes(QStringLiteral("tarnhof.log")).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }
  TMainCore& Core() { return *rig_.core; }
  QString Stat(const QString& name) {
    const QStringList parts = sim_->Command(QStringLiteral("stats")).split(QLatin1Char(' '));
    for (const QString& p : parts)
      if (p.startsWith(name + QLatin1Char('='))) return p.mid(name.size() + 1);
    return QString();
  }

  TRunningClock clock_;
  TAppRig rig_{&clock_, nullptr};
  std::unique_ptr<TSimProcess> sim_;
};

TEST_F(AppCycleSim, OneHistoryLinePerPlotIntervalCarryingThePollTime) {
  Start({QStringLiteral("--set"), QStringLiteral("T1=20.0"), QStringLiteral("--set"), QStringLiteral("O3=1")},
        QStringLiteral("<temperature T1=\"Kitchen\" /><ftp plotinterval=\"3600\" fileinterval=\"600\" />"));
  QList<TDateTime> pollTimes;
  for (int tick = 0; tick <= 13; ++tick) {
    if (tick == 4) sim_->Command(QStringLiteral("set T1=22.0"));
    Tick(tick == 0 ? 0 : 610);
    ASSERT_GT(Core().RawData->LastDataTime, 0) << "tick " << tick;
    pollTimes << Core().RawData->LastDataTime;
    // A line at the first tick (the interval test always passes there), then at the
    // first tick after each hour: ticks 6 and 12.
    const int expected = tick < 6 ? 1 : tick < 12 ? 2 : 3;
    ASSERT_EQ(HistoryLines().size(), expected) << "tick " << tick;
    ASSERT_EQ(Core().RawData->Lines.Count(), expected) << "tick " << tick;
    if (tick == 0) {
      const QByteArray page = FileBytes(Core().PageFile);
      EXPECT_TRUE(page.startsWith("\xEF\xBB\xBF"));
      EXPECT_TRUE(page.contains("Kitchen"));
      EXPECT_TRUE(page.contains("20.0"));
    }
  }
  const QList<QByteArray> lines = HistoryLines();
  const auto head = [](TDateTime t) { return QByteArray("<list t=\"") + (DateToText(t) + QLatin1Char('_') + TimeToText(t)).toLatin1() + '"'; };
  EXPECT_EQ(lines[0], head(pollTimes[0]) + " T1=\"20.0\" O3=\"1\" />\r");
  // Ticks 1..6: three samples of 20.0 and three of 22.0.
  EXPECT_EQ(lines[1], head(pollTimes[6]) + " T1=\"21.0\" O3=\"1\" />\r");
  EXPECT_EQ(lines[2], head(pollTimes[12]) + " T1=\"22.0\" O3=\"1\" />\r");
  EXPECT_DOUBLE_EQ(Core().RawData->Lines.LatestTime(), TDataLine(lines[2].chopped(1)).Time);
  EXPECT_FALSE(Core().CycleBusy);
}

// The poll of the tick at which the plot interval passes is not complete: the line
// waits for the next complete poll, carries that poll's time and averages the
// samples of both; the interval keeps its pace from the tick that passed it.
TEST_F(AppCycleSim, AnIncompletePollPutsTheLineOffToTheNextCompleteOne) {
  Start({QStringLiteral("--set"), QStringLiteral("T1=20.0"), QStringLiteral("--set"), QStringLiteral("A1=100")},
        QStringLiteral("<temperature T1=\"Kitchen\" /><ftp plotinterval=\"3600\" />"));
  sim_->Command(QStringLiteral("fault silent:s"));  // the analog inputs do not answer
  Tick(0);
  EXPECT_EQ(Core().RawData->LastDataTime, 0);
  EXPECT_EQ(Core().RawData->Temperatures[0]->SampleCount, 1);
  EXPECT_GT(Core().LastHistoryTime, 0);
  EXPECT_TRUE(Core().HistoryLineDue);
  EXPECT_FALSE(QFile::exists(QStringLiteral("tarnhof.log")));
  Tick(610);  // still failing: still waiting
  EXPECT_FALSE(QFile::exists(QStringLiteral("tarnhof.log")));

  sim_->Command(QStringLiteral("fault none"));
  sim_->Command(QStringLiteral("set T1=23.0"));
  Tick(610);
  QList<QByteArray> lines = HistoryLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_FALSE(Core().HistoryLineDue);
  // 20.0 twice from the failed polls and 23.0 once: 63 / 3.
  EXPECT_TRUE(lines[0].contains(" T1=\"21.0\"")) << lines[0].toStdString();
  const TDateTime polled = Core().RawData->LastDataTime;
  EXPECT_TRUE(lines[0].startsWith("<list t=\"" + (DateToText(polled) + QLatin1Char('_') + TimeToText(polled)).toLatin1()))
      << lines[0].toStdString();

  // The next line an hour after the tick that passed the interval, not after the late
  // line.
  for (int tick = 0; tick < 3; ++tick) Tick(610);
  EXPECT_EQ(HistoryLines().size(), 1);
  Tick(610);
  lines = HistoryLines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].contains(" T1=\"23.0\"")) << lines[1].toStdString();
}

// A flaky link through half a day: at every tick that passes the plot interval the
// controller fails, in one of three ways, and answers again one to three ticks later;
// now and then it fails a whole interval. Each interval still gives its line, at the
// first complete poll after the interval passed and with that poll's time; an interval
// without any complete poll gives its samples to the next line.
TEST_F(AppCycleSim, AFlakyLinkStillGivesOneLinePerIntervalAtTheFirstCompletePoll) {
  Start({QStringLiteral("--set"), QStringLiteral("T1=20.0")},
        QStringLiteral("<temperature T1=\"Kitchen\" /><ftp plotinterval=\"3600\" />"), 5);
  const char* const faults[] = {"fault silent:s", "fault garbage:t", "fault short:z"};
  const auto head = [](TDateTime t) { return (DateToText(t) + QLatin1Char('_') + TimeToText(t)).toLatin1(); };
  // Ticks 1000 s apart: the interval passes at every fourth tick, never near its bound.
  constexpr int kTicksPerInterval = 4;
  QList<QByteArray> expected;
  bool waiting = false;
  int tests = 0, late = 0;
  for (int tick = 0; tick < 13 * kTicksPerInterval; ++tick) {
    const int interval = tick / kTicksPerInterval, inInterval = tick % kTicksPerInterval;
    const bool dead = interval % 5 == 3;
    const bool failing = dead || inInterval <= interval % 3;
    ASSERT_EQ(sim_->Command(failing ? QLatin1String(faults[interval % 3]) : QLatin1String("fault none")),
              QStringLiteral("ok"));
    const TDateTime lastTest = Core().LastHistoryTime, lastData = Core().RawData->LastDataTime;
    Tick(tick == 0 ? 0 : 1000);
    // What the tick did, as the program's state shows it: the interval passed, the
    // poll was complete. A poll meant to be complete may still fail on a loaded
    // machine; the line then waits for the next one.
    const bool passed = Core().LastHistoryTime != lastTest;
    const bool complete = Core().RawData->LastDataTime != lastData;
    if (failing) {
      EXPECT_FALSE(complete) << "tick " << tick;
    }
    if (passed) {
      ++tests;
      waiting = true;
      EXPECT_EQ(inInterval, 0) << "tick " << tick;
    }
    if (waiting && complete) {
      waiting = false;
      expected << head(Core().RawData->LastDataTime);
      if (!passed) ++late;
    }
    QList<QByteArray> heads;
    for (const QByteArray& line : HistoryLines()) heads << line.mid(9, 16);
    ASSERT_EQ(heads, expected) << "tick " << tick;
  }
  EXPECT_EQ(tests, 13);
  // Every interval but the dead ones (and any a loaded machine failed) wrote late.
  EXPECT_GE(late, 9);
  EXPECT_FALSE(Core().CycleBusy);
}

TEST_F(AppCycleSim, ClockSetBackRestartsThePlotInterval) {
  Start({QStringLiteral("--set"), QStringLiteral("T1=20.0")},
        QStringLiteral("<temperature T1=\"Kitchen\" /><ftp plotinterval=\"3600\" />"));
  Tick(0);
  ASSERT_EQ(HistoryLines().size(), 1);
  // The clock goes back 50 minutes (the end of daylight saving time, or a correction):
  // the interval counts from there, and the next line still comes after the first.
  Tick(-3000);
  Tick(1810);
  EXPECT_EQ(HistoryLines().size(), 1);
  Tick(1810);
  ASSERT_EQ(HistoryLines().size(), 2);
  ASSERT_EQ(Core().RawData->Lines.Count(), 2);
  EXPECT_GT(Core().RawData->Lines.Time(1), Core().RawData->Lines.Time(0));
}

TEST_F(AppCycleSim, UnwritableHistoryReportedOnceAndKeptInMemory) {
  Start({QStringLiteral("--set"), QStringLiteral("T1=20.0")},
        QStringLiteral("<temperature T1=\"Kitchen\" /><ftp plotinterval=\"60\" />"));
  ASSERT_TRUE(QDir().mkdir(QStringLiteral("tarnhof.log")));
  for (int tick = 0; tick < 3; ++tick) {
    Tick(61);
    EXPECT_FALSE(Core().CycleBusy);
  }
  EXPECT_EQ(Core().RawData->Lines.Count(), 3);
  const QStringList texts = rig_.view.Texts();
  EXPECT_EQ(texts.filter(QStringLiteral("cannot write the history tarnhof.log")).size(), 1)
      << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(Core().FtpTimerEnabled);
}

TEST_F(AppCycleSim, CommandFileSwitchesOnlyProgramsToZeroOrOne) {
  // Each key press lasts a second of the program's clock; it runs four times as fast.
  Start({QStringLiteral("--set"), QStringLiteral("P3=0"), QStringLiteral("--set"), QStringLiteral("P5=1")},
        QString(), 4);
  const QString commands = Core().CommandFile;
  WriteBytes(commands, "p3=\"1\"\r\n");
  Tick(10);
  EXPECT_EQ(sim_->Command(QStringLiteral("get P3")), QStringLiteral("1"));
  // The switch is not polled back at once: the next cycle's poll shows it.
  const QString keys = Stat(QStringLiteral("keys"));
  EXPECT_NE(keys.toInt(), 0);

  // A repeated state, other values, other channels and malformed pairs switch nothing.
  const QByteArray idle[] = {
      "P3=\"1\"",                                  // already on
      "P3=\"on\" P5=\"off\"",                      // not 0 or 1
      "P33=\"0\" O1=\"0\" T3=\"1\" V1=\"0\"",       // no such program, not programs
      "P3=\"0 \" P5=\" 0\" P3=\"0\"",               // blanks; only the first P3 counts
      "P5=1 P3=0",                                    // unquoted
      QByteArray("\x01\xff\x00P3=\"0\x00\"", 10),      // damaged
  };
  for (const QByteArray& text : idle) {
    WriteBytes(commands, text);
    Tick(10);
    EXPECT_EQ(Stat(QStringLiteral("keys")), keys) << text.toStdString();
    EXPECT_FALSE(Core().CycleBusy);
  }
  EXPECT_EQ(sim_->Command(QStringLiteral("get P3")), QStringLiteral("1"));
  EXPECT_EQ(sim_->Command(QStringLiteral("get P5")), QStringLiteral("1"));
  EXPECT_EQ(Core().RawData->Programs[2]->Value, QStringLiteral("1"));
  EXPECT_TRUE(QFile::exists(commands));  // the cycle never deletes it
}

// A standing command must never switch a program away from what it asks for. With the
// program table refused, the cycle has no state of this cycle to decide from and leaves
// the program alone; one garbled table right after a good switch must not switch it
// back.
TEST_F(AppCycleSim, AStandingCommandNeverSwitchesAwayWhenTheProgramTableIsRefused) {
  Start({QStringLiteral("--set"), QStringLiteral("P3=0")}, QString(), 10);
  WriteBytes(Core().CommandFile, "P3=\"1\"\r\n");
  for (const char* fault : {"short:L", "garbage:L", "silent:L", "long:L"}) {
    ASSERT_EQ(sim_->Command(QStringLiteral("fault ") + QLatin1String(fault)), QStringLiteral("ok"));
    for (int tick = 0; tick < 2; ++tick) Tick(10);
    EXPECT_EQ(sim_->Command(QStringLiteral("get P3")), QStringLiteral("0")) << fault;
    EXPECT_EQ(Stat(QStringLiteral("keys")), QStringLiteral("0")) << fault;
  }
  const QStringList texts = rig_.view.Texts();
  EXPECT_EQ(texts.count(QStringLiteral("program table not read: command file waits")), 1)
      << texts.join(QLatin1Char('|')).toStdString();

  sim_->Command(QStringLiteral("fault none"));
  Tick(10);
  ASSERT_EQ(sim_->Command(QStringLiteral("get P3")), QStringLiteral("1"));
  const QString keys = Stat(QStringLiteral("keys"));
  EXPECT_TRUE(rig_.view.Texts().contains(QStringLiteral("program table read again")));

  sim_->Command(QStringLiteral("fault garbage:L"));
  Tick(10);
  sim_->Command(QStringLiteral("fault none"));
  Tick(10);
  Tick(10);
  EXPECT_EQ(sim_->Command(QStringLiteral("get P3")), QStringLiteral("1"));
  EXPECT_EQ(Stat(QStringLiteral("keys")), keys);
  EXPECT_EQ(Core().RawData->Programs[2]->Value, QStringLiteral("1"));
}

// A file asking for several switches: one walk per cycle (a walk lasts half a minute),
// the others in the cycles after, each cycle polling first; each switch is said once,
// naming the program and its new state. P4 is already as asked: no walk, no word.
TEST_F(AppCycleSim, ACommandFileSwitchesOneProgramPerCycleAndSaysEachSwitchOnce) {
  Start({QStringLiteral("--set"), QStringLiteral("P2=1"), QStringLiteral("--set"), QStringLiteral("P4=1")},
        QString(), 4);
  WriteBytes(Core().CommandFile, "P1=\"1\" P2=\"0\" P3=\"1\" P4=\"1\"");
  const auto states = [&] {
    QString s;
    for (int i = 1; i <= 4; ++i) s += sim_->Command(QStringLiteral("get P%1").arg(i));
    return s;
  };
  const QString wanted = QStringLiteral("1011");
  QString before = states();
  ASSERT_EQ(before, QStringLiteral("0101"));
  int cycles = 0;
  while (before != wanted && cycles < 12) {
    const TDateTime polled = Core().RawData->ProgramsTime;
    Tick(10);
    ++cycles;
    EXPECT_GT(Core().RawData->ProgramsTime, polled) << "cycle " << cycles;
    const QString after = states();
    int changed = 0;
    for (int i = 0; i < 4; ++i) changed += after[i] != before[i];
    EXPECT_LE(changed, 1) << "cycle " << cycles << ": " << before.toStdString() << " -> " << after.toStdString();
    before = after;
  }
  EXPECT_EQ(before, wanted);
  EXPECT_GE(cycles, 3);
  const QStringList texts = rig_.view.Texts();
  for (const char* said : {"P1 switched on by the command file", "P2 switched off by the command file",
                           "P3 switched on by the command file"})
    EXPECT_EQ(texts.count(QLatin1String(said)), 1) << said << ": " << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(AnyContains(texts, QStringLiteral("P4 ")));

  // All done: the next cycles press no key and say nothing.
  const QString keys = Stat(QStringLiteral("keys"));
  Tick(10);
  Tick(10);
  EXPECT_EQ(Stat(QStringLiteral("keys")), keys);
  EXPECT_EQ(rig_.view.Texts(), texts);
}

// A controller whose menu has no program list: the first walk that finds none says so,
// once; each program asked for is then left alone for an hour of the program's clock,
// or until the command file changes. Once the list is there, the switch is made.
TEST_F(AppCycleSim, AMenuWithoutProgramListIsSaidOnceAndTheProgramLeftAloneForAnHour) {
  Start({QStringLiteral("--set"), QStringLiteral("MENU=0")}, QString(), 10);
  WriteBytes(Core().CommandFile, "P1=\"1\" P2=\"1\"");
  const auto keys = [&] { return Stat(QStringLiteral("keys")).toInt(); };
  // Cycles until one presses no key (each program walked once and put off); false
  // when that does not come within `most` cycles.
  const auto tickUntilQuiet = [&](int most) {
    for (int cycle = 0; cycle < most; ++cycle) {
      const int before = keys();
      Tick(10);
      if (keys() == before) return true;
    }
    return false;
  };
  const QString said = QStringLiteral(
      "P1 not switched: the controller's menu shows no program list; each program is tried "
      "again after an hour or when the command file changes");
  ASSERT_TRUE(tickUntilQuiet(6));
  // 17 Menu presses looking for the program item, 3 out again: for each program.
  const int walked = keys();
  EXPECT_GE(walked, 2 * 20);
  EXPECT_EQ(rig_.view.Texts().count(said), 1) << rig_.view.Texts().join(QLatin1Char('|')).toStdString();
  for (int cycle = 0; cycle < 3; ++cycle) Tick(10);
  EXPECT_EQ(keys(), walked);
  EXPECT_EQ(sim_->Command(QStringLiteral("get P1")), QStringLiteral("0"));

  // An hour later each program is tried again.
  Tick(3600);
  EXPECT_GT(keys(), walked);
  ASSERT_TRUE(tickUntilQuiet(6));

  // Another command file: tried again at once.
  const int held = keys();
  WriteBytes(Core().CommandFile, "P1=\"1\" P2=\"1\"\r\n");
  Tick(10);
  EXPECT_GT(keys(), held);
  ASSERT_TRUE(tickUntilQuiet(6));
  EXPECT_EQ(rig_.view.Texts().count(said), 1);

  // The list is there (the program item at the first Menu press) and the file changes.
  sim_->Command(QStringLiteral("set MENU=1"));
  WriteBytes(Core().CommandFile, "P1=\"1\"  P2=\"1\"\r\n");
  const auto done = [&] {
    return sim_->Command(QStringLiteral("get P1")) == QLatin1String("1") &&
           sim_->Command(QStringLiteral("get P2")) == QLatin1String("1");
  };
  for (int cycle = 0; cycle < 6 && !done(); ++cycle) Tick(10);
  EXPECT_TRUE(done());
  const QStringList texts = rig_.view.Texts();
  EXPECT_EQ(texts.count(said), 1);
  EXPECT_EQ(texts.count(QStringLiteral("the controller's menu shows its program list again")), 1)
      << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(texts.count(QStringLiteral("P1 switched on by the command file")), 1);
  EXPECT_EQ(texts.count(QStringLiteral("P2 switched on by the command file")), 1);
}

// A close request in the middle of the walk to P32 (39 presses) ends it within a few
// presses, with the closing Menu presses, and the cycle does not start another one.
TEST_F(AppCycleSim, ACloseRequestEndsAProgramSwitchWithinAFewPresses) {
  // On the real clock: every press of the walk is answered however busy the machine.
  Start({}, QString());
  WriteBytes(Core().CommandFile, "P32=\"1\"");
  // The close request comes five presses into the walk (of 39), however long the
  // search and the poll before it took: the controller's count is looked at while the
  // walk lets events run.
  int keysAtClose = 0;
  QTimer watch;
  watch.setInterval(50);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (Core().Closing) return;
    keysAtClose = Stat(QStringLiteral("keys")).toInt();
    if (keysAtClose >= 5) Core().FormCloseQuery();
  });
  watch.start();
  Tick(10);
  watch.stop();
  EXPECT_TRUE(Core().Closing);
  EXPECT_GE(keysAtClose, 5);
  EXPECT_EQ(sim_->Command(QStringLiteral("get P32")), QStringLiteral("0"));
  const int keys = Stat(QStringLiteral("keys")).toInt();
  EXPECT_GT(keys, 3);
  EXPECT_LT(keys, 25) << "the walk went on after the close request";
  EXPECT_TRUE(rig_.view.Texts().contains(QStringLiteral("P32 not switched: closing")));
  EXPECT_FALSE(sim_->Command(QStringLiteral("get DISPLAY")).startsWith(QStringLiteral("No")));
}

// One steady reading is the same on the page and in the history: raw 2115 and 255 are
// decimal halves and round away from zero in both, also after an hour of samples.
TEST_F(AppCycleSim, ASteadyReadingIsTheSameOnThePageAndInTheHistory) {
  Start({QStringLiteral("--set"), QStringLiteral("T8=21.15"), QStringLiteral("--set"), QStringLiteral("T17=2.55")},
        QStringLiteral("<temperature T8=\"Hall\" T17=\"Cellar\" /><ftp plotinterval=\"3600\" fileinterval=\"1\" />"));
  for (int tick = 0; tick <= 6; ++tick) Tick(tick == 0 ? 0 : 610);
  const QList<QByteArray> lines = HistoryLines();
  ASSERT_EQ(lines.size(), 2);
  for (const QByteArray& line : lines) {
    EXPECT_TRUE(line.contains(" T8=\"21.2\"")) << line.toStdString();
    EXPECT_TRUE(line.contains(" T17=\"2.6\"")) << line.toStdString();
  }
  EXPECT_EQ(Core().RawData->Temperatures[7]->Value, QStringLiteral("21.2"));
  EXPECT_EQ(Core().RawData->Temperatures[16]->Value, QStringLiteral("2.6"));
  const QByteArray page = FileBytes(Core().PageFile);
  EXPECT_TRUE(page.contains("21.2") && page.contains("2.6") && !page.contains("21.1"));
}

// The degrees setting is the temperatures' suffix in the window and on the page. The
// page is UTF-8 behind its mark, so ° is the two bytes C2 B0 there (in the one-byte
// code page it would be B0); what others read keeps its own unit.
TEST_F(AppCycleSim, TheDegreesSettingIsTheTemperaturesSuffixInTheWindowAndOnThePage) {
  Start({QStringLiteral("--set"), QStringLiteral("T1=21.5"), QStringLiteral("--set"), QStringLiteral("A1=512")},
        QStringLiteral("<temperature T1=\"Kitchen\" /><analog A1=\"Pressure\" A1min=\"0\" A1max=\"6\" "
                       "A1suffix=\"bar\" /><ftp fileinterval=\"1\" />"),
        1, QStringLiteral("degrees=\"°C\""));
  for (int tick = 0; tick <= 2; ++tick) Tick(tick == 0 ? 0 : 610);
  EXPECT_TRUE(rig_.view.data.contains(QStringLiteral(" = 21.5 °C | Kitchen"))) << rig_.view.data.toStdString();
  EXPECT_FALSE(rig_.view.data.contains(QStringLiteral("гр")));
  // The analog input keeps its own suffix.
  EXPECT_TRUE(rig_.view.data.contains(QStringLiteral(" bar | Pressure"))) << rig_.view.data.toStdString();

  const QByteArray page = FileBytes(Core().PageFile);
  ASSERT_TRUE(page.startsWith("\xEF\xBB\xBF")) << "the page is UTF-8 with its mark";
  EXPECT_TRUE(page.contains(" = 21.5 \xC2\xB0" "C | Kitchen")) << page.toStdString();
  EXPECT_FALSE(page.contains("\xD0\xB3\xD1\x80"));  // no "гр"
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8(page.mid(3));
  EXPECT_FALSE(utf8.hasError());
  EXPECT_TRUE(text.contains(QStringLiteral(" = 21.5 °C | Kitchen")));
  EXPECT_TRUE(text.contains(QStringLiteral("<meta charset=\"utf-8\"/>")));
}

}  // namespace
