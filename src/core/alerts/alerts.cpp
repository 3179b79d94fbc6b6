#include "core/alerts/alerts.h"
#include "core/support/runtime.h"

TAlerts::TAlerts(TAlertSetup setup, TReport report)
    : report_(std::move(report)),
      engine_(setup.Rules, setup.StateFile),
      outbox_(setup.OutboxFile, std::move(setup.Deliveries), [this](const QString& text) { Say(text); }),
      house_(setup.House),
      pageUrl_(setup.PageUrl) {}

void TAlerts::Say(const QString& text) const {
  if (report_) report_(text);
}

void TAlerts::Start() {
  outbox_.SetSaver([this](const QString& name, const QByteArray& bytes) { writer_.Put(name, bytes); });
  QStringList problems;
  engine_.Load(&problems);
  outbox_.Load(&problems);
  for (const QString& p : problems) Say(p);
}

void TAlerts::Tick() {
  outbox_.Tick();
  ReportWrites();
}

void TAlerts::ReportWrites() {
  for (const TBackgroundWriter::TResult& r : writer_.TakeResults()) {
    const bool outbox = r.Name == outbox_.FileName();
    bool& failing = outbox ? outboxFailing_ : stateFailing_;
    const QString what = (outbox ? QStringLiteral("alert outbox ") : QStringLiteral("alert states ")) + r.Name;
    if (!r.Ok && !failing)
      Say(QStringLiteral("cannot write the ") + what + (r.Why.isEmpty() ? QString() : QStringLiteral(": ") + r.Why) +
          QStringLiteral("; tried again at every cycle"));
    else if (r.Ok && failing)
      Say(what + QStringLiteral(" written again"));
    failing = !r.Ok;
  }
}

QList<TAlertEvent> TAlerts::Cycle(const TAlertObservation& observation) {
  const QList<TAlertEvent> events = engine_.Evaluate(observation);
  for (const TAlertEvent& e : events) {
    Say(AlertEventText(e));
    TAlertMessage m;
    m.House = house_;
    m.PageUrl = pageUrl_;
    m.Event = e;
    // Queued (and written) before the state that says it was raised: a program killed
    // in between repeats a message at worst, and never loses one.
    outbox_.Add(m);
  }
  if (stateFailing_) engine_.MarkChanged();
  if (outboxFailing_) outbox_.Save();
  QByteArray state;
  if (engine_.TakeStateIfChanged(state)) writer_.Put(engine_.StateFile(), state);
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
