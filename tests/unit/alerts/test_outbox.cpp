// The outbox on the test clock with scripted deliveries: the bound, the file across a
// restart, the capped retry wait, the refused login, and each delivery on its own.
#include <gtest/gtest.h>

#include <QFile>

#include "alert_rig.h"
#include "core/alerts/outbox.h"
#include "core/support/file_writes.h"
#include "support/qt_printers.h"
#include "support/scripted_delivery.h"
#include "support/temp_dir.h"

namespace {

TAlertMessage Message(const QString& alert, TDateTime at) {
  TAlertMessage m;
  m.House = QStringLiteral("Haus am See");
  m.PageUrl = QStringLiteral("https://example.org/house/tmp.html");
  m.Event.Key = QStringLiteral("T2below");
  m.Event.Alert = alert;
  m.Event.State = TAlertState::Raised;
  m.Event.Value = QStringLiteral("2.5");
  m.Event.Limit = QStringLiteral("3");
  m.Event.Unit = QStringLiteral("°C");
  m.Event.Since = at;
  m.Event.At = at;
  return m;
}

struct TOutboxRig {
  explicit TOutboxRig(const QString& file = QString()) : clock(May1At(12, 0)), services(&clock, nullptr, nullptr), file(file) {}

  // An outbox over the deliveries named; their states stay with the rig.
  TOutbox& Make(std::vector<TScriptedDelivery*> deliveries) {
    std::vector<std::unique_ptr<IAlertDelivery>> owned;
    for (TScriptedDelivery* d : deliveries) {
      states[d->Name()] = d->State();
      owned.emplace_back(d);
    }
    outbox = std::make_unique<TOutbox>(file, std::move(owned), [this](const QString& t) { reports << t; });
    problems.clear();
    outbox->Load(&problems);
    return *outbox;
  }
  void Tick(double seconds) {
    clock.AdvanceMs(seconds * 1000);
    outbox->Tick();
  }
  int Said(const QString& part) const {
    int n = 0;
    for (const QString& r : reports)
      if (r.contains(part)) ++n;
    return n;
  }

  TTestClock clock;
  ScopedServices services;
  QString file;
  QMap<QString, std::shared_ptr<TScriptedDelivery::TState>> states;
  std::unique_ptr<TOutbox> outbox;
  QStringList reports, problems;
};

QStringList Alerts(const QList<TAlertMessage>& messages) {
  QStringList list;
  for (const TAlertMessage& m : messages) list << m.Event.Alert;
  return list;
}

TEST(Outbox, KeepsTheNewestHundredAndSaysOnceThatTheOldestWereDropped) {
  TOutboxRig rig;
  auto* mail = new TScriptedDelivery(QStringLiteral("mail"));
  mail->State()->Hold = true;  // the first attempt never ends: everything waits
  TOutbox& box = rig.Make({mail});
  for (int i = 1; i <= 105; ++i) {
    box.Add(Message(QStringLiteral("alert %1").arg(i), rig.clock.Now()));
    box.Tick();
  }
  EXPECT_EQ(box.Count(), TOutbox::kMaxMessages);
  EXPECT_EQ(box.Messages().first().Event.Alert, QStringLiteral("alert 6"));
  EXPECT_EQ(box.Messages().last().Event.Alert, QStringLiteral("alert 105"));
  EXPECT_EQ(rig.Said(QStringLiteral("alert outbox full")), 1) << rig.reports.join(QLatin1Char('\n'));
  EXPECT_EQ(box.Messages().last().Id, 105);
}

TEST(Outbox, SurvivesARestartAndDeliversEachMessageOnceOldestFirst) {
  TInTempDir dir;
  const QString file = dir.Path(QStringLiteral("tarnhof_outbox.json"));
  {
    TOutboxRig rig(file);
    auto* mail = new TScriptedDelivery(QStringLiteral("mail"));
    auto* hook = new TScriptedDelivery(QStringLiteral("webhook"));
    mail->State()->Script = {Failure(QStringLiteral("cannot connect"))};
    hook->State()->Hold = true;
    TOutbox& box = rig.Make({mail, hook});
    for (const char* a : {"one", "two", "three"}) box.Add(Message(QString::fromLatin1(a), rig.clock.Now()));
    rig.Tick(1);
    EXPECT_EQ(box.Waiting(QStringLiteral("mail")), 3);
    EXPECT_EQ(box.Waiting(QStringLiteral("webhook")), 3);
  }  // the program ends with everything undelivered; the running attempt is abandoned
  TOutboxRig rig(file);
  auto* mail = new TScriptedDelivery(QStringLiteral("mail"));
  auto* hook = new TScriptedDelivery(QStringLiteral("webhook"));
  TOutbox& box = rig.Make({mail, hook});
  EXPECT_TRUE(rig.problems.isEmpty()) << rig.problems.join(QLatin1Char('\n'));
  EXPECT_EQ(Alerts(box.Messages()), (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
  for (int i = 0; i < 10; ++i) rig.Tick(1);
  EXPECT_EQ(Alerts(rig.states[QStringLiteral("mail")]->Delivered),
            (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
  EXPECT_EQ(Alerts(rig.states[QStringLiteral("webhook")]->Delivered),
            (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
  EXPECT_EQ(box.Count(), 0);
  EXPECT_EQ(rig.Said(QStringLiteral("alert mail delivered: Haus am See: one: raised")), 1);
  // The texts came back whole from the file.
  const TAlertMessage first = rig.states[QStringLiteral("mail")]->Attempts.first();
  EXPECT_EQ(first.PageUrl, QStringLiteral("https://example.org/house/tmp.html"));
  EXPECT_EQ(first.Event.Unit, QStringLiteral("°C"));
  EXPECT_EQ(first.Event.Since, May1At(12, 0));
  // And once delivered, a third start has nothing to send.
  TOutboxRig third(file);
  EXPECT_EQ(third.Make({new TScriptedDelivery(QStringLiteral("mail"))}).Count(), 0);
  // Ids go on from the last one.
  rig.outbox->Add(Message(QStringLiteral("four"), rig.clock.Now()));
  EXPECT_EQ(rig.outbox->Messages().last().Id, 4);
}

TEST(Outbox, AFailedDeliveryIsTriedAgainAfterAWaitThatDoublesUpToItsCap) {
  TOutboxRig rig;
  auto* mail = new TScriptedDelivery(QStringLiteral("mail"));
  for (int i = 0; i < 9; ++i) mail->State()->Script << Failure(QStringLiteral("cannot connect to smtp.example.org:587"));
  TOutbox& box = rig.Make({mail});
  box.Add(Message(QStringLiteral("frost"), rig.clock.Now()));
  box.Add(Message(QStringLiteral("boiler"), rig.clock.Now()));
  for (int s = 0; s < 3 * 3600; ++s) rig.Tick(1);
  const QList<TDateTime>& times = rig.states[QStringLiteral("mail")]->AttemptTimes;
  QList<qint64> gaps;
  for (qsizetype i = 1; i < times.size(); ++i) gaps << qRound64((times[i] - times[i - 1]) * 86400);
  // 30 s doubled up to 15 min, counted from the tick that collects the failure (one
  // second after the attempt); after the ninth failure the tenth attempt delivers, and
  // the second message follows at the next tick.
  EXPECT_EQ(gaps, (QList<qint64>{31, 61, 121, 241, 481, 901, 901, 901, 901, 1}));
  EXPECT_EQ(Alerts(rig.states[QStringLiteral("mail")]->Delivered), (QStringList{QStringLiteral("frost"), QStringLiteral("boiler")}));
  EXPECT_EQ(rig.Said(QStringLiteral("fails: cannot connect to smtp.example.org:587")), 1) << rig.reports.join(QLatin1Char('\n'));
  EXPECT_EQ(rig.Said(QStringLiteral("works again")), 1);
  EXPECT_EQ(box.Count(), 0);
}

TEST(Outbox, ARefusedLoginIsSaidOnceAndTriedOnlyEveryHour) {
  TOutboxRig rig;
  auto* mail = new TScriptedDelivery(QStringLiteral("mail"));
  for (int i = 0; i < 100; ++i) mail->State()->Script << LoginRefusal(QStringLiteral("535 5.7.8 Authentication failed"));
  TOutbox& box = rig.Make({mail});
  box.Add(Message(QStringLiteral("frost"), rig.clock.Now()));
  for (int s = 0; s < 3 * 3600 + 10; ++s) rig.Tick(1);
  EXPECT_EQ(rig.states[QStringLiteral("mail")]->Attempts.size(), 4);  // 12:00, 13:00, 14:00, 15:00
  EXPECT_EQ(rig.Said(QStringLiteral("refuses the login (535 5.7.8 Authentication failed)")), 1)
      << rig.reports.join(QLatin1Char('\n'));
  EXPECT_EQ(box.Count(), 1);
}

TEST(Outbox, EachDeliveryGoesOnItsOwnAndAMessageStaysUntilAllHaveIt) {
  TOutboxRig rig;
  auto* mail = new TScriptedDelivery(QStringLiteral("mail"));
  auto* hook = new TScriptedDelivery(QStringLiteral("webhook"));
  for (int i = 0; i < 3; ++i) mail->State()->Script << Failure(QStringLiteral("down"));
  TOutbox& box = rig.Make({mail, hook});
  for (const char* a : {"one", "two"}) box.Add(Message(QString::fromLatin1(a), rig.clock.Now()));
  for (int s = 0; s < 5; ++s) rig.Tick(1);
  EXPECT_EQ(rig.states[QStringLiteral("webhook")]->Delivered.size(), 2);
  EXPECT_EQ(box.Waiting(QStringLiteral("webhook")), 0);
  EXPECT_EQ(box.Waiting(QStringLiteral("mail")), 2);
  EXPECT_EQ(box.Count(), 2);
  for (int s = 0; s < 600; ++s) rig.Tick(1);
  EXPECT_EQ(rig.states[QStringLiteral("mail")]->Delivered.size(), 2);
  EXPECT_EQ(rig.states[QStringLiteral("webhook")]->Attempts.size(), 2);  // never sent twice
  EXPECT_EQ(box.Count(), 0);
}

TEST(Outbox, AnAttemptPastItsTimeIsGivenUpAndTriedAgain) {
  TOutboxRig rig;
  auto* hook = new TScriptedDelivery(QStringLiteral("webhook"), 30);
  hook->State()->Hold = true;
  TOutbox& box = rig.Make({hook});
  box.Add(Message(QStringLiteral("frost"), rig.clock.Now()));
  for (int s = 0; s < 30 + TOutbox::kGraceSeconds; ++s) rig.Tick(1);
  EXPECT_EQ(rig.states[QStringLiteral("webhook")]->Abandoned, 0);
  rig.Tick(2);
  EXPECT_EQ(rig.states[QStringLiteral("webhook")]->Abandoned, 1);
  EXPECT_EQ(rig.Said(QStringLiteral("fails: no answer within 30 s")), 1) << rig.reports.join(QLatin1Char('\n'));
  rig.states[QStringLiteral("webhook")]->Hold = false;
  for (int s = 0; s < 31; ++s) rig.Tick(1);
  EXPECT_EQ(rig.states[QStringLiteral("webhook")]->Attempts.size(), 2);
  EXPECT_EQ(box.Count(), 0);
  EXPECT_EQ(rig.states[QStringLiteral("webhook")]->Running, 0);
}

TEST(Outbox, MessagesForADeliveryNoLongerConfiguredAndUnreadableFilesAreLeftOut) {
  TInTempDir dir;
  const QString file = dir.Path(QStringLiteral("tarnhof_outbox.json"));
  {
    TOutboxRig rig(file);
    auto* mail = new TScriptedDelivery(QStringLiteral("mail"));
    auto* hook = new TScriptedDelivery(QStringLiteral("webhook"));
    mail->State()->Hold = hook->State()->Hold = true;
    rig.Make({mail, hook}).Add(Message(QStringLiteral("frost"), rig.clock.Now()));
  }
  {
    TOutboxRig rig(file);  // mail removed from the configuration
    TOutbox& box = rig.Make({new TScriptedDelivery(QStringLiteral("webhook"))});
    EXPECT_EQ(box.Waiting(QStringLiteral("webhook")), 1);
    EXPECT_EQ(box.Waiting(QStringLiteral("mail")), 0);
  }
  {
    TOutboxRig rig(file);  // no delivery at all: nothing to send, nothing kept
    EXPECT_EQ(rig.Make({}).Count(), 0);
    rig.outbox->Add(Message(QStringLiteral("ignored"), rig.clock.Now()));
    EXPECT_EQ(rig.outbox->Count(), 0);
  }
  ASSERT_TRUE(ReplaceFileBytes(file, "{\"messages\": [{\"id\": \"x\"}, 7], \"next\": 3}"));
  TOutboxRig rig(file);
  TOutbox& box = rig.Make({new TScriptedDelivery(QStringLiteral("mail"))});
  EXPECT_EQ(box.Count(), 0);
  EXPECT_EQ(rig.problems.size(), 2) << rig.problems.join(QLatin1Char('\n'));
  ASSERT_TRUE(ReplaceFileBytes(file, "not json"));
  TOutboxRig again(file);
  again.Make({new TScriptedDelivery(QStringLiteral("mail"))});
  EXPECT_EQ(again.problems, QStringList{QStringLiteral("alert outbox ") + file + QStringLiteral(" unreadable: it starts empty")});
}

TEST(Outbox, AnOutboxFileThatCannotBeWrittenIsSaidOnceAndTheMessagesStillGo) {
  TInTempDir dir;
  TOutboxRig rig(dir.Path(QStringLiteral("tarnhof_outbox.json")));
  auto* mail = new TScriptedDelivery(QStringLiteral("mail"));
  TOutbox& box = rig.Make({mail});
  {
    TFileWriterScope full([](QFileDevice&, const char*, qint64, QString& error) {
      error = QStringLiteral("No space left on device");
      return qint64(-1);
    });
    box.Add(Message(QStringLiteral("one"), rig.clock.Now()));
    box.Add(Message(QStringLiteral("two"), rig.clock.Now()));
  }
  EXPECT_EQ(rig.Said(QStringLiteral("cannot write the alert outbox")), 1) << rig.reports.join(QLatin1Char('\n'));
  EXPECT_TRUE(rig.reports.first().contains(QStringLiteral("No space left on device")));
  for (int s = 0; s < 3; ++s) rig.Tick(1);
  EXPECT_EQ(rig.states[QStringLiteral("mail")]->Delivered.size(), 2);
  EXPECT_EQ(rig.Said(QStringLiteral("written again")), 1);
}

}  // namespace

namespace {

// A receiver that took a message and whose answer was lost gets it again: every
// attempt, before and after a restart, carries the message's one name, and a file
// of an older version without names gets them once, kept from then on.
TEST(Outbox, EveryAttemptOfAMessageCarriesItsOneNameAlsoAfterARestart) {
  TInTempDir dir;
  const QString file = dir.Path(QStringLiteral("tarnhof_outbox.json"));
  QString name;
  {
    TOutboxRig rig(file);
    auto* mail = new TScriptedDelivery(QStringLiteral("mail"));
    mail->State()->Script = {Failure(QStringLiteral("no answer within 60 s")), Failure(QStringLiteral("no answer within 60 s"))};
    TOutbox& box = rig.Make({mail});
    box.Add(Message(QStringLiteral("one"), rig.clock.Now()));
    box.Add(Message(QStringLiteral("two"), rig.clock.Now()));
    for (int i = 0; i < 70; ++i) rig.Tick(1);  // the first attempt and the one 30 s after it
    const auto& attempts = rig.states[QStringLiteral("mail")]->Attempts;
    ASSERT_EQ(attempts.size(), 2);
    name = attempts[0].Uid;
    EXPECT_TRUE(IsAlertMessageUid(name)) << name.toStdString();
    EXPECT_EQ(attempts[1].Uid, name);
    EXPECT_NE(box.Messages()[1].Uid, name);  // each message its own
  }
  TOutboxRig rig(file);
  auto* mail = new TScriptedDelivery(QStringLiteral("mail"));
  rig.Make({mail});
  rig.Tick(1);
  const auto& attempts = rig.states[QStringLiteral("mail")]->Attempts;
  ASSERT_FALSE(attempts.isEmpty());
  EXPECT_EQ(attempts[0].Uid, name);

  // An older file: no names. Given at the start, and written, so that the next start
  // sends the same one.
  ASSERT_TRUE(ReplaceFileBytes(file, QByteArray(R"({"next": 2, "messages": [{"id": 1, "house": "H", "page": "", "key": "T2below",
      "alert": "old", "state": "raised", "value": "", "limit": "", "unit": "", "since": 1, "at": 1, "pending": ["mail"]}]})")));
  QString given;
  {
    TOutboxRig old(file);
    auto* held = new TScriptedDelivery(QStringLiteral("mail"));
    held->State()->Hold = true;
    TOutbox& box = old.Make({held});
    ASSERT_EQ(box.Count(), 1);
    given = box.Messages()[0].Uid;
    EXPECT_TRUE(IsAlertMessageUid(given));
  }
  TOutboxRig again(file);
  TOutbox& box = again.Make({new TScriptedDelivery(QStringLiteral("mail"))});
  ASSERT_EQ(box.Count(), 1);
  EXPECT_EQ(box.Messages()[0].Uid, given);
}

}  // namespace
