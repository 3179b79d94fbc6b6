// The engine and the outbox together as the control cycle uses them, on the test clock
// with scripted deliveries: what is said, what is queued, the files written off the
// main thread (the outbox first), a file that cannot be written, and a restart.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "alert_rig.h"
#include "core/alerts/alerts.h"
#include "core/support/file_writes.h"
#include "support/qt_printers.h"
#include "support/scripted_delivery.h"
#include "support/temp_dir.h"

namespace {

const QString kSection = QStringLiteral("<alerts T2below=\"3\" controller=\"10\" publishing=\"off\" diskmb=\"off\" />");

struct TAlertsRig {
  TAlertsRig() : clock(May1At(12, 0)), services(&clock, nullptr, nullptr) {}
  void Make() {
    auto* mail = new TScriptedDelivery(QStringLiteral("mail"));
    auto* hook = new TScriptedDelivery(QStringLiteral("webhook"));
    this->mail = mail->State();
    this->hook = hook->State();
    TAlertSetup setup;
    setup.Rules = ParseAlertRules(AttributesOfTagText(kSection), RigNames());
    setup.StateFile = dir.Path(QStringLiteral("tarnhof_alerts.json"));
    setup.OutboxFile = dir.Path(QStringLiteral("tarnhof_outbox.json"));
    setup.House = QStringLiteral("Haus am See");
    setup.PageUrl = QStringLiteral("https://example.org/house/tmp.html");
    setup.Deliveries.emplace_back(mail);
    setup.Deliveries.emplace_back(hook);
    alerts.reset();
    alerts = std::make_unique<TAlerts>(std::move(setup), [this](const QString& t) { said << t; });
    alerts->Start();
  }
  QList<TAlertEvent> Cycle(double cellar, bool polled = true) {
    clock.AdvanceMs(10000);
    TAlertObservation o;
    if (polled) {
      o = Polled(clock.Now());
      o.Temperatures[1] = Reading(cellar);
      lastPoll = clock.Now();
    }
    o.LastPoll = lastPoll;  // as the data set keeps it
    return alerts->Cycle(o);
  }
  QByteArray File(const QString& name) {
    alerts->FlushFiles();
    QFile f(dir.Path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  TInTempDir dir;
  TTestClock clock;
  ScopedServices services;
  std::unique_ptr<TAlerts> alerts;
  std::shared_ptr<TScriptedDelivery::TState> mail, hook;
  QStringList said;
  TDateTime lastPoll = 0;
};

TEST(Alerts, EachEventIsSaidOnceQueuedForEveryDeliveryAndKeptBeforeItsState) {
  TAlertsRig rig;
  rig.Make();
  ASSERT_EQ(rig.Cycle(2.5).size(), 1);
  EXPECT_EQ(rig.said, QStringList{QStringLiteral("alert raised: Cellar (T2) below 3 (2.5 °C, limit 3 °C, since 2024-05-01 12:00)")});
  EXPECT_EQ(rig.alerts->Outbox().Count(), 1);
  // Both files are written; the outbox holds the message, the states the alert.
  const QJsonObject outbox = QJsonDocument::fromJson(rig.File(QStringLiteral("tarnhof_outbox.json"))).object();
  EXPECT_EQ(outbox.value(QStringLiteral("messages")).toArray().size(), 1);
  EXPECT_TRUE(rig.File(QStringLiteral("tarnhof_alerts.json")).contains("\"T2below\""));
  // The cycle starts the deliveries; the next tick collects them.
  rig.alerts->Tick();
  EXPECT_EQ(rig.mail->Delivered.size(), 1);
  EXPECT_EQ(rig.hook->Delivered.size(), 1);
  EXPECT_EQ(rig.mail->Delivered[0].PageUrl, QStringLiteral("https://example.org/house/tmp.html"));
  EXPECT_EQ(rig.alerts->Outbox().Count(), 0);
  EXPECT_TRUE(rig.said.contains(QStringLiteral("alert mail delivered: Haus am See: Cellar (T2) below 3: raised")));
  for (int i = 0; i < 30; ++i) rig.Cycle(2.0);
  EXPECT_EQ(rig.mail->Attempts.size(), 1);  // raised once

  ASSERT_EQ(rig.alerts->Raised().size(), 1);
  EXPECT_EQ(rig.alerts->Raised()[0].Text, QStringLiteral("Cellar (T2) below 3"));
  EXPECT_FALSE(rig.alerts->ControllerSilent());

  // Ten minutes without a complete poll: the controller alert, since the last poll.
  const TDateTime lastPoll = rig.clock.Now();
  for (int i = 0; i < 60; ++i) rig.Cycle(0, false);
  TDateTime since = 0;
  EXPECT_TRUE(rig.alerts->ControllerSilent(&since));
  EXPECT_EQ(since, lastPoll);
  rig.Cycle(5);
  EXPECT_FALSE(rig.alerts->ControllerSilent());
  EXPECT_TRUE(rig.said.contains(QStringLiteral("alert cleared: controller not answering")));
  EXPECT_TRUE(rig.said.contains(QStringLiteral("alert cleared: Cellar (T2) below 3 (5 °C)")));
}

TEST(Alerts, ARestartRaisesNothingAgainAndSendsWhatWasNotDelivered) {
  TAlertsRig rig;
  rig.Make();
  rig.mail->Hold = true;  // the mail server never finishes
  rig.Cycle(2.5);
  rig.alerts->Tick();
  EXPECT_EQ(rig.hook->Delivered.size(), 1);
  rig.Make();  // the program ends and starts again
  EXPECT_EQ(rig.alerts->Outbox().Count(), 1);
  EXPECT_EQ(rig.alerts->Outbox().Waiting(QStringLiteral("webhook")), 0);
  rig.Cycle(2.5);
  rig.alerts->Tick();
  EXPECT_EQ(rig.mail->Delivered.size(), 1);
  EXPECT_EQ(rig.hook->Attempts.size(), 0);  // the webhook had it already
  EXPECT_EQ(rig.alerts->Outbox().Count(), 0);
  EXPECT_EQ(rig.said.count(QStringLiteral("alert raised: Cellar (T2) below 3 (2.5 °C, limit 3 °C, since 2024-05-01 12:00)")), 1);
}

TEST(Alerts, AFileThatCannotBeWrittenIsSaidOnceAndWrittenAgainAtTheNextCycle) {
  TAlertsRig rig;
  rig.Make();
  {
    TFileWriterScope full([](QFileDevice&, const char*, qint64, QString& error) {
      error = QStringLiteral("No space left on device");
      return qint64(-1);
    });
    rig.Cycle(2.5);
    rig.alerts->FlushFiles();
    rig.alerts->Tick();
    rig.alerts->FlushFiles();
    rig.Cycle(2.5);
    rig.alerts->FlushFiles();
  }
  rig.alerts->Tick();
  // The outbox and the states both failed: said once for the two.
  const QStringList failures = rig.said.filter(QStringLiteral("cannot write"));
  ASSERT_EQ(failures.size(), 1) << rig.said.join(QLatin1Char('\n'));
  EXPECT_TRUE(failures[0].contains(QStringLiteral("No space left on device"))) << failures[0];
  EXPECT_FALSE(QFile::exists(rig.dir.Path(QStringLiteral("tarnhof_alerts.json"))));
  rig.Cycle(2.5);
  rig.alerts->FlushFiles();
  rig.alerts->Tick();
  EXPECT_TRUE(rig.File(QStringLiteral("tarnhof_alerts.json")).contains("\"T2below\""));
  for (int i = 0; i < 3; ++i) rig.Cycle(2.5);
  rig.alerts->FlushFiles();
  // And the recovery once, when both are on the disk.
  const QStringList back = rig.said.filter(QStringLiteral("written again"));
  ASSERT_EQ(back.size(), 1) << rig.said.join(QLatin1Char('\n'));
  EXPECT_TRUE(back[0].contains(QStringLiteral("tarnhof_outbox.json")) && back[0].contains(QStringLiteral("tarnhof_alerts.json")))
      << back[0];
}

// A nearly full disk: the outbox (the larger file) does not fit, the state would. The
// state that says the alert was sent is written only once its message is in the
// outbox on the disk or delivered, so that a program killed meanwhile raises the alert
// again at its restart: every delivery gets the message once.
TEST(Alerts, AStateWaitsUntilItsMessagesAreInTheOutboxOrDelivered) {
  struct TCase {
    const char* name;
    bool receiversAnswer;  // in the run on the full disk
  };
  for (const TCase& c : {TCase{"receivers down", false}, TCase{"receivers up", true}}) {
    SCOPED_TRACE(c.name);
    TAlertsRig rig;
    rig.Make();
    {
      TFileWriterScope outboxFull([](QFileDevice& file, const char* data, qint64 size, QString& error) {
        if (!file.fileName().contains(QLatin1String("outbox"))) return file.write(data, size);
        error = QStringLiteral("No space left on device");
        return qint64(-1);
      });
      for (int i = 0; !c.receiversAnswer && i < 10; ++i) {
        rig.mail->Script << Failure(QStringLiteral("cannot connect"));
        rig.hook->Script << Failure(QStringLiteral("cannot connect"));
      }
      rig.Cycle(2.5);
      for (int i = 0; i < 3; ++i) {
        rig.alerts->FlushFiles();
        rig.alerts->Tick();
        rig.Cycle(2.5);
      }
      rig.alerts->FlushFiles();
      EXPECT_FALSE(QFile::exists(rig.dir.Path(QStringLiteral("tarnhof_outbox.json"))));
      // Delivered, the message needs no outbox: the state goes to the disk.
      EXPECT_EQ(rig.File(QStringLiteral("tarnhof_alerts.json")).contains("\"T2below\""), c.receiversAnswer);
      // Killed: nothing more is written.
      rig.alerts.reset();
    }
    const auto mail = rig.mail, hook = rig.hook;
    rig.Make();  // the disk has room again
    rig.Cycle(2.5);
    rig.alerts->Tick();
    for (int i = 0; i < 5; ++i) rig.Cycle(2.5);
    rig.alerts->Tick();
    EXPECT_EQ(mail->Delivered.size() + rig.mail->Delivered.size(), 1);
    EXPECT_EQ(hook->Delivered.size() + rig.hook->Delivered.size(), 1);
    EXPECT_EQ(rig.alerts->Outbox().Count(), 0);
    EXPECT_TRUE(rig.File(QStringLiteral("tarnhof_alerts.json")).contains("\"T2below\""));
  }
}

}  // namespace

namespace {

// A refused command file is no rule's condition: it reaches every delivery once as
// raised, and it is neither kept as raised (no banner) nor cleared later.
TEST(Alerts, ANoticeReachesEveryDeliveryOnceAndIsNotKeptAsRaised) {
  TAlertsRig rig;
  rig.Make();
  rig.alerts->Notice(QStringLiteral("commandfile"), QStringLiteral("command file refused: signature does not match"));
  rig.alerts->Tick();
  ASSERT_EQ(rig.mail->Delivered.size(), 1);
  ASSERT_EQ(rig.hook->Delivered.size(), 1);
  EXPECT_EQ(rig.mail->Delivered[0].Event.Alert, QStringLiteral("command file refused: signature does not match"));
  EXPECT_EQ(rig.mail->Delivered[0].Event.State, TAlertState::Raised);
  EXPECT_EQ(rig.mail->Delivered[0].House, QStringLiteral("Haus am See"));
  EXPECT_TRUE(rig.alerts->Raised().isEmpty());
  for (int i = 0; i < 30; ++i) rig.Cycle(5);
  rig.alerts->Tick();
  EXPECT_EQ(rig.mail->Attempts.size(), 1);
  EXPECT_EQ(rig.hook->Attempts.size(), 1);
}

}  // namespace
