#pragma once

// A small reader of Prometheus' text exposition format for the tests: the file as
// node_exporter's textfile collector would take it, or why it would refuse it.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cmath>

struct TExpositionSample {
  QString Name;
  QMap<QString, QString> Labels;  // unescaped values
  double Value = 0;
};

struct TExposition {
  // Empty when the text is sound; else the first fault with its line number.
  QString Error;
  QMap<QString, QString> Types, Helps;  // family -> TYPE, HELP (unescaped)
  QList<TExpositionSample> Samples;

  // The value of the sample with exactly these labels; NaN when there is none.
  double Value(const QString& name, const QMap<QString, QString>& labels = {}) const {
    for (const TExpositionSample& s : Samples)
      if (s.Name == name && s.Labels == labels) return s.Value;
    return std::nan("");
  }
  int Count(const QString& name) const {
    int n = 0;
    for (const TExpositionSample& s : Samples) n += s.Name == name ? 1 : 0;
    return n;
  }
};

inline TExposition ReadExposition(const QByteArray& bytes) {
  TExposition e;
  static const QRegularExpression metricName(QStringLiteral("^[a-zA-Z_:][a-zA-Z0-9_:]*$"));
  static const QRegularExpression labelName(QStringLiteral("^[a-zA-Z_][a-zA-Z0-9_]*$"));
  if (!bytes.isEmpty() && !bytes.endsWith('\n')) {
    e.Error = QStringLiteral("no line feed at the end");
    return e;
  }
  const QString text = QString::fromUtf8(bytes);
  if (text.toUtf8() != bytes) {
    e.Error = QStringLiteral("not UTF-8");
    return e;
  }
  QStringList families;  // in order of their first line; each once
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (int n = 0; n + 1 < lines.size(); ++n) {
    const QString& line = lines[n];
    const auto fail = [&](const QString& why) { e.Error = QStringLiteral("line %1: %2: %3").arg(n + 1).arg(why, line); };
    const auto enter = [&](const QString& family) {
      if (families.isEmpty() || families.last() != family) {
        if (families.contains(family)) return false;
        families << family;
      }
      return true;
    };
    if (line.startsWith(QLatin1String("# HELP ")) || line.startsWith(QLatin1String("# TYPE "))) {
      const QString rest = line.mid(7);
      const qsizetype space = rest.indexOf(QLatin1Char(' '));
      const QString family = rest.left(space);
      const QString value = space < 0 ? QString() : rest.mid(space + 1);
      if (!metricName.match(family).hasMatch()) return fail(QStringLiteral("bad name")), e;
      if (!enter(family)) return fail(QStringLiteral("family split")), e;
      if (line[2] == u'T') {
        if (e.Types.contains(family) || (!e.Samples.isEmpty() && e.Samples.last().Name == family))
          return fail(QStringLiteral("TYPE late or twice")), e;
        if (value != QLatin1String("gauge") && value != QLatin1String("counter") && value != QLatin1String("untyped"))
          return fail(QStringLiteral("type")), e;
        e.Types[family] = value;
      } else {
        if (e.Helps.contains(family)) return fail(QStringLiteral("HELP twice")), e;
        e.Helps[family] = QString(value).replace(QStringLiteral("\\n"), QStringLiteral("\n"))
                              .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
      }
      continue;
    }
    if (line.startsWith(QLatin1Char('#')) || line.trimmed().isEmpty()) continue;
    TExpositionSample s;
    qsizetype i = 0;
    while (i < line.size() && line[i] != u'{' && line[i] != u' ') ++i;
    s.Name = line.left(i);
    if (!metricName.match(s.Name).hasMatch()) return fail(QStringLiteral("bad name")), e;
    if (i < line.size() && line[i] == u'{') {
      ++i;
      while (i < line.size() && line[i] != u'}') {
        const qsizetype eq = line.indexOf(QLatin1Char('='), i);
        if (eq < 0) return fail(QStringLiteral("label without =")), e;
        const QString label = line.mid(i, eq - i);
        if (!labelName.match(label).hasMatch() || s.Labels.contains(label)) return fail(QStringLiteral("label name")), e;
        i = eq + 1;
        if (i >= line.size() || line[i] != u'"') return fail(QStringLiteral("label value unquoted")), e;
        ++i;
        QString value;
        for (;; ++i) {
          if (i >= line.size()) return fail(QStringLiteral("label value unended")), e;
          const QChar c = line[i];
          if (c == u'"') break;
          if (c == u'\\') {
            if (++i >= line.size()) return fail(QStringLiteral("escape at the end")), e;
            const QChar x = line[i];
            if (x == u'n') value += u'\n';
            else if (x == u'\\' || x == u'"') value += x;
            else return fail(QStringLiteral("unknown escape")), e;
          } else {
            value += c;
          }
        }
        ++i;
        s.Labels[label] = value;
        if (i < line.size() && line[i] == u',') ++i;
      }
      if (i >= line.size()) return fail(QStringLiteral("labels unended")), e;
      ++i;
    }
    if (i >= line.size() || line[i] != u' ') return fail(QStringLiteral("no value")), e;
    const QStringList rest = line.mid(i + 1).split(QLatin1Char(' '));
    if (rest.size() > 2) return fail(QStringLiteral("trailing text")), e;
    bool ok = false;
    const QString v = rest[0];
    if (v == QLatin1String("NaN")) s.Value = std::nan(""), ok = true;
    else if (v == QLatin1String("+Inf")) s.Value = INFINITY, ok = true;
    else if (v == QLatin1String("-Inf")) s.Value = -INFINITY, ok = true;
    else s.Value = v.toDouble(&ok);
    if (!ok) return fail(QStringLiteral("value")), e;
    if (!enter(s.Name)) return fail(QStringLiteral("family split")), e;
    for (const TExpositionSample& o : e.Samples)
      if (o.Name == s.Name && o.Labels == s.Labels) return fail(QStringLiteral("sample twice")), e;
    e.Samples << s;
  }
  return e;
}

// What Prometheus' linter (promtool check metrics) says of the families' names, one
// line each; empty when it would say nothing. The rules as its linter has them: HELP
// present; counters end in _total and only counters do; no _bucket, _count, _sum,
// `le` or `quantile` outside histograms and summaries; the type not in the name; no
// colon; snake_case names and label names; no abbreviated units (_s, _ms, _mb, _h,
// ...); base units only (seconds, not minutes or milliseconds).
inline QStringList NamingFaults(const TExposition& e) {
  static const QMap<QString, QString> units{
      {"amperes", "amperes"}, {"bytes", "bytes"},     {"celsius", "celsius"},   {"grams", "grams"},
      {"joules", "joules"},   {"kelvin", "kelvin"},   {"meters", "meters"},     {"metres", "metres"},
      {"seconds", "seconds"}, {"volts", "volts"},     {"minutes", "seconds"},   {"hours", "seconds"},
      {"days", "seconds"},    {"weeks", "seconds"},   {"kelvins", "kelvin"},    {"fahrenheit", "celsius"},
      {"rankine", "celsius"}, {"inches", "meters"},   {"yards", "meters"},      {"miles", "meters"},
      {"bits", "bytes"},      {"calories", "joules"}, {"pounds", "grams"},      {"ounces", "grams"}};
  static const QStringList prefixes{"pico", "nano", "micro", "milli", "centi", "deci", "deca", "hecto", "kilo",
                                    "kibi", "mega", "mibi", "giga", "gibi", "tera", "tebi", "peta", "pebi"};
  static const QStringList abbreviations{"s", "ms", "us", "ns", "sec", "b", "kb", "mb", "gb", "tb", "pb", "m", "h", "d"};
  static const QRegularExpression camel(QStringLiteral("[a-z][A-Z]"));
  QStringList faults;
  for (auto it = e.Types.cbegin(); it != e.Types.cend(); ++it) {
    const QString& name = it.key();
    const QString& type = it.value();
    const auto fault = [&](const QString& why) { faults << name + QStringLiteral(": ") + why; };
    if (e.Helps.value(name).isEmpty()) fault(QStringLiteral("no help text"));
    const bool total = name.endsWith(QLatin1String("_total"));
    if (type == QLatin1String("counter") && !total) fault(QStringLiteral("counter without _total"));
    if (type != QLatin1String("counter") && type != QLatin1String("untyped") && total)
      fault(QStringLiteral("_total on a non-counter"));
    for (const char* reserved : {"_bucket", "_count", "_sum"})
      if (name.endsWith(QLatin1String(reserved))) fault(QStringLiteral("reserved suffix ") + QLatin1String(reserved));
    const QString lower = name.toLower();
    if (lower.contains(QLatin1Char('_') + type + QLatin1Char('_')) || lower.endsWith(QLatin1Char('_') + type))
      fault(QStringLiteral("type in the name"));
    if (name.contains(QLatin1Char(':'))) fault(QStringLiteral("colon"));
    if (camel.match(name).hasMatch()) fault(QStringLiteral("camelCase"));
    for (const QString& a : abbreviations)
      if (lower.contains(QLatin1Char('_') + a + QLatin1Char('_')) || lower.endsWith(QLatin1Char('_') + a))
        fault(QStringLiteral("abbreviated unit ") + a);
    for (const QString& word : name.split(QLatin1Char('_'))) {
      QString unit;
      if (units.contains(word)) unit = word;
      for (const QString& p : prefixes)
        if (unit.isEmpty() && word.startsWith(p) && units.contains(word.mid(p.size()))) unit = word;
      if (unit.isEmpty()) continue;
      QString bare = unit;
      for (const QString& p : prefixes)
        if (!units.contains(bare) && bare.startsWith(p)) bare = bare.mid(p.size());
      if (unit != units.value(bare)) fault(QStringLiteral("use base unit ") + units.value(bare) + QStringLiteral(" instead of ") + unit);
      break;
    }
    for (const TExpositionSample& s : e.Samples) {
      if (s.Name != name) continue;
      for (auto l = s.Labels.cbegin(); l != s.Labels.cend(); ++l) {
        if (l.key() == QLatin1String("le") || l.key() == QLatin1String("quantile")) fault(QStringLiteral("label ") + l.key());
        if (camel.match(l.key()).hasMatch()) fault(QStringLiteral("camelCase label ") + l.key());
      }
    }
  }
  faults.removeDuplicates();
  return faults;
}
