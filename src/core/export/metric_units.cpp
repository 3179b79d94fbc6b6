#include "core/export/metric_units.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace {

struct TKnown {
  const char* Name;
  double Factor;
  double Offset;
};

// Suffixes as users write them (without blanks), in the case that tells them apart
// ("MPa" and "mPa"); a lowercase key also matches the suffix in any case.
const QHash<QString, TKnown>& KnownUnits() {
  static const QHash<QString, TKnown> units = [] {
    QHash<QString, TKnown> u;
    const auto add = [&](const char* name, double factor, std::initializer_list<const char*> keys, double offset = 0) {
      for (const char* k : keys) u.insert(QString::fromUtf8(k), TKnown{name, factor, offset});
    };
    add("pascals", 1, {"Pa", "pa", "Па"});
    add("pascals", 100, {"hPa", "hpa", "mbar", "mb", "гПа", "мбар"});
    add("pascals", 1e3, {"kPa", "kpa", "кПа"});
    add("pascals", 1e6, {"MPa", "МПа"});
    add("pascals", 1e5, {"bar", "бар"});
    add("pascals", 101325, {"atm", "атм"});
    add("pascals", 6894.757293168361, {"psi"});
    add("pascals", 133.322387415, {"mmHg", "ммрт.ст.", "ммрт.ст"});
    add("ratio", 0.01, {"%", "%rh", "%RH", "％"});
    add("ratio", 1e-6, {"ppm"});
    add("volts", 1, {"V", "v", "В"});
    add("volts", 1e-3, {"mV", "мВ"});
    add("volts", 1e3, {"kV", "кВ"});
    add("amperes", 1, {"A", "a", "А"});
    add("amperes", 1e-3, {"mA", "мА"});
    add("amperes", 1e-6, {"µA", "μA", "uA", "мкА"});
    add("celsius", 1, {"°C", "°c", "℃", "C", "degC", "°", "°С", "гр", "град", "градС"});
    add("celsius", 5.0 / 9.0, {"°F", "°f", "℉", "F", "degF"}, -32.0 * 5.0 / 9.0);
    add("kelvin", 1, {"K"});
    add("meters", 1, {"m", "м"});
    add("meters", 1e-2, {"cm", "см"});
    add("meters", 1e-3, {"mm", "мм"});
    add("meters", 1e3, {"km", "км"});
    add("seconds", 1, {"s", "sec", "с", "сек"});
    add("seconds", 1e-3, {"ms", "мс"});
    add("seconds", 1e-6, {"us", "µs", "μs", "мкс"});
    add("seconds", 1e-9, {"ns"});
    add("seconds", 60, {"min", "мин"});
    add("seconds", 3600, {"h", "ч"});
    add("seconds", 86400, {"d", "сут"});
    add("watts", 1, {"W", "w", "Вт"});
    add("watts", 1e3, {"kW", "kw", "кВт"});
    add("joules", 1, {"J", "j", "Дж"});
    add("joules", 1e3, {"kJ", "kj", "кДж"});
    add("joules", 3600, {"Wh", "wh", "Вт·ч", "Втч"});
    add("joules", 3.6e6, {"kWh", "kwh", "кВт·ч", "кВтч"});
    add("hertz", 1, {"Hz", "hz", "Гц"});
    add("hertz", 1e3, {"kHz", "khz", "кГц"});
    add("grams", 1, {"g", "г"});
    add("grams", 1e3, {"kg", "кг"});
    add("cubic_meters", 1, {"m³", "m3", "м³", "м3"});
    add("cubic_meters", 1e-3, {"l", "L", "л"});
    add("lux", 1, {"lx", "lux", "лк"});
    add("ohms", 1, {"Ω", "Ohm", "ohm", "Ом"});
    add("ohms", 1e3, {"kΩ", "kOhm", "kohm", "кОм"});
    add("bytes", 1, {"B", "byte", "bytes"});
    add("bytes", 1e3, {"kB", "KB", "kb"});
    add("bytes", 1e6, {"MB"});
    add("bytes", 1e9, {"GB", "gb"});
    add("bytes", 1e12, {"TB", "tb"});
    return u;
  }();
  return units;
}

const TKnown* Known(const QString& key) {
  const QHash<QString, TKnown>& units = KnownUnits();
  auto it = units.constFind(key);
  if (it == units.constEnd()) it = units.constFind(key.toLower());
  return it == units.constEnd() ? nullptr : &*it;
}

// "seconds" -> "second": the unit after "per".
QByteArray Singular(const QByteArray& name) {
  static const QList<QByteArray> same{"hertz", "lux", "celsius", "kelvin", "ratio"};
  if (same.contains(name) || !name.endsWith('s')) return name;
  return name.left(name.size() - 1);
}

QString Latin(QChar c) {
  static const QHash<QChar, QString> letters = [] {
    QHash<QChar, QString> t;
    const char* const pairs[][2] = {{"а", "a"}, {"б", "b"},  {"в", "v"},  {"г", "g"},    {"д", "d"}, {"е", "e"},
                                    {"ё", "e"}, {"ж", "zh"}, {"з", "z"},  {"и", "i"},    {"й", "y"}, {"к", "k"},
                                    {"л", "l"}, {"м", "m"},  {"н", "n"},  {"о", "o"},    {"п", "p"}, {"р", "r"},
                                    {"с", "s"}, {"т", "t"},  {"у", "u"},  {"ф", "f"},    {"х", "kh"}, {"ц", "ts"},
                                    {"ч", "ch"}, {"ш", "sh"}, {"щ", "shch"}, {"ъ", ""},  {"ы", "y"}, {"ь", ""},
                                    {"э", "e"}, {"ю", "yu"}, {"я", "ya"}, {"µ", "u"},    {"μ", "u"}, {"²", "2"},
                                    {"³", "3"}, {"°", "_deg_"}, {"%", "_percent_"}, {"/", "_per_"}};
    for (const auto& p : pairs) t.insert(QString::fromUtf8(p[0]).at(0), QString::fromLatin1(p[1]));
    return t;
  }();
  const QChar lower = c.toLower();
  if (lower.unicode() < 128 && lower.isLetterOrNumber()) return QString(lower);
  if (const auto it = letters.constFind(lower); it != letters.constEnd()) return *it;
  if (lower.unicode() < 128 || lower.isSpace() || lower.isPunct()) return QStringLiteral("_");
  return QStringLiteral("_u%1_").arg(lower.unicode(), 4, 16, QLatin1Char('0'));
}

// Words Prometheus' linter takes for a unit that is not a base unit, or for a name
// part reserved to other metric types: such a word is not left standing alone.
bool Flagged(const QString& word) {
  static const QStringList words{
      QStringLiteral("s"),       QStringLiteral("ms"),      QStringLiteral("us"),      QStringLiteral("ns"),
      QStringLiteral("sec"),     QStringLiteral("b"),       QStringLiteral("kb"),      QStringLiteral("mb"),
      QStringLiteral("gb"),      QStringLiteral("tb"),      QStringLiteral("pb"),      QStringLiteral("m"),
      QStringLiteral("h"),       QStringLiteral("d"),       QStringLiteral("minutes"), QStringLiteral("hours"),
      QStringLiteral("days"),    QStringLiteral("weeks"),   QStringLiteral("kelvins"), QStringLiteral("fahrenheit"),
      QStringLiteral("rankine"), QStringLiteral("inches"),  QStringLiteral("yards"),   QStringLiteral("miles"),
      QStringLiteral("bits"),    QStringLiteral("calories"), QStringLiteral("pounds"), QStringLiteral("ounces"),
      QStringLiteral("total"),   QStringLiteral("count"),   QStringLiteral("sum"),     QStringLiteral("bucket"),
      QStringLiteral("gauge")};
  return words.contains(word);
}

// Letters and digits of an unknown unit, lowercased, words joined by "_".
QByteArray Slug(const QString& text) {
  QString out;
  for (const QChar c : text) out += Latin(c);
  QStringList words = out.split(QLatin1Char('_'), Qt::SkipEmptyParts);
  // A word the linter would object to is glued to its neighbour: "p.mb" -> "pmb",
  // "pb" -> "pbunits".
  for (qsizetype i = 0; i < words.size(); ++i) {
    if (!Flagged(words[i])) continue;
    if (words.size() == 1) {
      words[0] += QStringLiteral("units");
    } else if (i > 0) {
      words[i - 1] += words[i];
      words.removeAt(i--);
    } else {
      words[1] = words[0] + words[1];
      words.removeAt(0);
      --i;
    }
  }
  return words.join(QLatin1Char('_')).toLatin1();
}

}  // namespace

TMetricUnit MetricUnitFor(const QString& suffix) {
  QString key = suffix;
  key.remove(QRegularExpression(QStringLiteral("\\s")));
  if (key.isEmpty()) return {};
  if (const TKnown* k = Known(key)) return {k->Name, k->Factor, k->Offset};
  const qsizetype slash = key.indexOf(QLatin1Char('/'));
  if (slash > 0 && slash + 1 < key.size()) {
    const TKnown* per = Known(key.mid(slash + 1));
    if (per && per->Offset == 0) {
      const TMetricUnit of = MetricUnitFor(key.left(slash));
      if (of.Offset == 0 && !of.Name.isEmpty())
        return {of.Name + "_per_" + Singular(per->Name), of.Factor / per->Factor, 0};
    }
  }
  return {Slug(key), 1, 0};
}
