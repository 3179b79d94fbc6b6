#include "core/plot/axis_ticks.h"

#include <cmath>

#include "core/support/text_forms.h"

namespace {

// As many labels as fit the plot's width (about 520 pixels) with a blank between
// two: "mm-dd" and "hh:nn" are 5 characters wide, "yyyy-mm" 7, "yyyy" 4.
int MaxTicks(const QString& form) {
  if (form == kLabelFormMonthDay) return 8;
  if (form == kLabelFormYearMonth) return 13;
  return 10;
}

// Ticks every `hours` (a divisor of 24) or every `days` whole days since day 0 (a
// week starts on Monday: day 2 was one).
std::vector<TDateTime> EvenSteps(TDateTime start, TDateTime end, double stepDays, double offset) {
  std::vector<TDateTime> at;
  const double first = std::ceil((start - offset) / stepDays - 1e-9);
  for (double k = first;; ++k) {
    const TDateTime t = offset + k * stepDays;
    if (t > end + 1e-9) break;
    at.push_back(t);
    if (at.size() > 1000) break;
  }
  return at;
}

// Ticks on the first of every `months`-th month (counted from January).
std::vector<TDateTime> MonthSteps(TDateTime start, TDateTime end, int months) {
  std::vector<TDateTime> at;
  const TDateTimeParts p = DecodeDateTime(start);
  int year = p.Year;
  int month = p.Month - (p.Month - 1) % months;
  for (;;) {
    TDateTime t = 0;
    if (year > 9999 || !TryEncodeDateTime(year, month, 1, 0, 0, 0, 0, t)) break;
    if (t > end + 1e-9) break;
    if (t >= start - 1e-9) at.push_back(t);
    if (at.size() > 1000) break;
    month += months;
    year += (month - 1) / 12;
    month = (month - 1) % 12 + 1;
  }
  return at;
}

}  // namespace

QString LabelFormForSpan(TDateTime span) {
  if (span > 300) return kLabelFormYearMonth;
  if (span > 20) return kLabelFormMonthDay;
  return kLabelFormDayHour;
}

QString TickLabel(const QString& form, TDateTime at) {
  if (form == kLabelFormYearMonth) return FormatDateTime(QStringLiteral("yyyy\rmm"), at);
  if (form == kLabelFormMonthDay) return FormatDateTime(QStringLiteral("yyyy-mm\rdd"), at);
  return FormatDateTime(QStringLiteral("mm-dd\rhh:nn"), at);
}

std::vector<TAxisTick> AxisTicks(TDateTime start, TDateTime end, const QString& form) {
  std::vector<TAxisTick> ticks;
  if (!(end > start) || !std::isfinite(start) || !std::isfinite(end)) return ticks;
  const size_t most = size_t(MaxTicks(form));
  std::vector<TDateTime> at;
  const auto fits = [&](std::vector<TDateTime> candidate) {
    if (candidate.size() > most) return false;
    at = std::move(candidate);
    return true;
  };
  bool found = false;
  for (int hours : {1, 2, 3, 6, 12}) {
    if ((found = fits(EvenSteps(start, end, hours / 24.0, 0)))) break;
  }
  if (!found) {
    for (int days : {1, 2, 4}) {
      if ((found = fits(EvenSteps(start, end, days, 0)))) break;
    }
  }
  if (!found) found = fits(EvenSteps(start, end, 7, 2));
  if (!found) {
    for (int months : {1, 2, 3, 6, 12}) {
      if ((found = fits(MonthSteps(start, end, months)))) break;
    }
  }
  for (int years = 2; !found && years <= 10000; years *= 10) {
    found = fits(EvenSteps(start, end, 365.2425 * years, 0));
  }
  for (TDateTime t : at) ticks.push_back({t, TickLabel(form, t)});
  return ticks;
}
