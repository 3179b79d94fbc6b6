#include "core/alerts/alert_engine.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "core/support/file_writes.h"
#include "core/support/runtime.h"
#include "core/support/text_files.h"

namespace {

// Spans compared on the date-time scale, where a sum of steps of exactly ForSeconds
// may come out a hair short.
constexpr TDateTime kSlack = 1e-9;

const TAlertReading* ReadingOf(const TAlertRule& rule, const TAlertObservation& o) {
  if (rule.Index < 0 || rule.Channel.isEmpty()) return nullptr;
  const size_t i = size_t(rule.Index);
  switch (rule.Channel.at(0).unicode()) {
    case u'T': return i < o.Temperatures.size() ? &o.Temperatures[i] : nullptr;
    case u'A': return i < o.Analogs.size() ? &o.Analogs[i] : nullptr;
    case u'O': return i < o.Outputs.size() ? &o.Outputs[i] : nullptr;
    case u'P': return i < o.Programs.size() ? &o.Programs[i] : nullptr;
    default: return nullptr;
  }
}

bool IsTime(const QJsonValue& v) { return v.isDouble() && std::isfinite(v.toDouble()) && v.toDouble() >= 0; }

}  // namespace

TAlertEngine::TAlertEngine(const TAlertRuleSet& rules, const QString& stateFile)
    : rules_(rules), stateFile_(stateFile), states_(size_t(rules.Rules.size())) {}

void TAlertEngine::Load(QStringList* problems) {
  if (stateFile_.isEmpty()) return;
  const auto problem = [&](const QString& text) {
    if (problems) *problems << text;
  };
  const QFileInfo info(stateFile_);
  if (!info.exists()) return;
  if (!info.isFile() || info.size() > kMaxStateBytes) {
    problem(QStringLiteral("alert states ") + stateFile_ + QStringLiteral(" not read (not a small regular file): ") +
            QStringLiteral("alerts start cleared"));
    return;
  }
  QByteArray bytes;
  if (!ReadFileBytes(stateFile_, bytes)) {
    problem(QStringLiteral("alert states ") + stateFile_ + QStringLiteral(" cannot be read: alerts start cleared"));
    return;
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (!doc.isObject() || !doc.object().value(QStringLiteral("alerts")).isArray()) {
    problem(QStringLiteral("alert states ") + stateFile_ + QStringLiteral(" unreadable (") +
            (error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("no alert list")) +
            QStringLiteral("): alerts start cleared"));
    return;
  }
  QHash<QString, int> byKey;
  for (int i = 0; i < rules_.Rules.size(); ++i) byKey.insert(rules_.Rules[i].Key.toLower(), i);
  for (const QJsonValue& v : doc.object().value(QStringLiteral("alerts")).toArray()) {
    const QJsonObject a = v.toObject();
    const QString key = a.value(QStringLiteral("key")).toString();
    const QJsonValue since = a.value(QStringLiteral("since")), notified = a.value(QStringLiteral("notified"));
    if (key.isEmpty() || !IsTime(since) || !IsTime(notified)) {
      problem(QStringLiteral("alert states ") + stateFile_ + QStringLiteral(": an unreadable entry left out"));
      continue;
    }
    const auto it = byKey.constFind(key.toLower());
    if (it == byKey.constEnd()) {
      // Its rule was removed or changed: nobody will hear it cleared.
      problem(QStringLiteral("alert ") + a.value(QStringLiteral("text")).toString(key) +
              QStringLiteral(" was raised, its rule is no longer configured: forgotten"));
      changed_ = true;
      continue;
    }
    TState& s = states_[size_t(*it)];
    s.Raised = true;
    s.Since = since.toDouble();
    s.Notified = notified.toDouble();
  }
}

TAlertEngine::TCheck TAlertEngine::Check(const TAlertRule& rule, const TAlertObservation& o, const TState& state,
                                         TDateTime now, TDateTime& since, QString& value) const {
  since = 0;
  switch (rule.Kind) {
    case TAlertKind::Below:
    case TAlertKind::Above: {
      const TAlertReading* r = ReadingOf(rule, o);
      if (!r || r->State != TAlertReading::TState::Value) return TCheck::Unknown;
      value = r->Text;
      const bool below = rule.Kind == TAlertKind::Below;
      if (!state.Raised) return (below ? r->Number < rule.Limit : r->Number > rule.Limit) ? TCheck::Holds : TCheck::Over;
      // The limit plus or minus the hysteresis is a sum of decimal fractions (2.8 - 0.3
      // is 2.4999999999999996): a value written as that sum counts as having reached it.
      const double mark = below ? rule.Limit + rule.Hysteresis : rule.Limit - rule.Hysteresis;
      const double slack = 1e-9 * std::max(1.0, std::fabs(mark));
      const bool back = below ? r->Number >= mark - slack : r->Number <= mark + slack;
      return back ? TCheck::Over : TCheck::Holds;
    }
    case TAlertKind::Stale: {
      const TAlertReading* r = ReadingOf(rule, o);
      if (!r || r->State == TAlertReading::TState::Unknown) return TCheck::Unknown;
      if (r->State == TAlertReading::TState::Value) {
        value = r->Text;
        return TCheck::Over;
      }
      value = r->Text.isEmpty() ? QStringLiteral("no value") : r->Text;
      return TCheck::Holds;
    }
    case TAlertKind::Expect: {
      const TAlertReading* r = ReadingOf(rule, o);
      if (!r || r->State != TAlertReading::TState::Value) return TCheck::Unknown;
      value = r->Text;
      return r->Number == rule.Limit ? TCheck::Over : TCheck::Holds;
    }
    case TAlertKind::Controller:
      if (o.PollComplete) return TCheck::Over;
      since = o.LastPoll;
      return TCheck::Holds;
    case TAlertKind::Publishing: {
      // Uploads are counted from the start of this run: until one succeeds, or the
      // limit has passed without one, nothing can be told (a restart must neither
      // clear a raised alert nor raise one for the minutes before it).
      const TDateTime last = o.LastUpload > 0 ? o.LastUpload : started_;
      if (now - last > rule.Limit * kOneSecond) {
        since = last;
        return TCheck::Holds;
      }
      return o.LastUpload > 0 ? TCheck::Over : TCheck::Unknown;
    }
    case TAlertKind::Disk: {
      if (o.FreeDiskMb < 0) return TCheck::Unknown;
      value = QString::number(std::floor(o.FreeDiskMb), 'f', 0);
      const double limit = state.Raised ? rule.Limit + rule.Hysteresis : rule.Limit;
      return o.FreeDiskMb < limit ? TCheck::Holds : TCheck::Over;
    }
  }
  return TCheck::Unknown;
}

TAlertEvent TAlertEngine::Event(const TAlertRule& rule, TAlertState what, const TState& state, const QString& value,
                                TDateTime now) const {
  TAlertEvent e;
  e.Key = rule.Key;
  e.Kind = rule.Kind;
  e.Alert = rule.Text;
  e.State = what;
  e.Value = value;
  e.Limit = rule.LimitText;
  e.Unit = rule.Unit;
  e.Since = state.Since;
  e.At = now;
  return e;
}

QList<TAlertEvent> TAlertEngine::Evaluate(const TAlertObservation& o) {
  QList<TAlertEvent> events;
  const TDateTime now = Clock().Now();
  if (started_ == 0 || now < started_) started_ = now;
  const TDateTime remind = rules_.RemindHours * kOneHour;
  for (qsizetype i = 0; i < rules_.Rules.size(); ++i) {
    const TAlertRule& rule = rules_.Rules[i];
    TState& s = states_[size_t(i)];
    TDateTime since = 0;
    QString value;
    const TCheck check = Check(rule, o, s, now, since, value);
    if (!s.Raised) {
      if (check == TCheck::Over) s.Pending = false;
      if (check != TCheck::Holds) continue;
      if (!s.Pending) {
        s.Pending = true;
        s.PendingSince = now;
      }
      // A rule that knows when its condition began (the last complete poll) counts
      // from there; a clock set back restarts the wait at its new position.
      if (since > 0) s.PendingSince = since;
      if (s.PendingSince > now) s.PendingSince = now;
      if (now - s.PendingSince + kSlack < rule.ForSeconds * kOneSecond) continue;
      s.Raised = true;
      s.Pending = false;
      s.Since = s.PendingSince;
      s.Notified = now;
      changed_ = true;
      events << Event(rule, TAlertState::Raised, s, value, now);
    } else if (check == TCheck::Over) {
      s.Raised = false;
      s.Pending = false;
      changed_ = true;
      events << Event(rule, TAlertState::Cleared, s, value, now);
    } else if (remind > 0) {
      if (s.Notified > now) s.Notified = now;
      if (now - s.Notified + kSlack < remind) continue;
      s.Notified = now;
      changed_ = true;
      events << Event(rule, TAlertState::Reminder, s, value, now);
    }
  }
  return events;
}

QByteArray TAlertEngine::StateBytes() const {
  QJsonArray alerts;
  for (qsizetype i = 0; i < rules_.Rules.size(); ++i) {
    const TState& s = states_[size_t(i)];
    if (!s.Raised) continue;
    QJsonObject a;
    a.insert(QStringLiteral("key"), rules_.Rules[i].Key);
    a.insert(QStringLiteral("text"), rules_.Rules[i].Text);
    a.insert(QStringLiteral("since"), s.Since);
    a.insert(QStringLiteral("notified"), s.Notified);
    alerts.append(a);
  }
  QJsonObject root;
  root.insert(QStringLiteral("alerts"), alerts);
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool TAlertEngine::SaveIfChanged(QString* why) {
  if (!changed_ || stateFile_.isEmpty()) return true;
  if (!ReplaceFileBytes(stateFile_, StateBytes(), why)) return false;
  changed_ = false;
  return true;
}

bool TAlertEngine::TakeStateIfChanged(QByteArray& bytes) {
  if (!changed_ || stateFile_.isEmpty()) return false;
  bytes = StateBytes();
  changed_ = false;
  return true;
}

QList<TAlertEngine::TRaised> TAlertEngine::Raised() const {
  QList<TRaised> list;
  for (qsizetype i = 0; i < rules_.Rules.size(); ++i) {
    const TState& s = states_[size_t(i)];
    if (s.Raised) list.append({rules_.Rules[i].Key, rules_.Rules[i].Text, rules_.Rules[i].Kind, s.Since});
  }
  return list;
}

bool TAlertEngine::AnyRaised() const {
  for (const TState& s : states_)
    if (s.Raised) return true;
  return false;
}
