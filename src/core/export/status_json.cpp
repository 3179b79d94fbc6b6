#include "core/export/status_json.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>

#include "core/support/text_forms.h"

namespace {

QJsonValue TimeValue(TDateTime t) { return t == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(IsoTime(t)); }

// Whole seconds since 1970 (UTC), the fraction dropped; null for none, like TimeValue.
QJsonValue TimestampValue(TDateTime t) {
  return t == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(ToQDateTime(t).toSecsSinceEpoch());
}

QJsonArray Measured(const QList<TExportChannel>& channels) {
  QJsonArray list;
  for (const TExportChannel& c : channels) {
    list.append(QJsonObject{{QStringLiteral("id"), c.Id},
                            {QStringLiteral("name"), c.Name},
                            {QStringLiteral("value"), c.Value ? QJsonValue(*c.Value) : QJsonValue(QJsonValue::Null)},
                            {QStringLiteral("unit"), c.Unit}});
  }
  return list;
}

QJsonArray Switched(const QList<TExportChannel>& channels) {
  QJsonArray list;
  for (const TExportChannel& c : channels) {
    list.append(QJsonObject{{QStringLiteral("id"), c.Id},
                            {QStringLiteral("name"), c.Name},
                            {QStringLiteral("value"), c.Value ? QJsonValue(*c.Value != 0) : QJsonValue(QJsonValue::Null)}});
  }
  return list;
}

}  // namespace

QString IsoTime(TDateTime t) {
  if (t == 0) return QString();
  const QDateTime local = ToQDateTime(t);
  // The offset is written out, also for UTC: not every reader takes "Z".
  const int offset = local.offsetFromUtc();
  const int minutes = std::abs(offset) / 60;
  return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
         QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QByteArray StatusJson(const TExportState& state, TDateTime now) {
  QJsonArray alerts;
  for (const TAlertEngine::TRaised& a : state.Alerts)
    alerts.append(QJsonObject{{QStringLiteral("key"), a.Key},
                              {QStringLiteral("text"), a.Text},
                              {QStringLiteral("since"), TimeValue(a.Since)}});
  const QJsonObject root{
      {QStringLiteral("format"), 1},
      {QStringLiteral("title"), state.Title},
      {QStringLiteral("written"), TimeValue(now)},
      {QStringLiteral("lastPoll"), TimeValue(state.LastPoll)},
      {QStringLiteral("lastPollTimestamp"), TimestampValue(state.LastPoll)},
      {QStringLiteral("controller"), QJsonObject{{QStringLiteral("answers"), state.ControllerAnswers},
                                                 {QStringLiteral("port"), state.Port},
                                                 {QStringLiteral("firmware"), state.Firmware}}},
      {QStringLiteral("temperatures"), Measured(state.Temperatures)},
      {QStringLiteral("analog"), Measured(state.Analogs)},
      {QStringLiteral("outputs"), Switched(state.Outputs)},
      {QStringLiteral("programs"), Switched(state.Programs)},
      {QStringLiteral("display"), QJsonArray{state.Display[0], state.Display[1]}},
      {QStringLiteral("alerts"), alerts},
  };
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
