#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "core/alerts/alert_engine.h"
#include "core/alerts/background_writer.h"
#include "core/alerts/outbox.h"

// Everything the running program needs of the alerts, from start-up.
struct TAlertSetup {
  TAlertRuleSet Rules;
  // Beside the history: the raised alerts and the messages on their way. Empty: not
  // kept between runs.
  QString StateFile;
  QString OutboxFile;
  // The page title, and the page's address when one is configured; both go into every
  // message.
  QString House;
  QString PageUrl;
  // Mail and webhook, as configured (none: the alerts show on the page and in the
  // trace only).
  std::vector<std::unique_ptr<IAlertDelivery>> Deliveries;
};

// The rule engine and the outbox together, as the control cycle and the FTP timer use
// them. Every raise, reminder and clear is said once in the trace and queued for every
// delivery; every delivery result is said once, as soon as the attempt ends. The state
// file and the outbox are written on a thread of their own (a slow disk's flush must
// not hold the main thread). A state is written only once each message of its events
// is in the outbox on the disk or delivered: on a nearly full disk, where the outbox
// does not fit and the smaller state would, a program killed meanwhile raises those
// alerts again at its restart instead of believing them sent. A file that cannot be
// written is said once, both are written again at every cycle, and the recovery is
// said once when both are on the disk. Main thread only.
class TAlerts {
 public:
  using TReport = std::function<void(const QString& text)>;

  TAlerts(TAlertSetup setup, TReport report);
  // Writes what was handed over, and the state it lets through, before the program
  // ends (a state still waiting for its messages at the end is not written: the next
  // start raises those alerts again rather than lose them).
  ~TAlerts();
  TAlerts(const TAlerts&) = delete;
  TAlerts& operator=(const TAlerts&) = delete;

  // Reads the state file and the outbox and says what could not be used.
  void Start();
  // The control cycle, after the poll: the rules over this cycle's observation, the
  // events queued, the state file written; then deliveries start (Tick). Returns the
  // events (the page is due again when there are any: its banner changed).
  QList<TAlertEvent> Cycle(const TAlertObservation& observation);
  // The FTP timer (every second): finished deliveries are collected, due ones start.
  void Tick();
  // A one-off event that no rule watches (a refused command file): queued for every
  // delivery as raised, with `key` naming it; it is neither kept as raised nor shown
  // on the page, and nothing clears it. The caller says it once per occasion.
  void Notice(const QString& key, const QString& text);
  // Blocks until the files handed to the writer are on the disk, and with them the
  // states their outcome lets through (tests).
  void FlushFiles();

  QList<TAlertEngine::TRaised> Raised() const { return engine_.Raised(); }
  bool AnyRaised() const { return engine_.AnyRaised(); }
  // True while the controller alert is raised; `since` is then the end of the last
  // complete poll (or, with none since the start, when the silence was first seen).
  bool ControllerSilent(TDateTime* since = nullptr) const;

  TAlertEngine& Engine() { return engine_; }
  TOutbox& Outbox() { return outbox_; }
  const QString& House() const { return house_; }
  const QString& PageUrl() const { return pageUrl_; }

 private:
  void Say(const QString& text) const;
  // Takes the writer's results: the outbox learns what is on the disk, a state whose
  // messages are settled is handed over, and a failure and the recovery are said once.
  void ReportWrites();
  void WriteStateWhenSettled();

  TReport report_;
  // Lives on the main thread: the writer's thread posts its news to it. Declared before
  // the writer, so that it outlives the writer's thread.
  QObject events_;
  // Declared before the engine and the outbox: it outlives them and writes what they
  // handed over before the program ends.
  TBackgroundWriter writer_;
  TAlertEngine engine_;
  TOutbox outbox_;
  QString house_, pageUrl_;
  // The newest state the engine gave while it waits for the messages of its events
  // (their outbox ids) to be settled (TOutbox::Settled).
  QByteArray heldState_;
  bool stateHeld_ = false;
  QList<qint64> heldFor_;
  qint64 stateTag_ = 0, statePut_ = 0, stateDone_ = 0;
  qint64 outboxPut_ = 0, outboxDone_ = 0;
  bool stateFailing_ = false, outboxFailing_ = false;
  bool failureSaid_ = false;
};

// The trace line of an event: "alert raised: Cellar (T2) below 3 (2.5 °C, limit 3 °C)".
QString AlertEventText(const TAlertEvent& event);
