#pragma once

#include <QByteArray>
#include <array>

#include "core/support/datetime.h"

// One line of the history file, parsed: the time of the line and the readings it
// carries, in a fixed record indexed by channel number. A reading the line does not
// mention reads as 0. The history in memory (TDataLines) keeps the readings of its
// lines in columns, not these records, and not the text.
//
// The arrays are indexed by channel number: Temp[1]..Temp[32] are T1..T32,
// Analog[1..2] A1..A2, Output[1..12] O1..O12, Prog[1..32] P1..P32. Element 0 of each
// array is never written and stays 0.
class TDataLine {
 public:
  static constexpr int kTempCount = 32;
  static constexpr int kAnalogCount = 2;
  static constexpr int kOutputCount = 12;
  static constexpr int kProgCount = 32;

  // Every field 0.
  TDataLine() = default;
  // Parses one history line (one-byte text, without its line break; the program writes
  // ASCII only). Never fails: what cannot be read is left at 0, and an attribute whose
  // number lies outside its channel range, or an output or program value outside
  // 0..255, is ignored.
  explicit TDataLine(const QByteArray& text) : TDataLine(text.constData(), text.size()) {}
  TDataLine(const char* text, qsizetype size);

  TDateTime Time = 0; // the t attribute; 0 when missing or unreadable
  std::array<double, kTempCount + 1> Temp{};
  std::array<double, kAnalogCount + 1> Analog{};
  std::array<quint8, kProgCount + 1> Prog{};
  std::array<quint8, kOutputCount + 1> Output{};
};

// The Time that TDataLine would read from the same text, without reading the rest.
TDateTime ReadLineTime(const char* text, qsizetype size);
