// Publishing on the test clock with a recording FTP worker: what the FTP timer
// queues and when, the retry delay, the recorded modification times, Put, Get and
// the remote-control dialogs. The same against a real server: integration/publishing.
#include <gtest/gtest.h>

#include "app_rig.h"
#include "core/app/publishing.h"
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
                         QStringLiteral("get tmp.txt ")};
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
    for (int i = 0; i < c.failures; ++i) Deliver(task, QStringLiteral("530 Login incorrect.\r\n"));
    EXPECT_NEAR(core->Publishing->RetryDelay * 86400, c.delaySeconds, 1e-6);
    rig.ftp->waiting = 3;
    EXPECT_TRUE(Tick(c.delaySeconds - 0.5).isEmpty());  // waiting, counted from the last success
    EXPECT_EQ(rig.view.statusTransfer, QStringLiteral("ftp tasks: 3"));
    rig.ftp->waiting = 0;
    EXPECT_TRUE(Tick(0.25).isEmpty());
    EXPECT_EQ(rig.view.statusTransfer, QString());
    EXPECT_EQ(Tick(1).size(), 7);  // ready again
  }
  EXPECT_TRUE(core->StatusTrace.Text().startsWith(QStringLiteral(". . . . . . . put_tmp.html_530_Login_incorrect.")));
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
