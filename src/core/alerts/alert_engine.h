#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/alerts/alert_event.h"
#include "core/alerts/alert_observation.h"
#include "core/alerts/alert_rules.h"

// The alert rules over the control cycles. Each cycle's observation is checked against
// every rule at Clock().Now():
//   - a condition that holds starts the rule's wait; the alert is raised once the
//     condition has held for the rule's ForSeconds without a break (a cycle in which it
//     does not hold ends the wait; one that cannot tell, such as a channel not read
//     because the controller did not answer, neither ends nor lengthens it);
//   - a raised alert clears once its condition is over by the hysteresis; in between
//     it stays raised, and it is reminded every RemindHours hours;
//   - each alert is raised once and cleared once.
// The raised alerts are kept in a state file (JSON, written old-whole or new-whole), so
// that a restart neither raises again what is raised nor forgets to clear it. Main
// thread only.
class TAlertEngine {
 public:
  // A state file is a few hundred bytes per raised alert; a larger one is not ours.
  static constexpr qint64 kMaxStateBytes = qint64(1) << 20;

  struct TRaised {
    QString Key;
    QString Text;
    TAlertKind Kind = TAlertKind::Below;
    TDateTime Since = 0;
  };

  // `stateFile` empty: nothing is kept between runs.
  TAlertEngine(const TAlertRuleSet& rules, const QString& stateFile);

  // Reads the state file: alerts of rules still configured come back raised, with
  // their start and their last message. What cannot be used (an unreadable file, an
  // alert whose rule is gone) is added to `problems`. A missing file is no problem.
  void Load(QStringList* problems = nullptr);
  // One cycle: the events in rule order.
  QList<TAlertEvent> Evaluate(const TAlertObservation& observation);
  // Writes the state file when an alert was raised, reminded or cleared since the last
  // write. False, with the reason in `why`, when it could not be written; it is tried
  // again after the next change and by the next call.
  bool SaveIfChanged(QString* why = nullptr);
  // The state file's new content when an alert was raised, reminded or cleared since
  // the last call (or since MarkChanged); the caller writes it.
  bool TakeStateIfChanged(QByteArray& bytes);
  // The state file must be written again (its last write failed).
  void MarkChanged() { changed_ = true; }

  // The alerts raised now, in rule order.
  QList<TRaised> Raised() const;
  bool AnyRaised() const;
  const QList<TAlertRule>& Rules() const { return rules_.Rules; }
  double RemindHours() const { return rules_.RemindHours; }
  const QString& StateFile() const { return stateFile_; }

 private:
  enum class TCheck { Holds, Over, Unknown };
  struct TState {
    bool Raised = false;
    bool Pending = false;     // the condition holds, the wait runs
    TDateTime PendingSince = 0;
    TDateTime Since = 0;      // raised: when the condition began to hold
    TDateTime Notified = 0;   // raised: the last raise or reminder
  };

  TCheck Check(const TAlertRule& rule, const TAlertObservation& o, const TState& state, TDateTime now,
               TDateTime& since, QString& value) const;
  QByteArray StateBytes() const;
  TAlertEvent Event(const TAlertRule& rule, TAlertState what, const TState& state, const QString& value,
                    TDateTime now) const;

  TAlertRuleSet rules_;
  QString stateFile_;
  std::vector<TState> states_;
  TDateTime started_ = 0;  // the first cycle
  bool changed_ = false;
};
