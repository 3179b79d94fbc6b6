#include "core/alerts/alerts.h"
#include "core/support/runtime.h"

TAlerts::TAlerts(TAlertSetup setup, TReport report)
    : report_(std::move(report)),
      engine_(setup.Rules, setup.StateFile),
      outbox_(setup.OutboxFile, std::move(setup.Deliveries), [this](const QString& text) { Say(text); }),
      house_(setup.House),
      pageUrl_(setup.PageUrl) {}

TAlerts::~TAlerts() { FlushFiles(); }

void TAlerts::Say(const QString& text) const {
  if (report_) report_(text);
}

void TAlerts::Start() {
  writer_.SetWritten([this] { QMetaObject::invokeMethod(&events_, [this] { ReportWrites(); }, Qt::QueuedConnection); });
  outbox_.SetSaver([this](const QString& name, const QByteArray& bytes, qint64 tag) {
    outboxPut_ = tag;
    writer_.Put(name, bytes, tag);
  });
  outbox_.SetOnResult([this] { ReportWrites(); });
  QStringList problems;
  engine_.Load(&problems);
  outbox_.Load(&problems);
  for (const QString& p : problems) Say(p);
}

void TAlerts::Tick() {
  outbox_.Tick();
  ReportWrites();
}

void TAlerts::FlushFiles() {
  // The outbox's outcome may let a state through, which is then written too.
  for (int round = 0; round < 3; ++round) {
    writer_.Flush();
    ReportWrites();
  }
}

void TAlerts::ReportWrites() {
  for (const TBackgroundWriter::TResult& r : writer_.TakeResults()) {
    const bool outbox = r.Name == outbox_.FileName();
    if (outbox) {
      outbox_.Written(r.Tag, r.Ok);
      outboxDone_ = r.Tag;
      outboxFailing_ = !r.Ok;
    } else {
      stateDone_ = r.Tag;
      stateFailing_ = !r.Ok;
    }
    if (!r.Ok && !failureSaid_) {
      Say(QStringLiteral("cannot write the ") +
          (outbox ? QStringLiteral("alert outbox ") : QStringLiteral("alert states ")) + r.Name +
          (r.Why.isEmpty() ? QString() : QStringLiteral(": ") + r.Why) +
          QStringLiteral("; the messages wait in memory, both alert files are tried again at every cycle "
                         "(the states only after the messages they tell of)"));
      failureSaid_ = true;
    }
  }
  WriteStateWhenSettled();
  // Recovered once both files are written with what was handed over last, and no
  // state waits.
  if (failureSaid_ && !outboxFailing_ && !stateFailing_ && !stateHeld_ && outboxDone_ == outboxPut_ &&
      stateDone_ == statePut_) {
    Say(QStringLiteral("alert outbox ") + outbox_.FileName() + QStringLiteral(" and alert states ") +
        engine_.StateFile() + QStringLiteral(" written again"));
    failureSaid_ = false;
  }
}

void TAlerts::WriteStateWhenSettled() {
  if (!stateHeld_) return;
  // Settled ids go at once: the list stays within the outbox's bound however long the
  // disk stays full.
  heldFor_.removeIf([this](qint64 id) { return outbox_.Settled(id); });
  if (!heldFor_.isEmpty()) return;
  statePut_ = ++stateTag_;
  writer_.Put(engine_.StateFile(), heldState_, statePut_);
  stateHeld_ = false;
  heldState_.clear();
  heldFor_.clear();
}

QList<TAlertEvent> TAlerts::Cycle(const TAlertObservation& observation) {
  const QList<TAlertEvent> events = engine_.Evaluate(observation);
  for (const TAlertEvent& e : events) {
    Say(AlertEventText(e));
    TAlertMessage m;
    m.House = house_;
    m.PageUrl = pageUrl_;
    m.Event = e;
    // The state that says it was raised waits until the message is in the outbox on
    // the disk or delivered: a program killed in between repeats a message at worst,
    // and never loses one.
    if (const qint64 id = outbox_.Add(m)) heldFor_ << id;
  }
  if (stateFailing_) engine_.MarkChanged();
  if (outboxFailing_) outbox_.Save();
  QByteArray state;
  if (engine_.TakeStateIfChanged(state)) {
    heldState_ = state;
    stateHeld_ = true;
  }
  outbox_.Tick();
  ReportWrites();
  return events;
}

void TAlerts::Notice(const QString& key, const QString& text) {
  TAlertMessage m;
  m.House = house_;
  m.PageUrl = pageUrl_;
  m.Event.Key = key;
  m.Event.Alert = text;
  m.Event.State = TAlertState::Raised;
  m.Event.Since = Clock().Now();
  m.Event.At = m.Event.Since;
  outbox_.Add(m);
  outbox_.Tick();
  ReportWrites();
}

bool TAlerts::ControllerSilent(TDateTime* since) const {
  for (const TAlertEngine::TRaised& r : engine_.Raised()) {
    if (r.Kind != TAlertKind::Controller) continue;
    if (since) *since = r.Since;
    return true;
  }
  return false;
}

QString AlertEventText(const TAlertEvent& e) {
  const auto withUnit = [&](const QString& v) { return e.Unit.isEmpty() || v.isEmpty() ? v : v + QLatin1Char(' ') + e.Unit; };
  QString detail;
  if (!e.Value.isEmpty()) detail = withUnit(e.Value);
  if (e.State == TAlertState::Raised && !e.Limit.isEmpty())
    detail += (detail.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("limit ") + withUnit(e.Limit);
  if (e.State != TAlertState::Cleared && e.Since > 0)
    detail += (detail.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("since ") + AlertTimeText(e.Since);
  const QString what = e.State == TAlertState::Raised     ? QStringLiteral("alert raised: ")
                       : e.State == TAlertState::Cleared  ? QStringLiteral("alert cleared: ")
                       : e.State == TAlertState::Reminder ? QStringLiteral("alert still raised: ")
                                                          : QStringLiteral("alert test: ");
  return what + e.Alert + (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')'));
}
