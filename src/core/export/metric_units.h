#pragma once

#include <QByteArray>
#include <QString>

// How an analog input's configured suffix (`A1suffix`) becomes the unit part of its
// metric family name, as Prometheus names units: plural words, base units, one unit
// per family.
//
// A suffix naming a known unit gives that unit's base unit and the factor (and offset)
// to it: "bar", "kPa", "hPa", "mbar", "psi", "atm" -> pascals; "%" and "%RH" -> ratio
// (0 to 1); "V", "mV" -> volts; "A", "mA" -> amperes; "°C" -> celsius, "°F" -> celsius
// converted; "m", "cm", "mm" -> meters; "s", "min", "h" -> seconds; "W", "kW" -> watts;
// "Hz" -> hertz; "l", "m³" -> cubic_meters; "lx" -> lux; "Ω" -> ohms; "X/Y" of two
// known units -> X_per_Y ("l/min" -> cubic_meters_per_second); the usual Cyrillic
// spellings too ("бар", "кПа", "В", "мА", ...). A suffix that names no known unit
// keeps its values as they are and gets a name of its letters and digits, lowercased
// (Cyrillic written in Latin letters, "/" as "per", "%" as "percent", a character
// without a Latin form as u<hex>): "rpm" -> rpm, "pH" -> ph; X/Y with only Y known is
// scaled to Y's base unit ("imp/min" -> imp_per_second). A word Prometheus' linter
// would take for a wrong unit is glued to its neighbour ("pb" -> pbunits). No suffix:
// no unit part. The same suffix always gives the same name.
struct TMetricUnit {
  // The name's unit part ("pascals", "ratio", "cubic_meters_per_second"); empty for a
  // reading without a unit.
  QByteArray Name;
  // base value = configured value * Factor + Offset
  double Factor = 1;
  double Offset = 0;
};

TMetricUnit MetricUnitFor(const QString& suffix);
