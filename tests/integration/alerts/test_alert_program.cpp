// The alerts in the running program: the control cycle on the simulator driven to a
// frost value, with aiosmtpd (STARTTLS, a login whose password is asked once) and the
// test web server as the webhook: the raise and the clearing reach both, the page
// carries the banner while the alert stands, and no output or file holds a secret.
// Then tarnhof --test-alert, the built program, against the same kinds of servers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "core/controller/raw_data.h"
#include "platform/mail/alert_deliveries.h"
#include "support/file_bytes.h"
#include "support/ftp_server.h"
#include "support/http_server.h"
#include "support/program_finder.h"
#include "support/qt_printers.h"
#include "support/sim_process.h"
#include "support/smtp_server.h"
#include "support/waiting.h"
#include "unit/app/app_rig.h"

namespace {

constexpr int kWaitMs = 60000;
const QString kMailPassword = QStringLiteral("Mq9-mail-secret");
const QString kHookPassword = QStringLiteral("Hk4-hook-secret");
const QString kHookToken = QStringLiteral("Tk7-token-secret");

struct TCertificate {
  TCertificate() : cert(dir.filePath(QStringLiteral("cert.pem"))), key(dir.filePath(QStringLiteral("key.pem"))) {
    made = TFtpServer::MakeCertificate(cert, key);
  }
  QTemporaryDir dir;
  QString cert, key;
  bool made = false;
};

TSmtpServer::TOptions LoginServer(const TCertificate& c) {
  TSmtpServer::TOptions o;
  o.CertFile = c.cert;
  o.KeyFile = c.key;
  o.User = QStringLiteral("house");
  o.Password = kMailPassword;
  return o;
}

QString HookUrl(const THttpServer& hook) {
  return QStringLiteral("http://anna:%1@127.0.0.1:%2/house?auth=%3").arg(kHookPassword).arg(hook.Port()).arg(kHookToken);
}

#define REQUIRE_UP(server) ASSERT_TRUE((server).Error().isEmpty()) << (server).Error().toStdString()

void ExpectNoSecret(const QString& where, const QString& text) {
  for (const QString& secret : {kMailPassword, kHookPassword, kHookToken})
    EXPECT_FALSE(text.contains(secret)) << where.toStdString() << " shows " << secret.toStdString();
}

TEST(AlertProgram, AFrostOnTheSimulatorReachesMailAndWebhookAndItsClearingToo) {
  TCertificate c;
  ASSERT_TRUE(c.made);
  TSmtpServer smtp(LoginServer(c));
  REQUIRE_UP(smtp);
  THttpServer hook{THttpServer::TOptions()};
  REQUIRE_UP(hook);

  TRunningClock clock;
  TAppRig rig(&clock, nullptr);
  TSimProcess sim({QStringLiteral("--no-pace"), QStringLiteral("--set"), QStringLiteral("T2=5.0")});
  ASSERT_FALSE(sim.Path().isEmpty());
  ASSERT_TRUE(QFile::link(sim.Path(), QStringLiteral("ports/com5")));
  rig.WriteConfig(QStringLiteral("<temperature T2=\"Cellar\" />\r\n"
                                 "<alerts T2below=\"3\" T2hysteresis=\"1\" />\r\n"
                                 "<mail host=\"%1\" tls=\"require\" cafile=\"%2\" from=\"house@example.org\" "
                                 "to=\"me@example.org\" user=\"house\" />\r\n"
                                 "<webhook url=\"%3\" />")
                      .arg(smtp.Host(), c.cert, HookUrl(hook)),
                  QStringLiteral("url=\"https://example.org/house/tmp.html\" "));
  rig.answers[QStringLiteral("mailpw")] = kMailPassword;
  rig.makeAlertDeliveries = MakeAlertDeliveries;
  TMainCore& core = rig.Start();
  // The password is asked once, hidden, and kept only encoded.
  EXPECT_EQ(rig.asked, QStringList{QStringLiteral("Input mail pw: hidden")});
  EXPECT_FALSE(rig.store.values.value(QStringLiteral("mailpw")).isEmpty());
  EXPECT_EQ(rig.store.values.value(QStringLiteral("mailhost")), smtp.Host());
  ASSERT_NE(core.Alerts, nullptr);

  const auto tick = [&] {
    clock.JumpSeconds(10);
    core.tmMainTimer();
  };
  const auto deliverUntil = [&](const std::function<bool()>& done) {
    return WaitUntil(
        [&] {
          core.tmFtpTimer();
          return done();
        },
        kWaitMs);
  };
  tick();
  ASSERT_GT(core.RawData->LastDataTime, 0);
  EXPECT_FALSE(core.Alerts->AnyRaised());
  EXPECT_FALSE(FileBytes(core.PageFile).contains("id=\"alerts\""));

  sim.Command(QStringLiteral("set T2=2.5"));
  tick();
  ASSERT_TRUE(core.Alerts->AnyRaised()) << rig.view.Texts().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(rig.view.Texts().filter(QStringLiteral("alert raised: Cellar (T2) below 3 (2.5 °C, limit 3 °C")).size(), 1);
  // The banner comes with the raise, before the file interval is over.
  EXPECT_TRUE(QString::fromUtf8(FileBytes(core.PageFile)).contains(QStringLiteral("Cellar (T2) below 3 since ")));
  ASSERT_TRUE(deliverUntil([&] { return smtp.Mails().size() == 1 && hook.Posts().size() == 1; }))
      << rig.view.Texts().join(QLatin1Char('\n')).toStdString();

  sim.Command(QStringLiteral("set T2=3.5"));  // within the hysteresis
  tick();
  EXPECT_TRUE(core.Alerts->AnyRaised());
  sim.Command(QStringLiteral("set T2=4.5"));
  tick();
  EXPECT_FALSE(core.Alerts->AnyRaised());
  EXPECT_FALSE(FileBytes(core.PageFile).contains("id=\"alerts\""));
  ASSERT_TRUE(deliverUntil([&] { return smtp.Mails().size() == 2 && hook.Posts().size() == 2; }))
      << rig.view.Texts().join(QLatin1Char('\n')).toStdString();

  QStringList subjects, states;
  for (const auto& m : smtp.Mails()) {
    subjects << m.Subject;
    EXPECT_TRUE(m.Login && m.Tls);
    EXPECT_TRUE(m.Body.contains(QStringLiteral("https://example.org/house/tmp.html"))) << m.Body.toStdString();
  }
  for (const auto& p : hook.Posts())
    states << QJsonDocument::fromJson(p.Body).object().value(QStringLiteral("state")).toString();
  EXPECT_EQ(subjects, (QStringList{QStringLiteral("Haus: Cellar (T2) below 3: raised"),
                                   QStringLiteral("Haus: Cellar (T2) below 3: cleared")}));
  EXPECT_EQ(states, (QStringList{QStringLiteral("raised"), QStringLiteral("cleared")}));
  EXPECT_EQ(rig.view.Texts().filter(QStringLiteral("alert cleared: Cellar (T2) below 3")).size(), 1);

  core.FormDestroy();
  QString output = rig.view.Texts().join(QLatin1Char('\n')) + rig.messages.Shown().join(QLatin1Char('\n'));
  // Every file the program wrote (the configuration is the owner's own).
  for (const QString& file : QDir().entryList(QDir::Files))
    if (file != QLatin1String("tarnhof.xml")) output += QString::fromUtf8(FileBytes(file));
  for (const QString& value : rig.store.values) output += value;
  ExpectNoSecret(QStringLiteral("the trace, the messages, the files and the store"), output);
  EXPECT_TRUE(QFile::exists(QStringLiteral("tarnhof_alerts.json")));
  EXPECT_TRUE(QFile::exists(QStringLiteral("tarnhof_outbox.json")));
}

// tarnhof --test-alert as the owner runs it after setting the deliveries up.
class TestAlertCommand : public ::testing::Test {
 protected:
  struct TRun {
    int Exit = -1;
    QString Out, Err;
  };
  void Config(const QString& sections) {
    ASSERT_TRUE(WriteBytes(dir_.filePath(QStringLiteral("tarnhof.xml")),
                           (QStringLiteral("<?xml version=\"1.0\"?>\r\n<tarnhof>\r\n <data title=\"Haus am See\" />\r\n") +
                            sections + QStringLiteral("\r\n</tarnhof>\r\n"))
                               .toUtf8()));
  }
  TRun Run() {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("HOME"), dir_.path());
    p.setProcessEnvironment(env);
    p.start(FindProgram(QStringLiteral("src/app/tarnhof")), {QStringLiteral("--test-alert"), QStringLiteral("--dir"), dir_.path()});
    TRun run;
    if (!p.waitForFinished(180000)) {
      p.kill();
      p.waitForFinished();
      return run;
    }
    run.Exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.Out = QString::fromUtf8(p.readAllStandardOutput());
    run.Err = QString::fromUtf8(p.readAllStandardError());
    ExpectNoSecret(QStringLiteral("--test-alert"), run.Out + run.Err);
    return run;
  }
  QTemporaryDir dir_;
};

TEST_F(TestAlertCommand, SaysForEachDeliveryWhetherItArrivedAndExitsZeroOnlyWhenAllDid) {
  TCertificate c;
  ASSERT_TRUE(c.made);
  TSmtpServer smtp(LoginServer(c));
  REQUIRE_UP(smtp);
  THttpServer::TOptions refusing;
  refusing.Status = 500;
  THttpServer hook{THttpServer::TOptions()};
  REQUIRE_UP(hook);
  THttpServer broken(refusing);
  REQUIRE_UP(broken);
  const QString mail = QStringLiteral("<mail host=\"%1\" tls=\"require\" cafile=\"%2\" from=\"house@example.org\" "
                                      "to=\"me@example.org\" user=\"house\" pw=\"%3\" />\r\n")
                           .arg(smtp.Host(), c.cert, kMailPassword);

  Config(mail + QStringLiteral("<webhook url=\"%1\" format=\"text\" />").arg(HookUrl(hook)));
  TRun run = Run();
  EXPECT_EQ(run.Exit, 0) << run.Out.toStdString() << run.Err.toStdString();
  EXPECT_EQ(run.Out, QStringLiteral("test alert: mail to me@example.org via %1: arrived at the server\n"
                                    "test alert: webhook http://***@127.0.0.1:%2/house?***: arrived at the server\n")
                         .arg(smtp.Host())
                         .arg(hook.Port()));
  ASSERT_EQ(smtp.Mails().size(), 1);
  EXPECT_TRUE(smtp.Mails()[0].Login);
  EXPECT_TRUE(smtp.Mails()[0].Subject.contains(QStringLiteral("Haus am See"))) << smtp.Mails()[0].Subject.toStdString();
  ASSERT_EQ(hook.Posts().size(), 1);

  // One delivery refused: said, and the exit code tells.
  Config(mail + QStringLiteral("<webhook url=\"%1\" />").arg(broken.Url(QStringLiteral("hook?token=") + kHookToken)));
  run = Run();
  EXPECT_EQ(run.Exit, 1);
  EXPECT_TRUE(run.Out.contains(QStringLiteral("via %1: arrived at the server\n").arg(smtp.Host()))) << run.Out.toStdString();
  EXPECT_TRUE(run.Out.contains(QStringLiteral("test alert: webhook http://127.0.0.1:%1/hook?***: not delivered: ")
                                   .arg(broken.Port())))
      << run.Out.toStdString();
  EXPECT_EQ(smtp.Mails().size(), 2);

  // Nothing configured.
  Config(QString());
  run = Run();
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(run.Out, QStringLiteral("no alert delivery configured in tarnhof.xml: add a mail or a webhook section\n"));
  // The test touched no alert state.
  EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("tarnhof_alerts.json"))));
  EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("tarnhof_outbox.json"))));
}

}  // namespace
