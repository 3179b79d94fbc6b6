#include "core/alerts/alert_event.h"

QString AlertStateName(TAlertState state) {
  switch (state) {
    case TAlertState::Raised: return QStringLiteral("raised");
    case TAlertState::Reminder: return QStringLiteral("reminder");
    case TAlertState::Cleared: return QStringLiteral("cleared");
    case TAlertState::Test: return QStringLiteral("test");
  }
  return QString();
}

bool AlertStateFromName(const QString& name, TAlertState& state) {
  for (TAlertState s : {TAlertState::Raised, TAlertState::Reminder, TAlertState::Cleared, TAlertState::Test}) {
    if (name == AlertStateName(s)) {
      state = s;
      return true;
    }
  }
  return false;
}
