// The FTP timer's publishing with the program's FTP worker against a real server:
// the files and archive copies the server ends up with, the command file that comes
// back, and what the trace says of a server that misbehaves.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QRegularExpression>
#include <QThread>

#include "core/support/text_files.h"
#include "core/support/text_forms.h"
#include "support/ftp_server.h"
#include "platform/ftp/curl_ftp_link.h"
#include "support/qt_printers.h"
#include "unit/app/app_rig.h"

namespace {

TEST(PublishingServer, EachFileOnceWithItsArchiveCopyAndTheCommandFileBack) {
  TFtpServer server;
  ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
  ASSERT_TRUE(QDir().mkpath(server.Path(QStringLiteral("www"))));
  ASSERT_TRUE(WriteBytes(server.Path(QStringLiteral("www/day.gif")), "yesterday's day"));
  ASSERT_TRUE(WriteBytes(server.Path(QStringLiteral("www/tmp.txt")), "P3=\"1\""));

  TRunningClock clock;
  TAppRig rig(&clock, nullptr);
  rig.makeFtp = [](TFtpSettings settings, IFtpLink::ResultHandler handler) {
    settings.PauseMs = 20;
    return MakeCurlFtpLink(settings, std::move(handler));
  };
  rig.WriteConfig(QStringLiteral("<ftp host=\"%1\" dir=\"www\" user=\"%2\" pw=\"%3\" img=\"cam.jpg\" />")
                      .arg(server.Host(), TFtpServer::kUser, TFtpServer::kPassword));
  const TDateTime stamp = FromQDateTime(QDateTime(QDate(2024, 5, 1), QTime(13, 5)));
  const QStringList files{QStringLiteral("year.gif"), QStringLiteral("month.gif"), QStringLiteral("week.gif"),
                          QStringLiteral("day.gif"), QStringLiteral("cam.jpg"), QStringLiteral("tmp.html")};
  for (const QString& f : files) {
    ASSERT_TRUE(WriteBytes(f, f.toLatin1().repeated(1000)));
    ASSERT_TRUE(SetStamp(f, stamp));
  }
  TMainCore& core = rig.Start();

  QElapsedTimer t;
  t.start();
  const auto done = [&] { return rig.view.Texts().count(QStringLiteral("get tmp.txt ok")) == 1; };
  while (!done() && t.elapsed() < 20000) {
    core.tmFtpTimer();
    QThread::msleep(20);
  }
  ASSERT_TRUE(done()) << rig.view.Texts().join(QLatin1Char('/')).toStdString();
  for (int i = 0; i < 20; ++i) {  // nothing more to publish
    core.tmFtpTimer();
    QThread::msleep(10);
  }
  const QStringList results = rig.view.Texts().filter(QStringLiteral(" ok"));
  EXPECT_EQ(results, (QStringList{QStringLiteral("put year.gif ok"), QStringLiteral("put month.gif ok"),
                                  QStringLiteral("put week.gif ok"), QStringLiteral("put day.gif ok"),
                                  QStringLiteral("put cam.jpg ok"), QStringLiteral("put tmp.html ok"),
                                  QStringLiteral("get tmp.txt ok")}));
  // Each file went over the wire once, although unpublished files are queued again at
  // every tick until their upload is through (the queue keeps one copy).
  EXPECT_EQ(server.Log().count("STOR "), 6) << server.Log().toStdString();
  EXPECT_EQ(server.Log().count("RETR "), 1);
  // The pass logged in once: its tasks went on over the connection the first one left.
  EXPECT_EQ(server.Log().count("' logged in."), 1) << server.Log().toStdString();
  QStringList onServer = files;
  onServer << QStringLiteral("day_2024-05-01_13h.gif") << QStringLiteral("tmp.txt");
  onServer.sort();
  EXPECT_EQ(QDir(server.Path(QStringLiteral("www"))).entryList(QDir::Files, QDir::Name), onServer);
  EXPECT_EQ(FileBytes(server.Path(QStringLiteral("www/day_2024-05-01_13h.gif"))), QByteArray("yesterday's day"));
  for (const QString& f : files) EXPECT_TRUE(FileBytes(server.Path(QStringLiteral("www/") + f)) == FileBytes(f)) << f.toStdString();
  EXPECT_EQ(FileBytes(QStringLiteral("tmp.txt")), QByteArray("P3=\"1\""));
  EXPECT_EQ(core.Publishing->RetryDelay, 0);
}

// The program publishing the page and the day picture to `server`'s folder www.
class TPublishingRun {
 public:
  explicit TPublishingRun(const TFtpServer& server, const QString& password = TFtpServer::kPassword)
      : rig(&clock, nullptr) {
    QDir().mkpath(server.Path(QStringLiteral("www")));
    rig.makeFtp = [](TFtpSettings settings, IFtpLink::ResultHandler handler) {
      settings.PauseMs = 20;
      return MakeCurlFtpLink(settings, std::move(handler));
    };
    rig.WriteConfig(QStringLiteral("<ftp host=\"%1\" dir=\"www\" user=\"%2\" pw=\"%3\" />")
                        .arg(server.Host(), TFtpServer::kUser, password));
    WriteBytes(QStringLiteral("tmp.html"), "<html>the page</html>");
    WriteBytes(QStringLiteral("day.gif"), "GIF89a the day");
    WriteBytes(QStringLiteral("tmp.txt"), "P2=\"1\"");
    core = &rig.Start();
  }
  // Runs the FTP timer until `done` holds or `ms` passed; whether it holds.
  bool TickUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
      core->tmFtpTimer();
      QThread::msleep(10);
    }
    return done();
  }
  int Traced(const QString& text) const { return int(rig.view.Texts().count(text)); }
  // The page changed again: the next pass uploads it, and fetches the command file.
  void TouchPage() { SetStamp(QStringLiteral("tmp.html"), FileStampOf(QStringLiteral("tmp.html")) + kOneMinute); }

  TRunningClock clock;
  TAppRig rig;
  TMainCore* core = nullptr;
};

qint64 FolderBytes(const QString& folder) {
  qint64 bytes = 0;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) bytes += QFileInfo(it.next()).size();
  return bytes;
}

// A server whose command file has no end: the download stops at 64 KB, the local
// command file stays, and that is said once, not with every pass.
TEST(PublishingServer, AnEndlessCommandFileStopsAtItsLimitKeepsTheLocalOneAndIsSaidOnce) {
  TFtpServer server({QStringLiteral("endless")});
  ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
  ASSERT_TRUE(QDir().mkpath(server.Path(QStringLiteral("www"))));
  ASSERT_TRUE(WriteBytes(server.Path(QStringLiteral("www/tmp.txt")), "P2=\"0\""));
  TPublishingRun run(server);
  const QString cut = QStringLiteral("get tmp.txt File too large");
  const QString said = QStringLiteral("command file on the server too large: more than 65536 bytes; "
                                      "tmp.txt here stays as it was");
  ASSERT_TRUE(run.TickUntil([&] { return run.Traced(cut) == 1; })) << run.rig.view.Texts().join('/').toStdString();
  run.TouchPage();
  ASSERT_TRUE(run.TickUntil([&] { return run.Traced(cut) == 2; })) << run.rig.view.Texts().join('/').toStdString();
  EXPECT_EQ(run.Traced(said), 1);
  EXPECT_EQ(run.Traced(QStringLiteral("put tmp.html ok")), 2);
  EXPECT_EQ(FileBytes(QStringLiteral("tmp.txt")), QByteArray("P2=\"1\""));
  EXPECT_FALSE(QFile::exists(QStringLiteral("tmp_tmp_.txt")));
  EXPECT_LT(FolderBytes(QStringLiteral(".")), 1024 * 1024);
  EXPECT_EQ(run.core->Publishing->RetryDelay, 0);
}

// A server that refuses to rename a file over another: the page is replaced all the
// same, and the way it is done is said once. No command file on the server is the
// usual case: traced as such, and no failure.
TEST(PublishingServer, ARenameOverTheOldPageRefusedIsSaidOnceAndTheNewPageIsInPlace) {
  TFtpServer server({QStringLiteral("norename")});
  ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
  ASSERT_TRUE(QDir().mkpath(server.Path(QStringLiteral("www"))));
  ASSERT_TRUE(WriteBytes(server.Path(QStringLiteral("www/tmp.html")), "yesterday's page"));
  TPublishingRun run(server);
  const QString none = QStringLiteral("get tmp.txt: no command file on the server");
  ASSERT_TRUE(run.TickUntil([&] { return run.Traced(none) == 1; })) << run.rig.view.Texts().join('/').toStdString();
  ASSERT_TRUE(WriteBytes(QStringLiteral("tmp.html"), "<html>the next page</html>"));
  run.TouchPage();
  ASSERT_TRUE(run.TickUntil([&] { return run.Traced(none) == 2; })) << run.rig.view.Texts().join('/').toStdString();
  EXPECT_EQ(FileBytes(server.Path(QStringLiteral("www/tmp.html"))), QByteArray("<html>the next page</html>"));
  const QStringList notes = run.rig.view.Texts().filter(QStringLiteral("refuses to rename"));
  EXPECT_EQ(notes, QStringList{QStringLiteral("the server at %1 refuses to rename a file over tmp.html: the old "
                                              "tmp.html is renamed aside to tmp_old_.html and deleted once the new "
                                              "one has its name")
                                   .arg(server.Host())});
  EXPECT_EQ(QDir(server.Path(QStringLiteral("www"))).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("day.gif"), QStringLiteral("tmp.html")}));
  EXPECT_EQ(FileBytes(QStringLiteral("tmp.txt")), QByteArray("P2=\"1\""));
  EXPECT_EQ(run.core->Publishing->RetryDelay, 0);
}

// A server that is not there: the outage is said once, naming the server and the
// reason, and the next pass waits.
TEST(PublishingServer, AnOutageNamesTheServerAndTheReason) {
  int port = 0;
  std::unique_ptr<TPublishingRun> run;
  {
    TFtpServer gone;
    ASSERT_TRUE(gone.Error().isEmpty()) << gone.Error().toStdString();
    port = gone.Port();
    run = std::make_unique<TPublishingRun>(gone);
  }
  const QString said =
      QStringLiteral("uploads fail: put day.gif: cannot connect to 127.0.0.1:%1: Connection refused").arg(port);
  ASSERT_TRUE(run->TickUntil([&] { return run->Traced(said) == 1; }))
      << run->rig.view.Texts().join('/').toStdString();
  EXPECT_GT(run->core->Publishing->RetryDelay, 0);
}

// A pass that fails for one reason is said in one line a pass, at its first failure,
// naming how many more files wait, whether each task fails on its own (a refused
// connection) or the first one's refused login ends the pass.
TEST(PublishingServer, APassThatFailsForOneReasonIsOneLine) {
  TFtpServer server;
  ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
  int port = 0;
  std::unique_ptr<TPublishingRun> gone;
  {
    TFtpServer stopped;
    ASSERT_TRUE(stopped.Error().isEmpty()) << stopped.Error().toStdString();
    port = stopped.Port();
    gone = std::make_unique<TPublishingRun>(stopped);
  }
  const struct {
    const char* name;
    TPublishingRun* run;
    QString line;
  } cases[] = {
      {"refused connection", gone.get(),
       QStringLiteral("put day.gif cannot connect to 127.0.0.1:%1: Connection refused (2 more files waiting)").arg(port)},
      {"refused login", nullptr, QStringLiteral("put day.gif 530 Authentication failed. (2 more files waiting)")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TPublishingRun> own;
    TPublishingRun* run = c.run;
    if (!run) {
      own = std::make_unique<TPublishingRun>(server, QStringLiteral("not-the-password"));
      run = own.get();
    }
    ASSERT_TRUE(run->TickUntil([&] { return run->Traced(c.line) == 1; })) << run->rig.view.Texts().join('/').toStdString();
    // Nothing else of the pass, once it is over: no line for the page or the command
    // file of its own.
    ASSERT_TRUE(run->TickUntil([&] { return run->core->Ftp->TaskCount() == 0; }));
    QStringList failures = run->rig.view.Texts().filter(QRegularExpression(QStringLiteral("^(put|get) ")));
    EXPECT_EQ(failures, QStringList{c.line});
    run->TouchPage();
    if (c.run) {  // the next pass, after its wait: one line again
      ASSERT_TRUE(run->TickUntil([&] { return run->Traced(c.line) == 2; })) << run->rig.view.Texts().join('/').toStdString();
      ASSERT_TRUE(run->TickUntil([&] { return run->core->Ftp->TaskCount() == 0; }));
      failures = run->rig.view.Texts().filter(QRegularExpression(QStringLiteral("^(put|get) ")));
      EXPECT_EQ(failures, (QStringList{c.line, c.line}));
    }
  }
}

}  // namespace
