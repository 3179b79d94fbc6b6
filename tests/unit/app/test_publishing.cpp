// Publishing on the test clock with a recording FTP worker: what the FTP timer
// queues and when, the retry delay, the recorded modification times, Put, Get and
// the remote-control dialogs. The same against a real server: integration/publishing.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>

#include "app_rig.h"
#include "core/app/publishing.h"
#include "core/settings/ftp_credentials.h"
#include "core/settings/tagged_setting.h"
#include "core/support/byte_helpers.h"
#include "core/support/text_forms.h"
#include "support/qt_printers.h"

namespace {

// 1 May 2024 13:05 local time.
TDateTime May1At(int hour, int minute) {
  return FromQDateTime(QDateTime(QDate(2024, 5, 1), QTime(hour, minute)));
}

class PublishingRig : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.WriteConfig(QStringLiteral("<ftp host=\"ftp.example.net:2121\" user=\"anna\" pw=\"Pw-77-secret\" img=\"cam.jpg\" />"));
    for (const char* name : {"year.gif", "month.gif", "week.gif", "day.gif", "cam.jpg", "tmp.html"}) {
      ASSERT_TRUE(WriteBytes(QString::fromLatin1(name), "old"));
      ASSERT_TRUE(SetStamp(QString::fromLatin1(name), May1At(13, 5)));
    }
    core = &rig.Start();
    rig.view.traces.clear();  // start-up's notes (commands not signed)
    ASSERT_NE(rig.ftp, nullptr);
    core->tmFtpTimer();  // the first tick starts the clock of publishing
  }
  // The next FTP tick, `seconds` later; the tasks it queued.
  QStringList Tick(double seconds) {
    rig.ftp->added.clear();
    rig.testClock.AdvanceMs(seconds * 1000);
    core->tmFtpTimer();
    return rig.ftp->added;
  }
  void Deliver(const QString& task, const QString& result) {
    const QStringList w = task.split(QLatin1Char(' '));
    rig.ftp->Deliver(w.value(0), w.value(1), w.value(2), result);
  }

  TAppRig rig;
  TMainCore* core = nullptr;
};

TEST_F(PublishingRig, ChangedFilesAreQueuedInOrderWithArchiveNamesAndTheCommandFileAfterThePage) {
  EXPECT_EQ(rig.ftpSettings.Host, QStringLiteral("ftp.example.net:2121"));
  const QStringList pass{QStringLiteral("put year.gif year_2024-05-01_13h.gif"),
                         QStringLiteral("put month.gif month_2024-05-01_13h.gif"),
                         QStringLiteral("put week.gif week_2024-05-01_13h.gif"),
                         QStringLiteral("put day.gif day_2024-05-01_13h.gif"),
                         QStringLiteral("put cam.jpg cam_2024-05-01_13h.jpg"), QStringLiteral("put tmp.html "),
                         QStringLiteral("get tmp.txt 65536")};  // at most 64 KB
  EXPECT_EQ(Tick(1), pass);
  EXPECT_EQ(rig.view.statusTransfer, QStringLiteral("get tmp.txt"));
  EXPECT_EQ(rig.view.Texts(), QStringList(7, QStringLiteral(".")));
  EXPECT_EQ(Tick(1), pass);  // still unpublished: queued again (the queue keeps one copy)

  for (const QString& task : pass) Deliver(task, QStringLiteral("ok"));
  EXPECT_EQ(rig.view.Texts().mid(14, 3), (QStringList{QStringLiteral("put year.gif ok"), QStringLiteral("put month.gif ok"),
                                                       QStringLiteral("put week.gif ok")}));
  EXPECT_TRUE(core->StatusTrace.Text().startsWith(QStringLiteral("get_tmp.txt_ok put_tmp.html_ok put_cam.jpg_ok")));
  EXPECT_EQ(core->Publishing->PublishedTime(QStringLiteral("day.gif")), May1At(13, 5));
  EXPECT_TRUE(Tick(1).isEmpty());  // each uploaded once

  // A day picture redrawn at 14:10: only it goes again, under the new hour's archive name.
  ASSERT_TRUE(SetStamp(QStringLiteral("day.gif"), May1At(14, 10)));
  EXPECT_EQ(Tick(1), QStringList{QStringLiteral("put day.gif day_2024-05-01_14h.gif")});
  // Put and Get: any file by name; Put only of a file that exists here.
  rig.ftp->added.clear();
  core->btPutClick(QStringLiteral("templist.txt"));
  EXPECT_TRUE(rig.ftp->added.isEmpty());
  core->btGetClick(QStringLiteral("templist.txt"));
  ASSERT_TRUE(WriteBytes(QStringLiteral("notes.txt"), "n"));
  core->btPutClick(QStringLiteral("notes.txt"));
  // The operator's Get has no size limit.
  EXPECT_EQ(rig.ftp->added, (QStringList{QStringLiteral("get templist.txt "), QStringLiteral("put notes.txt ")}));
}

TEST_F(PublishingRig, FailuresLengthenTheRetryDelayUpToAnHour) {
  const QString task = QStringLiteral("put tmp.html ");
  const struct {
    int failures;
    double delaySeconds;
  } cases[] = {{1, 1}, {5, 31}, {12, 3600}, {40, 3600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failures);
    Tick(1);
    Deliver(QStringLiteral("get tmp.txt"), QStringLiteral("ok"));  // a success: the delay starts afresh
    EXPECT_EQ(core->Publishing->RetryDelay, 0);
    // A failure other than a refused login, which waits longer (see below).
    for (int i = 0; i < c.failures; ++i) Deliver(task, QStringLiteral("451 Local error in processing.\r\n"));
    EXPECT_NEAR(core->Publishing->RetryDelay * 86400, c.delaySeconds, 1e-6);
    rig.ftp->waiting = 3;
    EXPECT_TRUE(Tick(c.delaySeconds - 0.5).isEmpty());  // waiting, counted from the last failure
    EXPECT_EQ(rig.view.statusTransfer, QStringLiteral("ftp tasks: 3"));
    rig.ftp->waiting = 0;
    EXPECT_TRUE(Tick(0.25).isEmpty());
    EXPECT_EQ(rig.view.statusTransfer, QString());
    EXPECT_EQ(Tick(1).size(), 7);  // ready again
  }
  EXPECT_TRUE(core->StatusTrace.Text().startsWith(QStringLiteral(". . . . . . . put_tmp.html_451_Local_error_in_processing.")));
}

// Every result is said as it comes. A failure with files waiting behind it names how
// many, and that many failures after it with the same result say nothing more: an
// outage gives one line a pass, not one a file. A success or another result in
// between ends the row, and so does a file queued after the line was said.
TEST_F(PublishingRig, ARowOfFailuresWithTheSameResultIsOneLineNamingTheFilesWaiting) {
  const QString refused = QStringLiteral("cannot connect to ftp.example.net:2121: Connection refused");
  const QString busy = QStringLiteral("421 Service not available.\r\n");
  const QString waiting = QStringLiteral(" (%1 more files waiting)");
  const struct {
    const char* name;
    QStringList results;  // of the pass's seven tasks in order; "" ok
    QStringList said;
  } cases[] = {
      {"all refused", QStringList(7, refused), {"put year.gif " + refused + waiting.arg(6)}},
      {"the next pass, refused again", QStringList(7, refused), {"put year.gif " + refused + waiting.arg(6)}},
      {"the last three",
       {"", "", "", "", refused, refused, refused},
       {"put year.gif ok", "put month.gif ok", "put week.gif ok", "put day.gif ok",
        "put cam.jpg " + refused + waiting.arg(2)}},
      {"two reasons, one between the other's",
       {refused, refused, busy, refused, "", busy, busy},
       {"put year.gif " + refused + waiting.arg(6), "put week.gif 421 Service not available." + waiting.arg(4),
        "put day.gif " + refused + waiting.arg(3), "put cam.jpg ok",
        "put tmp.html 421 Service not available. (1 more file waiting)"}},
      {"only the last fails", {"", "", "", "", "", "", refused},
       {"put year.gif ok", "put month.gif ok", "put week.gif ok", "put day.gif ok", "put cam.jpg ok",
        "put tmp.html ok", "get tmp.txt " + refused}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core->Publishing->RetryDelay = 0;
    const QStringList pass = Tick(3600);
    ASSERT_EQ(pass.size(), 7);
    rig.view.traces.clear();
    for (int i = 0; i < 7; ++i) {
      rig.ftp->waiting = 6 - i;
      Deliver(pass[i], c.results[i].isEmpty() ? QStringLiteral("ok") : c.results[i]);
      // Said at once: the first result is never held back for the rest of the pass.
      if (i == 0) {
        EXPECT_EQ(rig.view.Texts().value(0), c.said.value(0));
      }
    }
    // (The outage's own report, "uploads fail: ...", comes once besides.)
    EXPECT_EQ(rig.view.Texts().filter(QRegularExpression(QStringLiteral("^(put|get) "))), c.said);
    // Each pass uploads its files again: the stamps change.
    for (const char* name : {"year.gif", "month.gif", "week.gif", "day.gif", "cam.jpg", "tmp.html"})
      ASSERT_TRUE(SetStamp(QString::fromLatin1(name), May1At(13, 5) + kOneMinute * double(&c - cases + 1)));
  }
  // The line names the two files waiting when it is said; the operator's Put queued
  // after it is not one of them, and its failure is said.
  core->Publishing->RetryDelay = 0;
  const QStringList pass = Tick(3600);
  rig.view.traces.clear();
  rig.ftp->waiting = 2;
  Deliver(pass[0], refused);
  rig.ftp->waiting = 1;
  Deliver(pass[1], refused);
  rig.ftp->waiting = 1;  // the operator's Put came meanwhile
  Deliver(pass[2], refused);
  rig.ftp->waiting = 0;
  Deliver(QStringLiteral("put notes.txt"), refused);
  EXPECT_EQ(rig.view.Texts().filter(QRegularExpression(QStringLiteral("^(put|get) "))),
            (QStringList{"put year.gif " + refused + waiting.arg(2), "put notes.txt " + refused}));
}

// A server down for hours: every pass fails, and the wait stays an hour after the
// last failure, so the program logs in about once an hour, not at every tick once
// the outage has lasted longer than the longest wait.
TEST_F(PublishingRig, AnOutageLongerThanTheLongestDelayStillWaitsAnHourBetweenPasses) {
  constexpr int kHours = 5;
  QList<double> passes;  // seconds since the outage began
  for (int second = 1; second <= kHours * 3600; ++second) {
    const QStringList queued = Tick(1);
    if (queued.isEmpty()) continue;
    passes << second;
    for (const QString& task : queued) Deliver(task, QStringLiteral("421 Service not available.\r\n"));
  }
  // The first pass, one after a wait of 127 s (7 failures), then one an hour.
  ASSERT_GE(passes.size(), kHours) << passes.size();
  EXPECT_LE(passes.size(), kHours + 2) << passes.size();
  for (int i = 2; i < passes.size(); ++i) EXPECT_GE(passes[i] - passes[i - 1], 3599) << i;
  EXPECT_NEAR(core->Publishing->RetryDelay * 86400, 3600, 1e-6);
}

// A refused login (530) holds automatic publishing for an hour counted from the last
// refusal, says once what to do, and ends sooner with new credentials in the store or
// with the operator's Put or Get. The credentials come from the store here, as they do
// after --set-credentials.
TEST(PublishingLoginRefused, AutomaticPublishingWaitsAnHourOrForNewCredentialsOrPutOrGet) {
  const QString host = QStringLiteral("ftp.example.net:2121");
  const QString refused = QStringLiteral("530 Login incorrect.\r\n");
  const QString said = QStringLiteral(
      "ftp login refused by ftp.example.net:2121: 530 Login incorrect. Automatic publishing waits an hour; enter "
      "the FTP user name and password again with %1 --set-credentials, or remove the stored ones with %1 "
      "--forget-credentials (Put or Get tries at once)")
                           .arg(ExeBaseName());
  // A reply of more lines, or without its full stop, reads as one sentence.
  EXPECT_TRUE(TPublishing::LoginRefusedText(host, QStringLiteral("530-Not logged in\r\n530 Bye\r\n"))
                  .startsWith(QStringLiteral("ftp login refused by ftp.example.net:2121: 530-Not logged in 530 Bye. "
                                             "Automatic publishing waits an hour;")));
  using TAct = std::function<void(TAppRig&, TMainCore&)>;
  const auto store = [&host](const QString& password) {
    return [&host, password](TAppRig& rig, TMainCore&) {
      ASSERT_TRUE(StoreCredentials(rig.store, host, {QStringLiteral("anna"), password}, MachineTag(0)));
    };
  };
  const struct {
    const char* name;
    TAct act;
    double seconds;      // then the next FTP tick, this much later
    bool goesOn;         // that tick queues the pass
    QString credentials; // the link got these
  } cases[] = {
      {"59 minutes", nullptr, 59 * 60, false, QString()},
      {"an hour since the last refusal", nullptr, 3600.5, true, QString()},
      {"new password stored", store(QStringLiteral("n3w-secret")), 1, true, QStringLiteral("anna n3w-secret")},
      {"the same one stored again", store(QStringLiteral("0ld-secret")), 1, false, QString()},
      {"Put", [](TAppRig&, TMainCore& core) { core.btPutClick(QStringLiteral("day.gif")); }, 1, true, QString()},
      {"Get", [](TAppRig&, TMainCore& core) { core.btGetClick(QStringLiteral("tmp.txt")); }, 1, true, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TAppRig rig;
    rig.WriteConfig(QStringLiteral("<ftp host=\"%1\" />").arg(host));
    ASSERT_TRUE(StoreCredentials(rig.store, host, {QStringLiteral("anna"), QStringLiteral("0ld-secret")}, MachineTag(0)));
    for (const char* name : {"day.gif", "tmp.html"}) ASSERT_TRUE(WriteBytes(QString::fromLatin1(name), "old"));
    TMainCore& core = rig.Start();
    EXPECT_TRUE(rig.asked.isEmpty());  // taken from the store
    EXPECT_EQ(rig.ftpSettings.Password, QStringLiteral("0ld-secret"));
    core.tmFtpTimer();
    const auto tick = [&](double seconds) {
      rig.ftp->added.clear();
      rig.testClock.AdvanceMs(seconds * 1000);
      core.tmFtpTimer();
      return rig.ftp->added;
    };
    const QStringList pass = tick(1);
    ASSERT_EQ(pass.size(), 3);
    // The queue fails every waiting task with the refusal; the first 20 minutes later
    // again (the operator pressed Put, say): the hour counts from the last refusal.
    const auto refuseAll = [&] {
      for (const QString& task : pass) {
        const QStringList w = task.split(QLatin1Char(' '));
        rig.ftp->Deliver(w.value(0), w.value(1), w.value(2), refused);
      }
    };
    refuseAll();
    for (int minute = 1; minute <= 20; ++minute) EXPECT_TRUE(tick(60).isEmpty()) << minute;
    refuseAll();
    EXPECT_EQ(rig.view.Texts().count(said), 1) << rig.view.Texts().join(QLatin1Char('/')).toStdString();
    EXPECT_TRUE(tick(60).isEmpty());  // well past the 127 s the failures alone would wait
    if (c.act) c.act(rig, core);
    rig.ftp->added.clear();
    rig.testClock.AdvanceMs((c.seconds - 60) * 1000);
    core.tmFtpTimer();
    const QStringList queued = rig.ftp->added.filter(QStringLiteral("tmp.html"));
    EXPECT_EQ(!queued.isEmpty(), c.goesOn) << rig.ftp->added.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(rig.ftp->credentials, c.credentials.isEmpty() ? QStringList() : QStringList{c.credentials});
    EXPECT_EQ(rig.view.Texts().count(QStringLiteral("ftp credentials changed: publishing goes on")),
              c.credentials.isEmpty() ? 0 : 1);
    // Refused again after it went on: said again, except after a try of its own at the
    // end of the hour.
    if (!c.goesOn) continue;
    refuseAll();
    EXPECT_EQ(rig.view.Texts().count(said), c.act ? 2 : 1);
  }
}

// The page's download of the command file: none on the server is the usual case, and
// one too large is said once; neither is a failure, nor a success that would end the
// wait after failed uploads. The operator's Get of the same file is traced as it was.
TEST_F(PublishingRig, TheCommandFileMissingOrTooLargeOnTheServerIsNoFailure) {
  const QString tooLarge = QStringLiteral("command file on the server too large: more than 65536 bytes; "
                                          "tmp.txt here stays as it was");
  const struct {
    QString task, result, traced;
    double delaySeconds;  // the retry delay after a failed upload (1 s) and this result twice
  } cases[] = {
      {QStringLiteral("get tmp.txt 65536"), QStringLiteral("550 /www/tmp.txt is not retrievable.\r\n"),
       QStringLiteral("get tmp.txt: no command file on the server"), 1},
      {QStringLiteral("get tmp.txt 65536"), QStringLiteral("File too large"), QStringLiteral("get tmp.txt File too large"),
       1},
      {QStringLiteral("get tmp.txt"), QStringLiteral("550 /www/tmp.txt is not retrievable.\r\n"),
       QStringLiteral("get tmp.txt 550 /www/tmp.txt is not retrievable."), 7},  // two failures more
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.task.toStdString());
    Deliver(QStringLiteral("put tmp.html"), QStringLiteral("ok"));
    Deliver(QStringLiteral("put day.gif day_2024-05-01_13h.gif"), QStringLiteral("530 Login incorrect.\r\n"));
    for (int pass = 0; pass < 2; ++pass) {
      rig.view.traces.clear();
      Deliver(c.task, c.result);
      QStringList traced{c.traced};
      if (c.result == QLatin1String("File too large") && pass == 0) traced << tooLarge;
      EXPECT_EQ(rig.view.Texts(), traced) << pass;
    }
    EXPECT_NEAR(core->Publishing->RetryDelay * 86400, c.delaySeconds, 1e-6);
  }
  // A command file that came through: the next one too large is said again.
  Deliver(QStringLiteral("get tmp.txt 65536"), QStringLiteral("ok"));
  rig.view.traces.clear();
  Deliver(QStringLiteral("get tmp.txt 65536"), QStringLiteral("File too large"));
  EXPECT_EQ(rig.view.Texts(), (QStringList{QStringLiteral("get tmp.txt File too large"), tooLarge}));
}

TEST_F(PublishingRig, AnUploadRecordsTheStampTheFileHadWhenItWasQueued) {
  Tick(1);
  // The page is rewritten while its upload runs: the newer page is published next.
  ASSERT_TRUE(SetStamp(QStringLiteral("tmp.html"), May1At(13, 15)));
  Deliver(QStringLiteral("put tmp.html "), QStringLiteral("ok"));
  EXPECT_EQ(core->Publishing->PublishedTime(QStringLiteral("tmp.html")), May1At(13, 5));
  const QStringList again = Tick(1);
  EXPECT_TRUE(again.contains(QStringLiteral("put tmp.html "))) << again.join(QLatin1Char(',')).toStdString();
  Deliver(QStringLiteral("put tmp.html "), QStringLiteral("ok"));
  EXPECT_EQ(core->Publishing->PublishedTime(QStringLiteral("tmp.html")), May1At(13, 15));
  // A download records the file as it now is.
  ASSERT_TRUE(SetStamp(QStringLiteral("cam.jpg"), May1At(13, 20)));
  Deliver(QStringLiteral("get cam.jpg"), QStringLiteral("ok"));
  EXPECT_EQ(core->Publishing->PublishedTime(QStringLiteral("cam.jpg")), May1At(13, 20));
}

// A command placed on the server while nothing else is due: the command file is
// fetched within commandinterval plus a tick of the FTP timer (the next control cycle
// applies it, see the cycle tests); with 0 only with the page. A failing server is
// asked no more often than the retry delay allows.
TEST(PublishingCommandInterval, ACommandOnTheServerIsFetchedWithinTheInterval) {
  const struct {
    QString setting;  // commandinterval, empty: not set
    double within;    // seconds from the placing to the fetch; 0: not in ten minutes
  } cases[] = {
      {QString(), 60 + 1},
      {QStringLiteral("5"), 5 + 1},
      {QStringLiteral("0"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting.toStdString());
    TAppRig rig;
    const QString interval =
        c.setting.isEmpty() ? QString() : QStringLiteral(" commandinterval=\"%1\"").arg(c.setting);
    rig.WriteConfig(QStringLiteral("<ftp host=\"ftp.example.net\" user=\"anna\" pw=\"Pw-77-secret\"%1 />").arg(interval));
    ASSERT_TRUE(WriteBytes(QStringLiteral("tmp.html"), "page"));
    TMainCore& core = rig.Start();
    const QString fetch = QStringLiteral("get tmp.txt 65536");
    const auto tick = [&](double seconds) {
      rig.ftp->added.clear();
      rig.testClock.AdvanceMs(seconds * 1000);
      core.tmFtpTimer();
      return rig.ftp->added.contains(fetch);
    };
    core.tmFtpTimer();     // the first tick starts the clock of publishing
    EXPECT_TRUE(tick(1));  // with the page
    rig.ftp->Deliver(QStringLiteral("put"), QStringLiteral("tmp.html"), QString(), QStringLiteral("ok"));
    rig.ftp->Deliver(QStringLiteral("get"), QStringLiteral("tmp.txt"), QStringLiteral("65536"),
                     QStringLiteral("550 No such file\r\n"));
    // The command is placed 3.5 s later; each fetch before it finds none.
    double since = -3.5, fetchedAfter = -1;
    while (since < 600 && fetchedAfter < 0) {
      since += 1;
      if (!tick(1)) continue;
      if (since > 0) fetchedAfter = since;
      else rig.ftp->Deliver(QStringLiteral("get"), QStringLiteral("tmp.txt"), QStringLiteral("65536"),
                            QStringLiteral("550 No such file\r\n"));
    }
    if (c.within == 0) {
      EXPECT_LT(fetchedAfter, 0);
      continue;
    }
    ASSERT_GT(fetchedAfter, 0);
    EXPECT_LE(fetchedAfter, c.within);

    // A server that fails: the next fetches wait for the retry delay (1, 3, 7 s ...).
    QList<double> fetches;
    double t = 0;
    for (int failures = 0; failures < 4 && t < 1000; t += 0.5) {
      if (!tick(0.5)) continue;
      fetches << t;
      rig.ftp->Deliver(QStringLiteral("get"), QStringLiteral("tmp.txt"), QStringLiteral("65536"),
                       QStringLiteral("421 Service not available.\r\n"));
      ++failures;
    }
    ASSERT_EQ(fetches.size(), 4);
    const double seconds = c.within - 1;
    for (int i = 1; i < fetches.size(); ++i)
      EXPECT_GE(fetches[i] - fetches[i - 1], std::max(seconds, std::pow(2.0, i) - 1)) << i;
  }
}

TEST(PublishingRemoteControl, TwoDialogsConfirmWriteAndUploadTheCommand) {
  const struct {
    QString previous;
    QStringList answers;  // fewer answers than dialogs: the rest are cancelled
    QStringList dialogs;
    QByteArray written;   // the command file afterwards; empty: not written
  } cases[] = {
      {QString(), {}, {QStringLiteral("Input command|example: P1=\"0\"|")}, QByteArray()},
      {QString(),
       {QStringLiteral("P1=\"0\""), QStringLiteral("y")},
       {QStringLiteral("Input command|example: P1=\"0\"|"), QStringLiteral("Confirm command: P1=\"0\"|Y or N|")},
       "P1=\"0\""},
      {QStringLiteral("P2=\"1\""),
       {},
       {QStringLiteral("Input command|example: P1=\"0\"|P2=\"1\""), QStringLiteral("Confirm command: P2=\"1\"|Y or N|")},
       QByteArray()},
      {QStringLiteral("P2=\"1\""), {QStringLiteral("P2=\"1\""), QStringLiteral("yes")}, {}, QByteArray()},
      {QString(), {QStringLiteral("P3=\"1\" гр"), QStringLiteral("Y")}, {}, "P3=\"1\" \xE3\xF0"},  // one byte a character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers.join(QLatin1Char(',')).toStdString());
    TAppRig rig;
    rig.WriteConfig(QStringLiteral("<ftp host=\"ftp.example.net\" user=\"anna\" pw=\"x1-secret\" />"));
    TMainCore& core = rig.Start();
    core.Publishing->LastRemoteCommand = c.previous;
    rig.view.inputAnswers = c.answers;
    rig.view.events.clear();
    core.Se1Click();
    if (!c.dialogs.isEmpty()) {
      EXPECT_EQ(rig.view.inputs, c.dialogs);
    }
    EXPECT_EQ(rig.view.events,
              (QStringList{QStringLiteral("main timer off"), QStringLiteral("main timer on")}));
    EXPECT_EQ(FileBytes(QStringLiteral("tmp.txt")), c.written);
    EXPECT_EQ(rig.ftp->added, c.written.isEmpty() ? QStringList() : QStringList{QStringLiteral("put tmp.txt ")});
  }
}

TEST(PublishingRemoteControl, WithoutAHostTheCommandIsWrittenButNothingQueued) {
  TAppRig rig;
  rig.WriteConfig(QString());
  TMainCore& core = rig.Start();
  rig.view.inputAnswers = QStringList{QStringLiteral("P4=\"1\""), QStringLiteral("Y")};
  core.Se1Click();
  EXPECT_EQ(FileBytes(QStringLiteral("tmp.txt")), QByteArray("P4=\"1\""));
  core.tmFtpTimer();
  rig.testClock.AdvanceMs(1000);
  core.tmFtpTimer();
  EXPECT_TRUE(rig.ftp->added.isEmpty());
  EXPECT_TRUE(rig.view.Texts().isEmpty());
}

// tls="try" lets a server that refuses TLS have the password in clear: said once at
// start, and only for that setting.
TEST(PublishingStart, TlsTryIsSaidOnceAtStart) {
  const QString said = QStringLiteral("ftp tls=\"try\": a server that refuses TLS gets the password in clear; "
                                      "tls=\"require\" refuses such a server");
  const struct {
    QString ftp;
    int times;
  } cases[] = {
      {QStringLiteral("<ftp host=\"ftp.example.net\" tls=\"try\" />"), 1},
      {QStringLiteral("<ftp host=\"ftp.example.net\" tls=\"TRY\" />"), 1},
      {QStringLiteral("<ftp host=\"ftp.example.net\" tls=\"require\" />"), 0},
      {QStringLiteral("<ftp host=\"ftp.example.net\" />"), 0},
      {QStringLiteral("<ftp tls=\"try\" />"), 0},  // no publishing at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ftp.toStdString());
    TAppRig rig;
    rig.WriteConfig(c.ftp);
    TMainCore& core = rig.Start();
    for (int i = 0; i < 3; ++i) {
      rig.Tick(10);
      core.tmFtpTimer();
    }
    EXPECT_EQ(rig.view.Texts().count(said), c.times) << rig.view.Texts().join(QLatin1Char('/')).toStdString();
  }
}

TEST(PublishingArchive, NamesFromTheModificationHour) {
  const struct {
    const char *file, *archive;
    int hour, minute;
  } cases[] = {{"photo.jpg", "photo_2024-05-01_09h.jpg", 9, 41},
               {"day.gif", "day_2024-05-01_13h.gif", 13, 5},
               {"web.d/cam", "web.d/cam_2024-05-01_23h", 23, 59},
               {"pics/cam.v2.png", "pics/cam.v2_2024-05-01_00h.png", 0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(TPublishing::ArchiveName(QString::fromUtf8(c.file), May1At(c.hour, c.minute)),
              QString::fromUtf8(c.archive));
}

}  // namespace
