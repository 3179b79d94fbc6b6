#pragma once

#include <QByteArray>
#include <array>

#include "core/support/datetime.h"

// One line of the history file, parsed: the time of the line and the readings it
// carries, in a fixed record so that the plots read a channel by its number without
// any lookup. A reading the line does not mention reads as 0.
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

  // Parses one history line (one-byte text; the program writes ASCII only) and keeps
  // it in Text. Never fails: what cannot be read is left at 0, and an attribute whose
  // number lies outside its channel range, or an output or program value outside
  // 0..255, is ignored.
  explicit TDataLine(const QByteArray& text);

  QByteArray Text;    // the line exactly as read or composed, without its line break
  TDateTime Time = 0; // the t attribute; 0 when missing or unreadable
  std::array<double, kTempCount + 1> Temp{};
  std::array<double, kAnalogCount + 1> Analog{};
  std::array<quint8, kProgCount + 1> Prog{};
  std::array<quint8, kOutputCount + 1> Output{};
};
