#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

namespace sim {

inline constexpr int kSensorCount = 32;
inline constexpr int kOutputCount = 12;
inline constexpr int kAnalogCount = 2;
inline constexpr int kProgramCount = 32;
// Menu presses from the idle screen to the program menu, unless MENU= says otherwise.
inline constexpr int kDefaultMenuPresses = 1;
// The most MENU= accepts; 0 means the controller has no program menu at all.
inline constexpr int kMaxMenuPresses = 64;

// What the simulated controller measures and holds. Temperatures are kept as the raw
// readings the controller reports (hundredths of a degree); an absent sensor has none.
struct TValues {
  std::array<std::optional<qint16>, kSensorCount> temperatures{};
  std::array<bool, kOutputCount> outputs{};
  std::array<quint16, kAnalogCount> analogs{};  // raw words as sent
  std::array<quint8, kProgramCount> programs{};
  QString version = QStringLiteral("1.95");
  QString idleLine1 = QStringLiteral("BM8036");
  QString idleLine2 = QStringLiteral("Готов");
  int menuPresses = kDefaultMenuPresses;
};

// Sets one value by name (letter case ignored):
//   T1..T32  degrees, two decimals kept (21.57); "" or "none" removes the sensor
//   O1..O12  0 or 1
//   A1, A2   raw reading, -32768..65535 (sent as the 16-bit word)
//   P1..P32  program state 0..255 (the controller's own are 0 and 1)
//   VERSION  the firmware version text; S1, S2 the idle screen lines; MENU 0..64
// False, with a reason in `error` when given, for an unknown name or a bad value; the
// values are unchanged then.
bool SetValue(TValues& values, const QString& name, const QString& value,
              QString* error = nullptr);
// "NAME=VALUE".
bool SetAssignment(TValues& values, const QString& assignment, QString* error = nullptr);
// A whole scenario: one NAME=VALUE a line; blank lines and lines starting with '#'
// are skipped. Stops at the first bad line; `error` names its number.
bool LoadScenario(TValues& values, const QString& text, QString* error = nullptr);
// The value as SetValue takes it back (T5 "21.57", unset sensor ""); nothing for an
// unknown name.
std::optional<QString> GetValue(const TValues& values, const QString& name);

}  // namespace sim
