#include "core/mqtt/mqtt_snapshot.h"

#include <QSet>

#include "core/alerts/alerts.h"
#include "core/controller/firmware.h"
#include "core/controller/raw_data.h"

namespace {

QJsonValue NumberOrNull(const QString& value) {
  bool ok = false;
  const double number = value.trimmed().toDouble(&ok);
  return ok ? QJsonValue(number) : QJsonValue(QJsonValue::Null);
}

QJsonValue OnOff(const QString& value, bool program) {
  if (value.isEmpty()) return QJsonValue(QJsonValue::Null);
  // A program's state is a number; any state other than 0 is on, as the page shows it.
  const bool on = program ? value.trimmed().toInt() != 0 : value == QLatin1String("1");
  return on ? QStringLiteral("ON") : QStringLiteral("OFF");
}

void AddTable(TMqttSnapshot& s, const TPoints& table, TMqttSnapshot::TKind kind) {
  for (int i = 0; i < table.Count(); ++i) {
    const TPoint& p = *table[i];
    if (p.DisplayName.trimmed().isEmpty()) continue;
    TMqttSnapshot::TChannel c;
    c.Id = p.Identifier();
    c.Name = p.DisplayName.trimmed();
    c.Kind = kind;
    switch (kind) {
      case TMqttSnapshot::TKind::Temperature:
        c.Value = NumberOrNull(p.Value);
        c.Unit = QStringLiteral("°C");
        break;
      case TMqttSnapshot::TKind::Analog:
        c.Value = NumberOrNull(p.Value);
        c.Unit = p.Suffix.trimmed();
        break;
      case TMqttSnapshot::TKind::Output:
        c.Value = OnOff(p.Value, false);
        break;
      case TMqttSnapshot::TKind::Program:
        c.Value = OnOff(p.Value, true);
        break;
    }
    s.Channels.append(c);
  }
}

}  // namespace

TMqttSnapshot MakeMqttSnapshot(const TRawData& data, TAlerts* alerts, bool answering) {
  TMqttSnapshot s;
  AddTable(s, data.Temperatures, TMqttSnapshot::TKind::Temperature);
  AddTable(s, data.Analogs, TMqttSnapshot::TKind::Analog);
  AddTable(s, data.Outputs, TMqttSnapshot::TKind::Output);
  AddTable(s, data.Programs, TMqttSnapshot::TKind::Program);
  if (data.Screen.Count() >= 2) {
    s.Display1 = data.Screen[0]->Value;
    s.Display2 = data.Screen[1]->Value;
  }
  if (data.Version.Count() >= 1) s.Firmware = FirmwareNumber(data.Version[0]->Value);
  s.Answering = answering;
  if (alerts) {
    QSet<QString> raised;
    for (const TAlertEngine::TRaised& r : alerts->Raised()) raised.insert(r.Key);
    for (const TAlertRule& rule : alerts->Engine().Rules())
      s.Alerts.append({rule.Key, rule.Text, raised.contains(rule.Key),
                       rule.Kind == TAlertKind::Controller || rule.Kind == TAlertKind::Publishing ||
                           rule.Kind == TAlertKind::Disk});
  }
  return s;
}
