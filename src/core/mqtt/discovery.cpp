#include "core/mqtt/discovery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/mqtt/device_classes.h"
#include "core/mqtt/origin.h"

namespace {

QString ObjectId(const QString& key) {
  QString id;
  for (const QChar c : key.toLower())
    id += (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ? c : QChar(u'_');
  return id;
}

QJsonObject Device(const TMqttSettings& s, const TMqttSnapshot& snapshot, const QString& pageUrl) {
  QJsonObject device{{QStringLiteral("identifiers"), QJsonArray{QStringLiteral("tarnhof_") + s.Node}},
                     {QStringLiteral("name"), QStringLiteral("Tarnhof ") + s.Node},
                     {QStringLiteral("manufacturer"), QStringLiteral("BM8036")},
                     {QStringLiteral("model"), QStringLiteral("BM8036 relay and thermostat controller")}};
  if (!snapshot.Firmware.isEmpty()) device.insert(QStringLiteral("sw_version"), snapshot.Firmware);
  // Home Assistant accepts only http(s) addresses here and drops the config otherwise.
  if (pageUrl.startsWith(QLatin1String("http://")) || pageUrl.startsWith(QLatin1String("https://")))
    device.insert(QStringLiteral("configuration_url"), pageUrl);
  return device;
}

// Whose availability an entity shows: the program's own (its alerts, the controller's
// connectivity), or the readings', which need the program and the controller both.
enum class TAvailability { Program, Readings };

TDiscoveryConfig Config(const TMqttSettings& s, const QString& component, const QString& object, QJsonObject entity,
                        const QJsonObject& device, TAvailability availability) {
  entity.insert(QStringLiteral("unique_id"), QStringLiteral("tarnhof_%1_%2").arg(s.Node, object));
  const QJsonObject program{{QStringLiteral("topic"), s.Topic + QLatin1String(kProgramTopic)},
                            {QStringLiteral("payload_available"), QStringLiteral("online")},
                            {QStringLiteral("payload_not_available"), QStringLiteral("offline")}};
  QJsonArray list{program};
  if (availability == TAvailability::Readings) {
    QJsonObject controller = program;
    controller.insert(QStringLiteral("topic"), s.Topic + QLatin1String(kControllerTopic));
    list.append(controller);
    entity.insert(QStringLiteral("availability_mode"), QStringLiteral("all"));
  }
  entity.insert(QStringLiteral("availability"), list);
  entity.insert(QStringLiteral("device"), device);
  QJsonObject origin{{QStringLiteral("name"), QStringLiteral("Tarnhof")},
                     {QStringLiteral("sw_version"), QLatin1String(kTarnhofVersion)}};
  if (kTarnhofSupportUrl[0] != 0) origin.insert(QStringLiteral("support_url"), QLatin1String(kTarnhofSupportUrl));
  entity.insert(QStringLiteral("origin"), origin);
  return {QStringLiteral("%1/%2/%3/%4/config").arg(s.Discovery, component, s.Node, object),
          QJsonDocument(entity).toJson(QJsonDocument::Compact)};
}

}  // namespace

QList<TDiscoveryConfig> DiscoveryConfigs(const TMqttSettings& s, const TMqttSnapshot& snapshot,
                                         const QString& pageUrl) {
  QList<TDiscoveryConfig> configs;
  if (s.Discovery.isEmpty()) return configs;
  const QJsonObject device = Device(s, snapshot, pageUrl);
  const QString stateTopic = s.Topic + QStringLiteral("/state");
  for (const TMqttSnapshot::TChannel& c : snapshot.Channels) {
    QJsonObject e{{QStringLiteral("name"), c.Name},
                  {QStringLiteral("state_topic"), stateTopic},
                  {QStringLiteral("value_template"), QStringLiteral("{{ value_json.%1 }}").arg(c.Id)}};
    QString component;
    switch (c.Kind) {
      case TMqttSnapshot::TKind::Temperature:
        component = QStringLiteral("sensor");
        e.insert(QStringLiteral("device_class"), QStringLiteral("temperature"));
        e.insert(QStringLiteral("unit_of_measurement"), QStringLiteral("°C"));
        e.insert(QStringLiteral("state_class"), QStringLiteral("measurement"));
        break;
      case TMqttSnapshot::TKind::Analog:
        component = QStringLiteral("sensor");
        if (!c.Unit.isEmpty()) e.insert(QStringLiteral("unit_of_measurement"), c.Unit);
        e.insert(QStringLiteral("state_class"), QStringLiteral("measurement"));
        // A class that does not fit the unit would cost the whole sensor; the
        // configuration check names it.
        if (const QString deviceClass = s.AnalogClasses.value(c.Id); DeviceClassFits(deviceClass, c.Unit))
          e.insert(QStringLiteral("device_class"), deviceClass);
        break;
      case TMqttSnapshot::TKind::Output:
        component = QStringLiteral("binary_sensor");
        e.insert(QStringLiteral("payload_on"), QStringLiteral("ON"));
        e.insert(QStringLiteral("payload_off"), QStringLiteral("OFF"));
        break;
      case TMqttSnapshot::TKind::Program:
        if (!s.Control) {
          // Shown, not switched: nothing listens on a set topic.
          component = QStringLiteral("binary_sensor");
          e.insert(QStringLiteral("payload_on"), QStringLiteral("ON"));
          e.insert(QStringLiteral("payload_off"), QStringLiteral("OFF"));
          break;
        }
        component = QStringLiteral("switch");
        e.insert(QStringLiteral("command_topic"), s.Topic + QLatin1Char('/') + c.Id + QStringLiteral("/set"));
        e.insert(QStringLiteral("payload_on"), QStringLiteral("ON"));
        e.insert(QStringLiteral("payload_off"), QStringLiteral("OFF"));
        e.insert(QStringLiteral("state_on"), QStringLiteral("ON"));
        e.insert(QStringLiteral("state_off"), QStringLiteral("OFF"));
        // The switch happens in a later control cycle: the state tells when it is done.
        e.insert(QStringLiteral("optimistic"), false);
        break;
    }
    configs.append(Config(s, component, ObjectId(c.Id), e, device, TAvailability::Readings));
  }
  for (int line = 1; line <= 2; ++line) {
    const QJsonObject e{{QStringLiteral("name"), QStringLiteral("Display line %1").arg(line)},
                        {QStringLiteral("state_topic"), s.Topic + QStringLiteral("/display")},
                        {QStringLiteral("value_template"), QStringLiteral("{{ value_json.line%1 }}").arg(line)},
                        {QStringLiteral("icon"), QStringLiteral("mdi:monitor")}};
    configs.append(Config(s, QStringLiteral("sensor"), QStringLiteral("display%1").arg(line), e, device,
                          TAvailability::Readings));
  }
  const QJsonObject connectivity{{QStringLiteral("name"), QStringLiteral("Controller")},
                                 {QStringLiteral("state_topic"), s.Topic + QLatin1String(kControllerTopic)},
                                 {QStringLiteral("device_class"), QStringLiteral("connectivity")},
                                 {QStringLiteral("payload_on"), QStringLiteral("online")},
                                 {QStringLiteral("payload_off"), QStringLiteral("offline")},
                                 {QStringLiteral("entity_category"), QStringLiteral("diagnostic")}};
  configs.append(Config(s, QStringLiteral("binary_sensor"), QStringLiteral("controller"), connectivity, device,
                        TAvailability::Program));
  for (const TMqttSnapshot::TAlertRule& rule : snapshot.Alerts) {
    QJsonObject e{{QStringLiteral("name"), rule.Text},
                  {QStringLiteral("state_topic"), s.Topic + QStringLiteral("/alerts")},
                  {QStringLiteral("value_template"),
                   QStringLiteral("{{ value_json.state['%1'] }}").arg(rule.Key)},
                  {QStringLiteral("device_class"), QStringLiteral("problem")},
                  {QStringLiteral("payload_on"), QStringLiteral("ON")},
                  {QStringLiteral("payload_off"), QStringLiteral("OFF")}};
    if (rule.Diagnostic) e.insert(QStringLiteral("entity_category"), QStringLiteral("diagnostic"));
    // An alert must be there exactly when the controller is not: the program's own.
    configs.append(Config(s, QStringLiteral("binary_sensor"), QStringLiteral("alert_") + ObjectId(rule.Key), e, device,
                          TAvailability::Program));
  }
  return configs;
}

QString DiscoveryObject(const TMqttSettings& s, const QString& topic) {
  if (s.Discovery.isEmpty() || !topic.startsWith(s.Discovery + QLatin1Char('/'))) return QString();
  const QStringList parts = topic.mid(s.Discovery.size() + 1).split(QLatin1Char('/'));
  if (parts.size() != 4 || parts[1] != s.Node || parts[3] != QLatin1String("config") || parts[2].isEmpty())
    return QString();
  return parts[0] + QLatin1Char('/') + parts[2];
}
