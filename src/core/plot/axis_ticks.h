#pragma once

#include <QString>
#include <vector>

#include "core/plot/chart_picture.h"
#include "core/support/datetime.h"

// The bottom axis' label forms, chosen by the span of the data plotted.
inline const QString kLabelFormDayHour = QStringLiteral("d\rh");
inline const QString kLabelFormMonthDay = QStringLiteral("m\rd");
inline const QString kLabelFormYearMonth = QStringLiteral("y\rm");

// The form for a span of days between the oldest and the newest point: above 300
// days "y\rm", above 20 "m\rd", else "d\rh" (a negative span, no points, too).
QString LabelFormForSpan(TDateTime span);

// The label of a tick at `at` in the form: "d\rh" gives "mm-dd\rhh:nn", "m\rd"
// "yyyy-mm\rdd", "y\rm" "yyyy\rmm" (each line a piece of the program's yyyy-mm-dd
// hh:nn form, so a reader never has to guess the order).
QString TickLabel(const QString& form, TDateTime at);

// Ticks on whole calendar steps (hours, days, weeks, months, years of the local
// wall clock) within [start, end], at the smallest step that keeps them at most as
// many as fit the form's label width on a 600-pixel chart. None when end <= start.
std::vector<TAxisTick> AxisTicks(TDateTime start, TDateTime end, const QString& form);
