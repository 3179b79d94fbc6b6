#pragma once

// The history field rules read straight from the general text readers, for the fuzz
// runs to hold the line reader's direct conversions to.

#include <QString>
#include <cmath>
#include <cstring>

#include "core/history/data_line.h"
#include "core/support/text_forms.h"
#include "core/support/text_utils.h"

// Reads the fields of line s into r, field by field, as the rules say.
inline void ReferenceRead(const QByteArray& s, TDataLine& r) {
  for (int i = 0; i < s.size(); ++i) {
    const char c = s.at(i);
    if (c == 0 || !std::strchr("tTAOP", c)) continue;
    const TNumberedValue f = ReadNumberedValue(s, i + 2);
    const int k = f.Number;
    if (c == 't') {
      r.Time = TextToDateTime(f.Value, 0.0);
    } else if (c == 'T' && k >= 1 && k <= 32) {
      r.Temp[k] = TextToFloat(f.Value, 0.0);
    } else if (c == 'A' && k >= 1 && k <= 2) {
      r.Analog[k] = TextToFloat(f.Value, 0.0);
    } else if ((c == 'O' && k >= 1 && k <= 12) || (c == 'P' && k >= 1 && k <= 32)) {
      const qint64 v = TextToInt(f.Value, 0);
      if (v >= 0 && v <= 255) (c == 'O' ? r.Output[k] : r.Prog[k]) = quint8(v);
    }
  }
}

// The first field in which the two lines differ ("T5", "time"); empty when they agree.
// NAN agrees with NAN.
inline QString FirstDifference(const TDataLine& a, const TDataLine& b) {
  const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  if (!same(a.Time, b.Time)) return QStringLiteral("time");
  for (int i = 0; i <= TDataLine::kTempCount; ++i)
    if (!same(a.Temp[i], b.Temp[i])) return QStringLiteral("T%1").arg(i);
  for (int i = 0; i <= TDataLine::kAnalogCount; ++i)
    if (!same(a.Analog[i], b.Analog[i])) return QStringLiteral("A%1").arg(i);
  if (a.Output != b.Output) return QStringLiteral("outputs");
  if (a.Prog != b.Prog) return QStringLiteral("programs");
  return QString();
}
