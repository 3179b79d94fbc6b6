#pragma once

#include <QChar>
#include <QString>
#include <QtGlobal>

// The chart layer's line series. A channel only refers to it; the chart owns it.
class TLineSeries;

// One channel: a quantity the controller reports (a temperature sensor, an output,
// an analog input, a program, a sensor-present flag, a display line, the firmware
// version). A new channel has every text empty, every number 0, no series, FillBusy
// false and Color -1.
class TPoint {
 public:
  // The name the configuration gives the channel. Empty: not configured, not plotted,
  // and left out of the listings unless its value is "1".
  QString DisplayName;
  // First part of the identifier; the same for every channel of a table.
  QChar Letter;
  // Position in its table, 1 to the table's channel count.
  quint8 Number = 0;
  // The latest value exactly as the decoder wrote it ("21.5", "1", "NoData", a display
  // line). Empty until the first accepted reply; kept until the next accepted one.
  QString Value;
  // Shown after the value: for temperatures "гр" (the degrees setting replaces it at
  // start), the configured unit for analog inputs, empty otherwise.
  QString Suffix;
  // Analog inputs only: the physical values of raw readings 0 and 1023.
  double RangeMin = 0;
  double RangeMax = 0;
  // Readings added to SampleSum since the last history line, and their sum.
  qint32 SampleCount = 0;
  double SampleSum = 0;
  // The series that plots this channel, or null.
  TLineSeries* Series = nullptr;
  // Series colour, red in the lowest byte, then green, then blue; -1: none of its own.
  qint32 Color = -1;
  // Set while the channel's series is being filled, against a nested second fill.
  bool FillBusy = false;
  // Time-weighted average over the period last plotted.
  double PeriodAverage = 0;

  // Letter followed by Number in decimal without leading zeros: "T1", "P10", "A2".
  QString Identifier() const;
  // SampleCount and SampleSum back to 0; nothing else changes.
  void ResetAccumulation();
  // Adds one reading to the accumulation.
  void Accumulate(double reading);
};
