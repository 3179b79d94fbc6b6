// The FTP timer's publishing with the program's FTP worker against a real server:
// the files and archive copies the server ends up with and the command file that
// comes back.
#include <gtest/gtest.h>

#include <QThread>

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
  QStringList onServer = files;
  onServer << QStringLiteral("day_2024-05-01_13h.gif") << QStringLiteral("tmp.txt");
  onServer.sort();
  EXPECT_EQ(QDir(server.Path(QStringLiteral("www"))).entryList(QDir::Files, QDir::Name), onServer);
  EXPECT_EQ(FileBytes(server.Path(QStringLiteral("www/day_2024-05-01_13h.gif"))), QByteArray("yesterday's day"));
  for (const QString& f : files) EXPECT_TRUE(FileBytes(server.Path(QStringLiteral("www/") + f)) == FileBytes(f)) << f.toStdString();
  EXPECT_EQ(FileBytes(QStringLiteral("tmp.txt")), QByteArray("P3=\"1\""));
  EXPECT_EQ(core.Publishing->RetryDelay, 0);
}

}  // namespace
