/*
 * Turns text names and values into fields of TValues and back. LoadScenario splits a text into
 * lines, SetAssignment splits a line into name and value, and SetValue finds the field by letter
 * and number; GetValue resolves names the same way. Input is checked before it is stored, and a
 * failure comes back as false with a reason in the optional error string.
 */
#include "sim_values.h"

#include <QStringList>
#include <cmath>

namespace sim {
namespace {

void Fail(QString* error, const QString& text) {
  if (error) *error = text;
}

// "T5" with letter 'T' and 1 <= 5 <= count: 5; 0 otherwise.
int Index(const QString& name, QChar letter, int count) {
  if (name.size() < 2 || name.at(0) != letter) return 0;
  const QString digits = name.mid(1);
  // Refuses T0 and T05 alike; toInt alone would read 05 as 5.
  if (digits.startsWith(QLatin1Char('0'))) return 0;
  bool ok = false;
  const int n = digits.toInt(&ok);
  return ok && n >= 1 && n <= count ? n : 0;
}

// Both bounds are inclusive, and out is written only on success.
bool WholeNumber(const QString& text, int low, int high, int& out) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  if (!ok || n < low || n > high) return false;
  out = n;
  return true;
}

}  // namespace

bool SetValue(TValues& values, const QString& rawName, const QString& value, QString* error) {
  const QString name = rawName.trimmed().toUpper();
  int n = 0;
  // Index gives 0 for no match, so the result doubles as the test. Names count from 1 and arrays
  // from 0, hence i - 1 below. T33 matches no branch and ends as an unknown name.
  if (int i = Index(name, QLatin1Char('T'), kSensorCount)) {
    const QString text = value.trimmed();
    if (text.isEmpty() || text.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
      values.temperatures[size_t(i - 1)].reset();
      return true;
    }
    bool ok = false;
    const double degrees = text.toDouble(&ok);
    // The bounds are the qint16 range in hundredths, checked before the narrowing cast. NaN would
    // pass both comparisons, so isfinite has to catch it.
    if (!ok || !std::isfinite(degrees) || degrees < -327.68 || degrees > 327.67) {
      Fail(error, QStringLiteral("bad temperature for %1: %2").arg(name, value));
      return false;
    }
    // Rounding keeps 21.57 at 2157 even if the floating-point product lands just below it;
    // truncation could lose a hundredth.
    values.temperatures[size_t(i - 1)] = qint16(std::lround(degrees * 100.0));
    return true;
  }
  if (int i = Index(name, QLatin1Char('O'), kOutputCount)) {
    if (!WholeNumber(value, 0, 1, n)) {
      Fail(error, QStringLiteral("bad output state for %1: %2").arg(name, value));
      return false;
    }
    values.outputs[size_t(i - 1)] = n == 1;
    return true;
  }
  if (int i = Index(name, QLatin1Char('A'), kAnalogCount)) {
    if (!WholeNumber(value, -32768, 65535, n)) {
      Fail(error, QStringLiteral("bad analog reading for %1: %2").arg(name, value));
      return false;
    }
    // A negative reading is kept as its 16-bit pattern: -1 is stored as 65535, and GetValue
    // returns 65535.
    values.analogs[size_t(i - 1)] = quint16(n & 0xFFFF);
    return true;
  }
  if (int i = Index(name, QLatin1Char('P'), kProgramCount)) {
    if (!WholeNumber(value, 0, 255, n)) {
      Fail(error, QStringLiteral("bad program state for %1: %2").arg(name, value));
      return false;
    }
    values.programs[size_t(i - 1)] = quint8(n);
    return true;
  }
  if (name == QLatin1String("VERSION")) {
    // Stored untrimmed, as are S1 and S2, so spaces around the text are kept.
    values.version = value;
    return true;
  }
  if (name == QLatin1String("S1") || name == QLatin1String("S2")) {
    (name == QLatin1String("S1") ? values.idleLine1 : values.idleLine2) = value;
    return true;
  }
  if (name == QLatin1String("MENU")) {
    if (!WholeNumber(value, 0, kMaxMenuPresses, n)) {
      Fail(error, QStringLiteral("bad menu press count: %1").arg(value));
      return false;
    }
    values.menuPresses = n;
    return true;
  }
  Fail(error, QStringLiteral("unknown value name: %1").arg(rawName));
  return false;
}

bool SetAssignment(TValues& values, const QString& assignment, QString* error) {
  const int eq = assignment.indexOf(QLatin1Char('='));
  // Catches both a missing '=' and an empty name. Only the first '=' splits, so S1=a=b sets the
  // line to a=b.
  if (eq <= 0) {
    Fail(error, QStringLiteral("expected NAME=VALUE: %1").arg(assignment));
    return false;
  }
  return SetValue(values, assignment.left(eq), assignment.mid(eq + 1), error);
}

bool LoadScenario(TValues& values, const QString& text, QString* error) {
  // Works on a copy, so a bad line leaves the caller's values untouched. The copy starts from the
  // current values: names the scenario omits keep theirs, and a repeated name takes its last
  // value.
  TValues loaded = values;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (int i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#'))) continue;
    QString why;
    if (!SetAssignment(loaded, line, &why)) {
      Fail(error, QStringLiteral("line %1: %2").arg(i + 1).arg(why));
      return false;
    }
  }
  values = loaded;
  return true;
}

std::optional<QString> GetValue(const TValues& values, const QString& rawName) {
  const QString name = rawName.trimmed().toUpper();
  if (int i = Index(name, QLatin1Char('T'), kSensorCount)) {
    const auto& raw = values.temperatures[size_t(i - 1)];
    // An absent sensor gives an empty string, which SetValue takes as removal; nullopt is kept for
    // unknown names.
    return raw ? QString::number(*raw / 100.0) : QString();
  }
  if (int i = Index(name, QLatin1Char('O'), kOutputCount))
    return QString::number(values.outputs[size_t(i - 1)] ? 1 : 0);
  if (int i = Index(name, QLatin1Char('A'), kAnalogCount))
    return QString::number(values.analogs[size_t(i - 1)]);
  if (int i = Index(name, QLatin1Char('P'), kProgramCount))
    return QString::number(values.programs[size_t(i - 1)]);
  if (name == QLatin1String("VERSION")) return values.version;
  if (name == QLatin1String("S1")) return values.idleLine1;
  if (name == QLatin1String("S2")) return values.idleLine2;
  if (name == QLatin1String("MENU")) return QString::number(values.menuPresses);
  return std::nullopt;
}

}  // namespace sim
