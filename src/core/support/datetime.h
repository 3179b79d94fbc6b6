#pragma once

// The program's date-time unit: days since 1899-12-30 00:00 on the local clock, the
// fraction being the time of day. Spans use the same unit (one second is 1/86400).
using TDateTime = double;

inline constexpr TDateTime kOneSecond = 1.0 / 86400.0;
inline constexpr TDateTime kOneMinute = 1.0 / 1440.0;
inline constexpr TDateTime kOneHour = 1.0 / 24.0;
