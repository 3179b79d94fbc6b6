#include "core/mqtt/device_classes.h"

#include <QStringList>

namespace {

struct TDeviceClass {
  const char* Name;
  // The accepted units, UTF-8, separated by '|'; a leading '|' also accepts no unit.
  const char* Units;
};

// Home Assistant's own lists (the sensor platform's units per device class), for the
// classes that take state_class measurement. "µ" is U+00B5, as Home Assistant writes it.
constexpr TDeviceClass kClasses[] = {
    {"apparent_power", "VA"},
    {"aqi", "|"},
    {"atmospheric_pressure", "Pa|hPa|kPa|bar|cbar|mbar|mmHg|inHg|psi"},
    {"battery", "%"},
    {"carbon_dioxide", "ppm"},
    {"carbon_monoxide", "ppm"},
    {"current", "A|mA"},
    {"distance", "km|m|cm|mm|mi|yd|in|ft"},
    {"frequency", "Hz|kHz|MHz|GHz"},
    {"humidity", "%"},
    {"illuminance", "lx"},
    {"irradiance", "W/m²|BTU/(h⋅ft²)"},
    {"moisture", "%"},
    {"ph", "|"},
    {"power", "W|kW"},
    {"power_factor", "|%"},
    {"pressure", "Pa|hPa|kPa|bar|cbar|mbar|mmHg|inHg|psi"},
    {"reactive_power", "var"},
    {"signal_strength", "dB|dBm"},
    {"sound_pressure", "dB|dBA"},
    {"speed", "ft/s|in/d|in/h|km/h|kn|m/s|mph|mm/d"},
    {"temperature", "°C|°F|K"},
    {"voltage", "V|mV"},
    {"volume_flow_rate", "m³/h|ft³/min|L/min|gal/min"},
    {"wind_speed", "ft/s|km/h|kn|m/s|mph"},
};

const TDeviceClass* Find(const QString& deviceClass) {
  for (const TDeviceClass& c : kClasses)
    if (deviceClass == QLatin1String(c.Name)) return &c;
  return nullptr;
}

QStringList UnitsOf(const TDeviceClass& c) { return QString::fromUtf8(c.Units).split(QLatin1Char('|')); }

}  // namespace

bool DeviceClassFits(const QString& deviceClass, const QString& unit) {
  const TDeviceClass* c = Find(deviceClass);
  return c && UnitsOf(*c).contains(unit);
}

QString DeviceClassProblem(const QString& deviceClass, const QString& unit) {
  const TDeviceClass* c = Find(deviceClass);
  if (!c) {
    QStringList names;
    for (const TDeviceClass& k : kClasses) names << QLatin1String(k.Name);
    return QStringLiteral("no device class Home Assistant takes for an input; one of %1").arg(names.join(QStringLiteral(", ")));
  }
  if (DeviceClassFits(deviceClass, unit)) return QString();
  QStringList units = UnitsOf(*c);
  units.removeAll(QString());
  const QString unitText = unit.isEmpty() ? QStringLiteral("no unit") : QStringLiteral("the unit \"%1\"").arg(unit);
  if (units.isEmpty())
    return QStringLiteral("%1 takes no unit, the input has %2 (its suffix); sent without a device class").arg(deviceClass, unitText);
  return QStringLiteral("%1 takes the units %2, the input has %3 (its suffix); sent without a device class")
      .arg(deviceClass, units.join(QStringLiteral(", ")), unitText);
}
