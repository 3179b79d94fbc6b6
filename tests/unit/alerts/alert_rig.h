#pragma once

// The rule engine on the test clock: a house with named channels, observations made
// by hand, and the events of each cycle in a short form ("raised T5below 35 12:00").

#include <QDateTime>
#include <QStringList>
#include <memory>

#include "core/alerts/alert_engine.h"
#include "core/alerts/alert_message.h"
#include "core/support/text_forms.h"
#include "support/test_clock.h"

inline TDateTime May1At(int hour, int minute, int second = 0) {
  return FromQDateTime(QDateTime(QDate(2024, 5, 1), QTime(hour, minute, second)));
}

inline TAlertChannelNames RigNames() {
  TAlertChannelNames names;
  names.Names = {{QStringLiteral("T2"), QStringLiteral("Cellar")}, {QStringLiteral("T5"), QStringLiteral("Boiler")}};
  return names;
}

// A cycle whose poll was complete at `now`, every channel unread until set.
inline TAlertObservation Polled(TDateTime now) {
  TAlertObservation o;
  o.PollComplete = true;
  o.LastPoll = now;
  return o;
}

inline TAlertReading Reading(double value) {
  TAlertReading r;
  r.State = TAlertReading::TState::Value;
  r.Number = value;
  r.Text = QString::number(value);
  return r;
}

inline TAlertReading NoValue() {
  TAlertReading r;
  r.State = TAlertReading::TState::NoValue;
  r.Text = QStringLiteral("NoData");
  return r;
}

// "raised T5below 35 12:00": state, key, value and the time since which it holds.
inline QStringList Short(const QList<TAlertEvent>& events) {
  QStringList lines;
  for (const TAlertEvent& e : events)
    lines << AlertStateName(e.State) + QLatin1Char(' ') + e.Key + QLatin1Char(' ') + e.Value + QLatin1Char(' ') +
                 TimeToText(e.Since);
  return lines;
}

class TEngineRig {
 public:
  // `section`: the alerts tag; the built-in rules are off unless it names them.
  explicit TEngineRig(const QString& section, const QString& stateFile = QString(), TDateTime start = May1At(12, 0))
      : clock(start), services(&clock, nullptr, nullptr) {
    Restart(section, stateFile);
  }
  // A new engine on the same clock, as after a restart of the program.
  void Restart(const QString& section, const QString& stateFile) {
    rules = ParseAlertRules(AttributesOfTagText(section), RigNames());
    engine = std::make_unique<TAlertEngine>(rules, stateFile);
    problems.clear();
    engine->Load(&problems);
  }
  // `seconds` later, one cycle.
  QStringList Step(double seconds, const TAlertObservation& o) {
    clock.AdvanceMs(seconds * 1000);
    return Short(engine->Evaluate(o));
  }
  TDateTime Now() const { return clock.Now(); }

  TTestClock clock;
  ScopedServices services;
  TAlertRuleSet rules;
  std::unique_ptr<TAlertEngine> engine;
  QStringList problems;
};

inline const QString kNoBuiltIns = QStringLiteral(" controller=\"off\" publishing=\"off\" diskmb=\"off\" ");
