#pragma once

#include <QString>

#include "core/alerts/alert_rule.h"
#include "core/support/datetime.h"

// What an alert does: raised once when its condition has held long enough, reminded
// while it stays raised, cleared once when its condition is over. Test is the message
// `tarnhof --test-alert` sends.
enum class TAlertState { Raised, Reminder, Cleared, Test };

// "raised", "reminder", "cleared", "test": the webhook's state field and the state
// files' spelling.
QString AlertStateName(TAlertState state);
// The state of a name written by AlertStateName; false for any other text.
bool AlertStateFromName(const QString& name, TAlertState& state);

// One change of an alert, as the rule engine reports it.
struct TAlertEvent {
  QString Key;   // the rule's key
  TAlertKind Kind = TAlertKind::Below;
  QString Alert; // the rule's text
  TAlertState State = TAlertState::Raised;
  QString Value; // the value that raised, reminded or cleared it ("2.5"); may be empty
  QString Limit; // the rule's limit text ("3", "10 min")
  QString Unit;  // the value's and limit's unit ("°C", "bar", "MB"); may be empty
  TDateTime Since = 0;  // when the condition began to hold
  TDateTime At = 0;     // when this happened
};
