// Mail and webhook deliveries on libcurl against real servers on 127.0.0.1 started
// here: aiosmtpd (plain, STARTTLS with a certificate made here, a login, a login
// refused, a server that never answers) and the test web server as the webhook (JSON,
// text, basic authentication, refusals, HTTPS). Then the outbox and the alerts over
// them: a frost alert and its clearing reach both; a server down for a while gets the
// queued message once; a refused login is said once and not hammered; no secret in
// any output.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/alerts/alerts.h"
#include "core/alerts/test_alert.h"
#include "platform/mail/alert_deliveries.h"
#include "platform/mail/delivery_thread.h"
#include "support/ftp_server.h"
#include "support/http_server.h"
#include "support/qt_printers.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"
#include "support/waiting.h"

namespace {

constexpr int kWaitMs = 60000;
const QString kMailPassword = QStringLiteral("Mq9-mail-secret");
const QString kHookPassword = QStringLiteral("Hk4-hook-secret");
const QString kHookToken = QStringLiteral("Tk7-token-secret");

TAlertMessage Frost(TAlertState state = TAlertState::Raised) {
  TAlertMessage m;
  m.Id = 1;
  m.House = QStringLiteral("Haus am See");
  m.PageUrl = QStringLiteral("https://example.org/house/tmp.html");
  m.Event.Key = QStringLiteral("T2below");
  m.Event.Alert = QStringLiteral("Cellar (T2) below 3");
  m.Event.State = state;
  m.Event.Value = QStringLiteral("2.5");
  m.Event.Limit = QStringLiteral("3");
  m.Event.Unit = QStringLiteral("°C");
  m.Event.Since = Clock().Now() - 30 * kOneMinute;
  m.Event.At = Clock().Now();
  return m;
}

TMailSettings Mail(const TSmtpServer& server) {
  TMailSettings s;
  s.Host = server.Host();
  s.From = QStringLiteral("house@example.org");
  s.To = {QStringLiteral("me@example.org"), QStringLiteral("you@example.org")};
  s.TimeoutSeconds = 20;
  return s;
}

// One attempt to its end.
TDeliveryResult Deliver(IAlertDelivery& delivery, const TAlertMessage& message) {
  std::unique_ptr<IDeliveryJob> job = delivery.Start(message, {});
  if (!WaitUntil([&] { return job->Done(); }, kWaitMs)) {
    job.release()->Abandon();
    return {TDeliveryResult::TKind::Failed, QStringLiteral("(the test gave up waiting)")};
  }
  return job->Result();
}

struct TCertificate {
  TCertificate() : cert(dir.filePath(QStringLiteral("cert.pem"))), key(dir.filePath(QStringLiteral("key.pem"))) {
    made = TFtpServer::MakeCertificate(cert, key);
  }
  QTemporaryDir dir;
  QString cert, key;
  bool made = false;
};

#define REQUIRE_UP(server) ASSERT_TRUE((server).Error().isEmpty()) << (server).Error().toStdString()

TEST(MailDelivery, AMessageReachesAPlainServerWithItsEnvelopeSubjectAndBody) {
  TSmtpServer server;
  REQUIRE_UP(server);
  auto mail = MakeMailDelivery(Mail(server));
  EXPECT_EQ(mail->Describe(), QStringLiteral("mail to me@example.org, you@example.org via ") + server.Host());
  const TAlertMessage m = Frost();
  const TDeliveryResult r = Deliver(*mail, m);
  ASSERT_TRUE(r.Delivered()) << r.Text;
  ASSERT_EQ(server.Mails().size(), 1);
  const TSmtpServer::TMail got = server.Mails()[0];
  EXPECT_EQ(got.From, QStringLiteral("house@example.org"));
  EXPECT_EQ(got.To, (QStringList{QStringLiteral("me@example.org"), QStringLiteral("you@example.org")}));
  EXPECT_EQ(got.Subject, AlertSubject(m));
  EXPECT_EQ(got.Body.trimmed(), AlertBody(m));  // with its °C, decoded by Python's email package
  EXPECT_EQ(got.Header(QStringLiteral("To")), QStringLiteral("me@example.org, you@example.org"));
  EXPECT_FALSE(got.Header(QStringLiteral("Date")).isEmpty());
  EXPECT_FALSE(got.Header(QStringLiteral("Message-ID")).isEmpty());
  EXPECT_FALSE(got.Tls);
  EXPECT_EQ(server.Logins(), 0);  // no user: no login tried
}

TEST(MailDelivery, StartTlsWithTheServersCertificateCheckedAndRequiredWhereAsked) {
  TCertificate c;
  ASSERT_TRUE(c.made);
  TSmtpServer::TOptions o;
  o.CertFile = c.cert;
  o.KeyFile = c.key;
  o.RequireTls = true;
  TSmtpServer tls(o);
  REQUIRE_UP(tls);
  TSmtpServer plain;
  REQUIRE_UP(plain);

  TMailSettings s = Mail(tls);
  s.Tls = TMailTls::Require;
  s.CaFile = c.cert;
  TDeliveryResult r = Deliver(*MakeMailDelivery(s), Frost());
  ASSERT_TRUE(r.Delivered()) << r.Text;
  ASSERT_EQ(tls.Mails().size(), 1);
  EXPECT_TRUE(tls.Mails()[0].Tls);

  // try takes TLS where it is offered too.
  s.Tls = TMailTls::Try;
  EXPECT_TRUE(Deliver(*MakeMailDelivery(s), Frost()).Delivered());
  EXPECT_TRUE(tls.Mails().value(1).Tls);

  const struct {
    const char* what;
    TMailTls tls;
    bool cafile;
    bool toPlain;
    const char* says;
  } refused[] = {
      {"a certificate nobody vouches for", TMailTls::Require, false, false, "not trusted"},
      {"no TLS against a server that requires it", TMailTls::Off, false, false, "STARTTLS"},
      {"TLS required from a server without it", TMailTls::Require, true, true, "offers no STARTTLS"},
  };
  for (const auto& x : refused) {
    SCOPED_TRACE(x.what);
    TMailSettings bad = Mail(x.toPlain ? plain : tls);
    bad.Tls = x.tls;
    if (x.cafile) bad.CaFile = c.cert;
    r = Deliver(*MakeMailDelivery(bad), Frost());
    EXPECT_EQ(r.Kind, TDeliveryResult::TKind::Failed);
    EXPECT_TRUE(r.Text.contains(QString::fromUtf8(x.says))) << r.Text;
  }
  EXPECT_EQ(tls.Mails().size(), 2);
  EXPECT_EQ(plain.Mails().size(), 0);
}

TEST(MailDelivery, TheLoginIsMadeWithTheRightPasswordAndARefusalIsToldApart) {
  TCertificate c;
  ASSERT_TRUE(c.made);
  TSmtpServer::TOptions o;
  o.CertFile = c.cert;
  o.KeyFile = c.key;
  o.User = QStringLiteral("house");
  o.Password = kMailPassword;
  TSmtpServer server(o);
  REQUIRE_UP(server);
  TMailSettings s = Mail(server);
  s.Tls = TMailTls::Require;
  s.CaFile = c.cert;
  s.User = QStringLiteral("house");
  s.Password = kMailPassword;
  TDeliveryResult r = Deliver(*MakeMailDelivery(s), Frost());
  ASSERT_TRUE(r.Delivered()) << r.Text;
  ASSERT_EQ(server.Mails().size(), 1);
  EXPECT_TRUE(server.Mails()[0].Login);

  s.Password = QStringLiteral("Wrong-") + kMailPassword;
  r = Deliver(*MakeMailDelivery(s), Frost());
  EXPECT_EQ(r.Kind, TDeliveryResult::TKind::LoginRefused) << r.Text;
  EXPECT_FALSE(r.Text.contains(kMailPassword)) << r.Text;
  EXPECT_TRUE(r.Text.contains(QStringLiteral("535"))) << r.Text;
  EXPECT_EQ(server.Mails().size(), 1);
  // Without a user no login is tried, and this server takes nothing without one.
  s.User.clear();
  s.Password.clear();
  r = Deliver(*MakeMailDelivery(s), Frost());
  EXPECT_EQ(r.Kind, TDeliveryResult::TKind::Failed) << r.Text;
  EXPECT_EQ(server.Logins(), 2);
}

TEST(MailDelivery, AServerThatNeverAnswersEndsTheAttemptAtItsTimeout) {
  TSmtpServer::TOptions o;
  o.Silent = true;
  TSmtpServer server(o);
  REQUIRE_UP(server);
  TMailSettings s = Mail(server);
  s.TimeoutSeconds = 2;
  const TDeliveryResult r = Deliver(*MakeMailDelivery(s), Frost());
  EXPECT_EQ(r.Kind, TDeliveryResult::TKind::Failed);
  EXPECT_TRUE(r.Text.contains(QStringLiteral("within 2 s"))) << r.Text;
  EXPECT_TRUE(WaitUntil([] { return TDeliveryThread::Running() == 0; }, kWaitMs));
}

TEST(WebhookDelivery, JsonAndTextBodiesWithBasicAuthenticationAndNoSecretOutside) {
  THttpServer server{THttpServer::TOptions()};
  REQUIRE_UP(server);
  const QString url = QStringLiteral("http://anna:%1@127.0.0.1:%2/house?auth=%3")
                          .arg(kHookPassword)
                          .arg(server.Port())
                          .arg(kHookToken);
  TWebhookSettings s;
  s.Url = url;
  auto json = MakeWebhookDelivery(s);
  s.Format = TWebhookSettings::TFormat::Text;
  auto text = MakeWebhookDelivery(s);
  const TAlertMessage m = Frost();
  const TDeliveryResult rj = Deliver(*json, m), rt = Deliver(*text, Frost(TAlertState::Cleared));
  ASSERT_TRUE(rj.Delivered()) << rj.Text;
  ASSERT_TRUE(rt.Delivered()) << rt.Text;

  const QList<THttpServer::TPost> posts = server.Posts();
  ASSERT_EQ(posts.size(), 2);
  EXPECT_EQ(posts[0].Path, QStringLiteral("/house?auth=") + kHookToken);
  EXPECT_EQ(posts[0].Header(QStringLiteral("Authorization")),
            QStringLiteral("Basic ") + QString::fromLatin1(("anna:" + kHookPassword).toUtf8().toBase64()));
  EXPECT_EQ(posts[0].Header(QStringLiteral("Content-Type")), QStringLiteral("application/json"));
  const QJsonObject o = QJsonDocument::fromJson(posts[0].Body).object();
  EXPECT_EQ(o.value(QStringLiteral("house")).toString(), QStringLiteral("Haus am See"));
  EXPECT_EQ(o.value(QStringLiteral("alert")).toString(), QStringLiteral("Cellar (T2) below 3"));
  EXPECT_EQ(o.value(QStringLiteral("state")).toString(), QStringLiteral("raised"));
  EXPECT_DOUBLE_EQ(o.value(QStringLiteral("value")).toDouble(), 2.5);
  EXPECT_DOUBLE_EQ(o.value(QStringLiteral("limit")).toDouble(), 3);
  EXPECT_FALSE(o.value(QStringLiteral("since")).toString().isEmpty());

  EXPECT_EQ(posts[1].Header(QStringLiteral("Content-Type")), QStringLiteral("text/plain; charset=utf-8"));
  EXPECT_EQ(QString::fromUtf8(posts[1].Body), AlertBody(Frost(TAlertState::Cleared)));
  EXPECT_EQ(posts[1].Header(QStringLiteral("Title")), AlertSubject(Frost(TAlertState::Cleared)));
  EXPECT_EQ(posts[1].Header(QStringLiteral("Priority")), QStringLiteral("default"));

  for (const QString& said : {json->Describe(), rj.Text, rt.Text}) {
    EXPECT_FALSE(said.contains(kHookPassword)) << said;
    EXPECT_FALSE(said.contains(kHookToken)) << said;
  }
  EXPECT_EQ(json->Describe(), QStringLiteral("webhook http://***@127.0.0.1:%1/house?***").arg(server.Port()));
}

TEST(WebhookDelivery, RefusalsTimeoutsAndCertificatesSayWhatHappened) {
  const struct {
    int status;
    bool silent;
    TDeliveryResult::TKind kind;
    const char* says;
  } cases[] = {
      {503, false, TDeliveryResult::TKind::Failed, "answers HTTP 503: refused by the test"},
      {401, false, TDeliveryResult::TKind::LoginRefused, "answers HTTP 401"},
      {301, false, TDeliveryResult::TKind::Failed, "redirects are not followed"},
      {200, true, TDeliveryResult::TKind::Failed, "within 2 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    THttpServer::TOptions o;
    o.Status = c.status;
    o.Silent = c.silent;
    THttpServer server(o);
    REQUIRE_UP(server);
    TWebhookSettings s;
    s.Url = server.Url(QStringLiteral("hook?token=") + kHookToken);
    s.TimeoutSeconds = 2;
    const TDeliveryResult r = Deliver(*MakeWebhookDelivery(s), Frost());
    EXPECT_EQ(r.Kind, c.kind) << r.Text;
    EXPECT_TRUE(r.Text.contains(QString::fromUtf8(c.says))) << r.Text;
    EXPECT_FALSE(r.Text.contains(kHookToken)) << r.Text;
    EXPECT_EQ(server.Posts().size(), 1);
  }

  TCertificate c;
  ASSERT_TRUE(c.made);
  THttpServer::TOptions o;
  o.CertFile = c.cert;
  o.KeyFile = c.key;
  THttpServer https(o);
  REQUIRE_UP(https);
  TWebhookSettings s;
  s.Url = https.Url(QStringLiteral("hook"));
  ASSERT_TRUE(s.Url.startsWith(QStringLiteral("https://")));
  TDeliveryResult r = Deliver(*MakeWebhookDelivery(s), Frost());
  EXPECT_EQ(r.Kind, TDeliveryResult::TKind::Failed);
  EXPECT_TRUE(r.Text.contains(QStringLiteral("not trusted"))) << r.Text;
  s.CaFile = c.cert;
  r = Deliver(*MakeWebhookDelivery(s), Frost());
  EXPECT_TRUE(r.Delivered()) << r.Text;
  EXPECT_EQ(https.Posts().size(), 1);
}

// The alerts with both deliveries over real servers, on a clock the test can move on
// past the retry waits.
struct TAlertsRun {
  TAlertsRun() : clock(RealNow()), services(&clock, nullptr, nullptr) {}
  void Make(const QString& section, std::vector<std::unique_ptr<IAlertDelivery>> deliveries) {
    TAlertSetup setup;
    TAlertChannelNames names;
    names.Names.insert(QStringLiteral("T2"), QStringLiteral("Cellar"));
    setup.Rules = ParseAlertRules(AttributesOfTagText(section), names);
    setup.StateFile = dir.Path(QStringLiteral("tarnhof_alerts.json"));
    setup.OutboxFile = dir.Path(QStringLiteral("tarnhof_outbox.json"));
    setup.House = QStringLiteral("Haus am See");
    setup.Deliveries = std::move(deliveries);
    alerts = std::make_unique<TAlerts>(std::move(setup), [this](const QString& t) { said << t; });
    alerts->Start();
  }
  void Cycle(double cellar) {
    TAlertObservation o;
    o.PollComplete = true;
    o.LastPoll = Clock().Now();
    o.Temperatures[1].State = TAlertReading::TState::Value;
    o.Temperatures[1].Number = cellar;
    o.Temperatures[1].Text = QString::number(cellar);
    alerts->Cycle(o);
  }
  // Ticks (as the FTP timer does) until `done` holds.
  bool TickUntil(const std::function<bool()>& done) {
    return WaitUntil(
        [&] {
          alerts->Tick();
          return done();
        },
        kWaitMs);
  }
  int Said(const QString& part) const {
    int n = 0;
    for (const QString& s : said)
      if (s.contains(part)) ++n;
    return n;
  }
  QString Output() const {
    QString all = said.join(QLatin1Char('\n'));
    for (const QString& name : {QStringLiteral("tarnhof_alerts.json"), QStringLiteral("tarnhof_outbox.json")}) {
      QFile f(dir.Path(name));
      if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
    }
    return all;
  }

  TInTempDir dir;
  TRunningClock clock;
  ScopedServices services;
  std::unique_ptr<TAlerts> alerts;
  QStringList said;
};

const QString kFrost = QStringLiteral("<alerts T2below=\"3\" T2hysteresis=\"1\" controller=\"off\" publishing=\"off\" diskmb=\"off\" />");

TEST(AlertDelivery, AFrostAlertAndItsClearingReachMailAndWebhook) {
  TSmtpServer smtp;
  REQUIRE_UP(smtp);
  THttpServer hook{THttpServer::TOptions()};
  REQUIRE_UP(hook);
  TWebhookSettings w;
  w.Url = QStringLiteral("http://anna:%1@127.0.0.1:%2/house?auth=%3").arg(kHookPassword).arg(hook.Port()).arg(kHookToken);
  TAlertsRun run;
  run.Make(kFrost, MakeAlertDeliveries(Mail(smtp), w));

  run.Cycle(2.5);
  ASSERT_EQ(run.Said(QStringLiteral("alert raised: Cellar (T2) below 3 (2.5 °C, limit 3 °C")), 1)
      << run.said.join(QLatin1Char('\n'));
  ASSERT_TRUE(run.TickUntil([&] { return smtp.Mails().size() == 1 && hook.Posts().size() == 1; }))
      << run.said.join(QLatin1Char('\n'));
  run.Cycle(3.5);  // within the hysteresis: nothing
  run.Cycle(4.5);
  ASSERT_TRUE(run.TickUntil([&] { return run.alerts->Outbox().Count() == 0; })) << run.said.join(QLatin1Char('\n'));

  QStringList subjects, states;
  for (const auto& m : smtp.Mails()) subjects << m.Subject;
  for (const auto& p : hook.Posts())
    states << QJsonDocument::fromJson(p.Body).object().value(QStringLiteral("state")).toString();
  EXPECT_EQ(subjects, (QStringList{QStringLiteral("Haus am See: Cellar (T2) below 3: raised"),
                                   QStringLiteral("Haus am See: Cellar (T2) below 3: cleared")}));
  EXPECT_EQ(states, (QStringList{QStringLiteral("raised"), QStringLiteral("cleared")}));
  EXPECT_EQ(run.Said(QStringLiteral("alert mail delivered: ")), 2);
  EXPECT_EQ(run.Said(QStringLiteral("alert webhook delivered: ")), 2);
  EXPECT_EQ(run.Said(QStringLiteral("alert cleared: Cellar (T2) below 3 (4.5 °C)")), 1);
  // The trace, the outbox and the state file carry none of the URL's secrets.
  run.alerts->FlushFiles();
  const QString output = run.Output();
  EXPECT_FALSE(output.contains(kHookPassword));
  EXPECT_FALSE(output.contains(kHookToken));
  EXPECT_TRUE(output.contains(QStringLiteral("alert webhook delivered: Haus am See: Cellar (T2) below 3: raised")));
}

TEST(AlertDelivery, AMessageQueuedWhileTheServersAreDownArrivesOnceWhenTheyAreBack) {
  // Two ports that were free a moment ago; the servers come up on them later.
  int smtpPort = 0, hookPort = 0;
  {
    TSmtpServer a;
    REQUIRE_UP(a);
    THttpServer b{THttpServer::TOptions()};
    REQUIRE_UP(b);
    smtpPort = a.Port();
    hookPort = b.Port();
  }
  TMailSettings mail;
  mail.Host = QStringLiteral("127.0.0.1:%1").arg(smtpPort);
  mail.From = QStringLiteral("house@example.org");
  mail.To = {QStringLiteral("me@example.org")};
  TWebhookSettings w;
  w.Url = QStringLiteral("http://127.0.0.1:%1/house").arg(hookPort);
  TAlertsRun run;
  run.Make(kFrost, MakeAlertDeliveries(mail, w));
  run.Cycle(1.0);
  ASSERT_TRUE(run.TickUntil([&] { return run.Said(QStringLiteral(" fails: ")) == 2; })) << run.said.join(QLatin1Char('\n'));
  EXPECT_EQ(run.Said(QStringLiteral("cannot connect to ")), 2) << run.said.join(QLatin1Char('\n'));

  // A restart while they are down: the message is in the outbox file.
  run.alerts.reset();
  run.Make(kFrost, MakeAlertDeliveries(mail, w));
  ASSERT_EQ(run.alerts->Outbox().Count(), 1);
  run.Cycle(1.0);  // still raised: not raised again
  EXPECT_EQ(run.alerts->Outbox().Count(), 1);

  TSmtpServer::TOptions so;
  so.Port = smtpPort;
  TSmtpServer smtp(so);
  REQUIRE_UP(smtp);
  THttpServer::TOptions ho;
  ho.Port = hookPort;
  THttpServer hook(ho);
  REQUIRE_UP(hook);
  // The waits between attempts pass on the program's clock.
  ASSERT_TRUE(run.TickUntil([&] {
    run.clock.JumpSeconds(5);
    return run.alerts->Outbox().Count() == 0;
  })) << run.said.join(QLatin1Char('\n'));
  for (int i = 0; i < 50; ++i) {
    run.clock.JumpSeconds(60);
    run.alerts->Tick();
    run.Cycle(1.0);
  }
  EXPECT_TRUE(WaitUntil([] { return TDeliveryThread::Running() == 0; }, kWaitMs));
  EXPECT_EQ(smtp.Mails().size(), 1);
  EXPECT_EQ(hook.Posts().size(), 1);
  EXPECT_EQ(smtp.Mails().value(0).Subject, QStringLiteral("Haus am See: Cellar (T2) below 3: raised"));
}

TEST(AlertDelivery, ARefusedLoginIsSaidOnceAndTheServerIsNotHammered) {
  TSmtpServer::TOptions o;
  o.RefuseLogin = true;
  TSmtpServer smtp(o);
  REQUIRE_UP(smtp);
  TMailSettings mail = Mail(smtp);
  mail.User = QStringLiteral("house");
  mail.Password = kMailPassword;
  TAlertsRun run;
  run.Make(kFrost, MakeAlertDeliveries(mail, TWebhookSettings()));
  run.Cycle(1.0);
  ASSERT_TRUE(run.TickUntil([&] { return run.Said(QStringLiteral("refuses the login")) == 1; }))
      << run.said.join(QLatin1Char('\n'));
  EXPECT_EQ(smtp.Logins(), 1);
  // Fifty-nine minutes of FTP timer ticks: not one more login.
  for (int minute = 0; minute < 59; ++minute) {
    run.clock.JumpSeconds(60);
    for (int i = 0; i < 3; ++i) run.alerts->Tick();
  }
  EXPECT_TRUE(WaitUntil([] { return TDeliveryThread::Running() == 0; }, kWaitMs));
  EXPECT_EQ(smtp.Logins(), 1);
  // After the hour one more, refused again and not said again.
  run.clock.JumpSeconds(120);
  ASSERT_TRUE(run.TickUntil([&] { return smtp.Logins() == 2 && !run.alerts->Outbox().Busy(); }));
  EXPECT_EQ(run.Said(QStringLiteral("refuses the login")), 1);
  EXPECT_EQ(run.alerts->Outbox().Count(), 1);
  EXPECT_FALSE(run.Output().contains(kMailPassword));
}

TEST(AlertDelivery, TheTestMessageSaysForEachDeliveryWhetherItArrived) {
  TSmtpServer smtp;
  REQUIRE_UP(smtp);
  THttpServer::TOptions o;
  o.Status = 503;
  THttpServer hook(o);
  REQUIRE_UP(hook);
  TWebhookSettings w;
  w.Url = hook.Url(QStringLiteral("house?token=") + kHookToken);
  auto deliveries = MakeAlertDeliveries(Mail(smtp), w);
  const QList<TTestAlertResult> results =
      SendTestAlert({deliveries[0].get(), deliveries[1].get()}, TestAlertMessage(QStringLiteral("Haus am See"), QString()));
  ASSERT_EQ(results.size(), 2);
  EXPECT_TRUE(results[0].Result.Delivered()) << results[0].Result.Text;
  EXPECT_TRUE(results[0].Delivery.startsWith(QStringLiteral("mail to me@example.org")));
  EXPECT_FALSE(results[1].Result.Delivered());
  EXPECT_TRUE(results[1].Result.Text.contains(QStringLiteral("HTTP 503"))) << results[1].Result.Text;
  EXPECT_FALSE(results[1].Delivery.contains(kHookToken));
  ASSERT_EQ(smtp.Mails().size(), 1);
  EXPECT_EQ(smtp.Mails()[0].Subject, QStringLiteral("Haus am See: test message"));
  EXPECT_EQ(hook.Posts().size(), 1);
}

}  // namespace

namespace {

// tls="try" against a server that offers no STARTTLS (as one behind a man in the middle
// who strips it): the mail goes, the password went in clear, and the first attempt
// says so once for that server; one with STARTTLS says nothing. The start-up warnings:
// every mail tls="try", and an http:// webhook that carries a user, password or token.
TEST(MailDelivery, TlsTriedWithoutStartTlsSaysOnceThatThePasswordWentInClear) {
  TCertificate c;
  ASSERT_TRUE(c.made);
  TSmtpServer::TOptions plainLogin;
  plainLogin.User = QStringLiteral("house");
  plainLogin.Password = kMailPassword;
  TSmtpServer plain(plainLogin);
  REQUIRE_UP(plain);
  TSmtpServer::TOptions tlsLogin = plainLogin;
  tlsLogin.CertFile = c.cert;
  tlsLogin.KeyFile = c.key;
  TSmtpServer tls(tlsLogin);
  REQUIRE_UP(tls);
  const QString inClear = QStringLiteral("the mail server at %1 offers no STARTTLS: with tls=\"try\" the password was "
                                         "sent in clear")
                              .arg(plain.Host());
  for (int attempt = 0; attempt < 3; ++attempt) {
    for (const TSmtpServer* server : {&plain, &tls}) {
      TMailSettings s = Mail(*server);
      s.Tls = TMailTls::Try;
      s.CaFile = c.cert;
      s.User = QStringLiteral("house");
      s.Password = kMailPassword;
      const TDeliveryResult r = Deliver(*MakeMailDelivery(s), Frost());
      ASSERT_TRUE(r.Delivered()) << r.Text;
      EXPECT_FALSE(r.Text.contains(kMailPassword));
      if (server == &plain && attempt == 0)
        EXPECT_TRUE(r.Text.startsWith(QStringLiteral("delivered: ") + inClear)) << r.Text;
      else
        EXPECT_EQ(r.Text, QStringLiteral("delivered"));
    }
  }
  EXPECT_EQ(plain.Mails().size(), 3);
  EXPECT_TRUE(plain.Mails().value(0).Login);
  EXPECT_FALSE(plain.Mails().value(0).Tls);
  EXPECT_TRUE(tls.Mails().value(0).Tls);
}

TEST(AlertDelivery, StartUpWarnsOfMailTlsTriedAndOfSecretsInAnHttpWebhook) {
  TMailSettings mail;
  mail.Host = QStringLiteral("smtp.example.org");
  mail.From = QStringLiteral("house@example.org");
  mail.To = {QStringLiteral("me@example.org")};
  const auto hook = [](const QString& url) {
    TWebhookSettings w;
    w.Url = url;
    return w;
  };
  const QString mailWarning = QStringLiteral("mail tls=\"try\": a server that offers no STARTTLS");
  const struct {
    const char* name;
    TMailTls tls;
    QString url;
    QStringList said;  // each in one warning, in order; none: no warning
  } cases[] = {
      {"mail tls try", TMailTls::Try, QString(), {mailWarning}},
      {"mail tls required, https webhook with a token", TMailTls::Require,
       QStringLiteral("https://anna:%1@ntfy.example.org/house?auth=%2").arg(kHookPassword, kHookToken), {}},
      {"plain mail, http webhook without secrets", TMailTls::Off, QStringLiteral("http://127.0.0.1:8080/house?x=1"), {}},
      {"http webhook with a user and password", TMailTls::Off,
       QStringLiteral("http://anna:%1@hooks.example.org/house").arg(kHookPassword),
       {QStringLiteral("webhook http://***@hooks.example.org/house is http:// and carries a user name and a "
                       "password: it crosses the network readable by anyone on the way; use https://")}},
      {"http webhook with a token parameter", TMailTls::Try,
       QStringLiteral("http://hooks.example.org/house?topic=cellar&token=%1").arg(kHookToken),
       {mailWarning, QStringLiteral("carries a token in its query")}},
      {"http webhook with an api key", TMailTls::Off, QStringLiteral("HTTP://hooks.example.org/h?api_key=%1").arg(kHookToken),
       {QStringLiteral("use https://")}},
      {"http webhook with a secret", TMailTls::Off, QStringLiteral("http://hooks.example.org/h?secret=%1").arg(kHookToken),
       {QStringLiteral("carries a token in its query")}},
      {"http webhook whose query names an author", TMailTls::Off,
       QStringLiteral("http://hooks.example.org/h?author=anna&topic=cellar"), {}},
  };
  for (const auto& x : cases) {
    SCOPED_TRACE(x.name);
    mail.Tls = x.tls;
    const QStringList warnings = DeliveryWarnings(mail, hook(x.url));
    ASSERT_EQ(warnings.size(), x.said.size()) << warnings.join(QLatin1Char('\n'));
    for (qsizetype i = 0; i < warnings.size(); ++i) EXPECT_TRUE(warnings[i].contains(x.said[i])) << warnings[i];
    for (const QString& w : warnings) {
      EXPECT_FALSE(w.contains(kHookPassword)) << w;
      EXPECT_FALSE(w.contains(kHookToken)) << w;
    }
  }
  EXPECT_TRUE(DeliveryWarnings(TMailSettings(), TWebhookSettings()).isEmpty());
}

}  // namespace
