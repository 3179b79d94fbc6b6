// The alerts on the main thread. First figure: 50 rules (32 temperatures below a limit,
// the two analog inputs above one, the 12 outputs expected on, one stale sensor and the
// three built-in rules) checked once per control cycle over the data set of a house:
// the main thread's time per cycle (the readings taken from the data set and the rules
// checked, the events said and the state file handed to its writer) as a share of the
// 10 s cycle. Goal: under 0.1 ms a cycle (0.00001). Second
// figure: frost alerts raised and cleared while their messages go to a loopback mail
// server and webhook, with a 10 ms timer running on the main thread: the longest
// lateness of that timer (goal: under 5 ms, the deliveries never run on the main
// thread), and the longest single call of the alerts on the main thread (a loaded
// machine makes the timer late by itself; this shows what the alerts add).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "core/alerts/alerts.h"
#include "core/controller/raw_data.h"
#include "platform/mail/alert_deliveries.h"
#include "support/http_server.h"
#include "support/no_ports.h"
#include "support/smtp_server.h"
#include "support/test_clock.h"

namespace {

constexpr int kCycles = 20000;
constexpr int kMessages = 20;

QString FiftyRules() {
  QString section = QStringLiteral("<alerts");
  for (int i = 1; i <= 32; ++i) section += QStringLiteral(" T%1below=\"%2\" T%1for=\"600\"").arg(i).arg(i % 7);
  section += QStringLiteral(" A1above=\"2.8\" A1hysteresis=\"0.2\" A2above=\"5\"");
  for (int i = 1; i <= 12; ++i) section += QStringLiteral(" O%1expect=\"1\"").arg(i);
  section += QStringLiteral(" T1stale=\"30\" controller=\"10\" publishing=\"120\" diskmb=\"50\" />");
  return section;
}

double RuleCycleSeconds() {
  TNoPorts ports;
  TRawData data(ports);
  TAlertChannelNames names;
  for (int i = 1; i <= 32; ++i) names.Names.insert(QStringLiteral("T%1").arg(i), QStringLiteral("Room %1").arg(i));
  const TAlertRuleSet rules = ParseAlertRules(AttributesOfTagText(FiftyRules()), names);
  if (rules.Rules.size() != 50 || !rules.Problems.isEmpty()) {
    std::fprintf(stderr, "bench_alerts: %d rules, %d problems\n", int(rules.Rules.size()), int(rules.Problems.size()));
    return -1;
  }
  TTestClock clock(RealNow());
  ScopedServices services(&clock, nullptr, nullptr);
  QTemporaryDir dir;
  TAlertSetup setup;
  setup.Rules = rules;
  setup.StateFile = dir.filePath(QStringLiteral("tarnhof_alerts.json"));
  setup.OutboxFile = dir.filePath(QStringLiteral("tarnhof_outbox.json"));
  setup.House = QStringLiteral("Haus am See");
  int events = 0;
  TAlerts alerts(std::move(setup), [&](const QString&) { ++events; });
  alerts.Start();
  TAlertObservation o;
  QElapsedTimer t;
  qint64 ns = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    // The poll of this cycle: every temperature moves, one of them across its limit
    // now and then, so that some alerts are raised, reminded and cleared on the way.
    const TDateTime tickStart = clock.Now();
    for (int i = 0; i < 32; ++i)
      data.Temperatures[i]->Value = QString::number(((cycle / 90 + i) % 40) * 0.5, 'f', 1);
    data.Analogs[0]->Value = QStringLiteral("2.7");
    data.Analogs[1]->Value = QStringLiteral("1.0");
    for (int i = 0; i < 12; ++i) data.Outputs[i]->Value = QStringLiteral("1");
    clock.AdvanceMs(3000);  // the poll's replies
    data.LastDataTime = clock.Now();
    data.ProgramsTime = clock.Now();
    t.start();
    ObserveRawData(data, tickStart, o);
    o.LastUpload = clock.Now();
    o.FreeDiskMb = 1000;
    alerts.Cycle(o);
    ns += t.nsecsElapsed();
    clock.AdvanceMs(7000);
  }
  std::printf("alerts: 50 rules over %d cycles, %d events\n", kCycles, events);
  return double(ns) / 1e9 / kCycles;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const double perCycle = RuleCycleSeconds();
  if (perCycle < 0) return 1;
  std::printf("alerts: %.2f us of the main thread per cycle, share of the 10 s cycle: %.7f "
              "(goal: under 0.1 ms, 0.00001)\n",
              perCycle * 1e6, perCycle / 10);

  TSmtpServer smtp;
  THttpServer hook{THttpServer::TOptions()};
  if (!smtp.Error().isEmpty() || !hook.Error().isEmpty()) {
    std::fprintf(stderr, "bench_alerts: %s%s\n", qPrintable(smtp.Error()), qPrintable(hook.Error()));
    return 1;
  }
  QTemporaryDir dir;
  TMailSettings mail;
  mail.Host = smtp.Host();
  mail.From = QStringLiteral("house@example.org");
  mail.To = {QStringLiteral("me@example.org")};
  TWebhookSettings webhook;
  webhook.Url = hook.Url(QStringLiteral("house"));
  TAlertSetup setup;
  TAlertChannelNames names;
  names.Names.insert(QStringLiteral("T2"), QStringLiteral("Cellar"));
  setup.Rules = ParseAlertRules(
      AttributesOfTagText(QStringLiteral("<alerts T2below=\"3\" controller=\"off\" publishing=\"off\" diskmb=\"off\" />")),
      names);
  setup.StateFile = dir.filePath(QStringLiteral("tarnhof_alerts.json"));
  setup.OutboxFile = dir.filePath(QStringLiteral("tarnhof_outbox.json"));
  setup.House = QStringLiteral("Haus am See");
  setup.Deliveries = MakeAlertDeliveries(mail, webhook);
  TAlerts alerts(std::move(setup), nullptr);
  alerts.Start();

  // The control cycle every 200 ms (a cold cellar every other one), the FTP timer's
  // delivery tick every 50 ms, and the 10 ms timer that measures how late it runs.
  QTimer cycle, tick, fine;
  cycle.setInterval(200);
  tick.setInterval(50);
  fine.setInterval(10);
  fine.setTimerType(Qt::PreciseTimer);
  int cycles = 0;
  qint64 maxOwn = 0;
  QElapsedTimer sinceTick, wall;
  qint64 longestGapNs = 0;
  QObject::connect(&fine, &QTimer::timeout, [&] {
    longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
    sinceTick.restart();
  });
  QObject::connect(&cycle, &QTimer::timeout, [&] {
    if (cycles >= kMessages) return;
    TAlertObservation o;
    o.PollComplete = true;
    o.LastPoll = Clock().Now();
    o.Temperatures[1].State = TAlertReading::TState::Value;
    o.Temperatures[1].Number = cycles % 2 == 0 ? 1 : 6;
    o.Temperatures[1].Text = cycles % 2 == 0 ? QStringLiteral("1") : QStringLiteral("6");
    QElapsedTimer own;
    own.start();
    alerts.Cycle(o);
    maxOwn = std::max(maxOwn, own.nsecsElapsed());
    ++cycles;
  });
  QObject::connect(&tick, &QTimer::timeout, [&] {
    QElapsedTimer own;
    own.start();
    alerts.Tick();
    maxOwn = std::max(maxOwn, own.nsecsElapsed());
    if (cycles >= kMessages && alerts.Outbox().Count() == 0 && !alerts.Outbox().Busy()) app.quit();
  });
  wall.start();
  sinceTick.start();
  fine.start();
  tick.start();
  cycle.start();
  QTimer::singleShot(120000, &app, &QCoreApplication::quit);
  app.exec();
  const int mails = int(smtp.Mails().size()), posts = int(hook.Posts().size());
  std::printf("alert deliveries: %d mails and %d webhook posts of %d messages in %.1f s\n", mails, posts, kMessages,
              double(wall.nsecsElapsed()) / 1e9);
  std::printf("longest gap between 10 ms ticks: %.2f ms, %.2f ms late (goal: under 5 ms late)\n",
              double(longestGapNs) / 1e6, double(longestGapNs) / 1e6 - 10);
  std::printf("longest single alert call on the main thread: %.2f ms\n", double(maxOwn) / 1e6);
  return mails == kMessages && posts == kMessages ? 0 : 1;
}
