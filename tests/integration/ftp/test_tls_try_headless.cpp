// tarnhof --headless with the simulator and servers without TLS, as a man in the middle
// who strips it leaves them: with tls="try" the start says that a password may go in
// clear (FTP and mail) and that an http:// webhook carries a token; the first FTP login
// that went in clear is said once; and a refused FTP login costs one login on the
// server, not one for each file queued behind it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/file_bytes.h"
#include "support/ftp_server.h"
#include "support/headless_program.h"
#include "support/sim_process.h"
#include "support/smtp_server.h"

namespace {

constexpr int kWaitMs = 60000;

class TlsTryHeadless : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("ports")));
  }
  QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
  void Run() { ASSERT_TRUE(program_.Start(dir_.path(), {QStringLiteral("--cycle-ms"), QStringLiteral("300")})); }
  bool WaitFor(const std::function<bool()>& done) { return program_.WaitFor(done, kWaitMs); }
  int Count(const QByteArray& part) const { return int(program_.Trace().count(part)); }
  void Configure(const TFtpServer& ftp, const QString& ftpPassword, const TSmtpServer& smtp) {
    ASSERT_TRUE(WriteBytes(
        Path(QStringLiteral("tarnhof.xml")),
        (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
                        " <data title=\"Test house\" ports=\"ports\" />\r\n"
                        " <temperature T1=\"Kitchen\" />\r\n"
                        " <ftp host=\"%1\" user=\"%2\" pw=\"%3\" tls=\"try\" />\r\n"
                        " <mail host=\"%4\" tls=\"try\" from=\"house@example.org\" to=\"me@example.org\" "
                        "user=\"house\" pw=\"Mq9-mail-secret\" />\r\n"
                        " <webhook url=\"http://127.0.0.1:9/house?token=Tk7-token-secret\" />\r\n"
                        " <alerts T1above=\"25\" controller=\"off\" publishing=\"off\" diskmb=\"off\" />\r\n</tarnhof>\r\n")
             .arg(ftp.Host(), TFtpServer::kUser, ftpPassword, smtp.Host()))
            .toUtf8()));
  }

  QTemporaryDir dir_;
  THeadlessProgram program_;
};

TEST_F(TlsTryHeadless, ThePasswordInClearIsSaidAtStartAndOnceWhenItHappens) {
  TSimProcess sim({QStringLiteral("--no-pace"), QStringLiteral("--set"), QStringLiteral("T1=30")});
  ASSERT_FALSE(sim.Path().isEmpty());
  ASSERT_TRUE(QFile::link(sim.Path(), Path(QStringLiteral("ports/com5"))));
  TFtpServer ftp;
  ASSERT_TRUE(ftp.Error().isEmpty()) << ftp.Error().toStdString();
  // The alert that every reading raises goes by mail, over a login in clear.
  TSmtpServer::TOptions login;
  login.User = QStringLiteral("house");
  login.Password = QStringLiteral("Mq9-mail-secret");
  TSmtpServer smtp(login);
  ASSERT_TRUE(smtp.Error().isEmpty()) << smtp.Error().toStdString();
  Configure(ftp, TFtpServer::kPassword, smtp);
  Run();
  // A whole pass, each transfer over a login in clear or the connection one made: the
  // page, the command file's fetch and status.json at least (the pictures too when the
  // first poll was complete, which a busy machine may not give).
  ASSERT_TRUE(WaitFor([&] { return Count("put tmp.html ok") >= 1 && Count("put status.json ok") >= 1; }))
      << program_.Trace().toStdString();
  EXPECT_EQ(Count("ftp tls=\"try\": a server that refuses TLS gets the password in clear"), 1) << program_.Trace().toStdString();
  EXPECT_EQ(Count("mail tls=\"try\": a server that offers no STARTTLS"), 1) << program_.Trace().toStdString();
  EXPECT_EQ(Count("is http:// and carries a token in its query"), 1) << program_.Trace().toStdString();
  const QByteArray inClear = QStringLiteral("the FTP server at %1 offers no TLS: with tls=\"try\" the password was sent "
                                            "in clear")
                                 .arg(ftp.Host())
                                 .toUtf8();
  EXPECT_EQ(Count(inClear), 1) << program_.Trace().toStdString();
  const QByteArray mailInClear = QStringLiteral("the mail server at %1 offers no STARTTLS: with tls=\"try\" the password "
                                                "was sent in clear")
                                     .arg(smtp.Host())
                                     .toUtf8();
  ASSERT_TRUE(WaitFor([&] { return Count(mailInClear) >= 1; })) << program_.Trace().toStdString();
  EXPECT_FALSE(smtp.Mails().isEmpty());
  EXPECT_EQ(Count(mailInClear), 1) << program_.Trace().toStdString();
  EXPECT_FALSE(program_.Trace().contains(TFtpServer::kPassword.toUtf8()));
  EXPECT_FALSE(program_.Trace().contains("Tk7-token-secret"));
  EXPECT_FALSE(program_.Trace().contains("Mq9-mail-secret"));
}

TEST_F(TlsTryHeadless, ARefusedLoginCostsOneLoginForTheFilesQueuedBehindIt) {
  TSimProcess sim({QStringLiteral("--no-pace")});
  ASSERT_FALSE(sim.Path().isEmpty());
  ASSERT_TRUE(QFile::link(sim.Path(), Path(QStringLiteral("ports/com5"))));
  TFtpServer::TOptions quick;
  quick.RefusalDelaySeconds = 0;
  TFtpServer ftp(quick);
  ASSERT_TRUE(ftp.Error().isEmpty()) << ftp.Error().toStdString();
  TSmtpServer smtp;
  ASSERT_TRUE(smtp.Error().isEmpty()) << smtp.Error().toStdString();
  Configure(ftp, QStringLiteral("not-the-Wq7-password"), smtp);
  Run();
  // The first pass queues the page, the pictures and the command file; each of them
  // is refused, one login only. (A task that had logged in again would have been
  // refused, and counted by the server, before its result was traced.)
  ASSERT_TRUE(WaitFor([&] { return Count("530 Authentication failed") >= 3; })) << program_.Trace().toStdString();
  EXPECT_EQ(ftp.Log().count("failed login"), 1) << ftp.Log().toStdString();
  EXPECT_EQ(Count("ftp login refused by"), 1) << program_.Trace().toStdString();
  EXPECT_EQ(Count("offers no TLS: with tls=\"try\" the password was sent in clear"), 1) << program_.Trace().toStdString();
}

}  // namespace
