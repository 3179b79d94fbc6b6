#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "core/controller/points.h"
#include "core/history/data_lines.h"
#include "core/serial/comm_port.h"
#include "core/support/datetime.h"

// How a program switch by menu walk ended.
enum class TSwitchOutcome {
  InState,        // the program already was in the state asked for: nothing was pressed
  Switched,       // the walk reached the program and pressed Enter and Right on it
  NoController,   // no controller to talk to
  NoReply,        // a key or a screen poll went unanswered before the program list
  NoProgramList,  // every key and screen was answered, but no program list was reached
  NotSwitched,    // in the list, but the program's line was not reached or not confirmed
  Stopped,        // the stop request ended the walk
};

// The controller data set: the seven channel tables, the history in memory and the
// serial port of the current connection. Everything here runs on the main thread;
// the waits inside keep the event pump running, so timers and clicks are handled in
// the middle of a poll (the callers' busy marks keep them from starting a second one).
class TRawData {
 public:
  // Line settings of every port tried or opened: 9600 baud, 8 data bits, two stop
  // bits (code 2), no parity (code 0).
  static constexpr int kBaudRate = 9600;
  static constexpr int kByteSize = 8;
  static constexpr int kStopBits = 2;
  static constexpr int kParity = 0;
  // Reply timeouts from the moment a request is handed to the port.
  static constexpr TDateTime kReplyTimeout = kOneSecond;         // V (search) S z v s t
  static constexpr TDateTime kProgramsTimeout = 10 * kOneSecond;  // L
  // A key press lasts this long whether or not the controller answers.
  static constexpr TDateTime kKeyPressSpan = kOneSecond;
  // Menu presses made at most while looking for the program menu.
  static constexpr int kMenuSearchPresses = 17;

  // Key codes sent after the key handshake.
  static constexpr quint8 kKeyEnter = 0;
  static constexpr quint8 kKeyUp = 1;
  static constexpr quint8 kKeyLeft = 2;
  static constexpr quint8 kKeyRight = 3;
  static constexpr quint8 kKeyDown = 4;
  static constexpr quint8 kKeyMenu = 5;

  // `ports` maps port names to devices; it must outlive the data set.
  explicit TRawData(IPortSystem& ports);
  // Closes the port of the current connection, then frees the tables and the history.
  ~TRawData();
  TRawData(const TRawData&) = delete;
  TRawData& operator=(const TRawData&) = delete;

  // The history lines in memory, oldest first. Created before the tables, freed last.
  TDataLines Lines;

  // The seven tables, in the order they are created.
  TPoints Version;       // "V": V1, the firmware version text
  TPoints Screen;        // "S": S1, S2, the two display lines
  TPoints Outputs;       // "z": O1..O12, "0" or "1"
  TPoints Flags;         // "v": v1..v32, "1" where a temperature sensor is present
  TPoints Programs;      // "L": P1..P32, program states as decimal numbers
  TPoints Analogs;       // "s": A1, A2, scaled readings
  TPoints Temperatures;  // "t": T1..T32, degrees Celsius, suffix "гр" (or the degrees setting)

  // The port of the current connection, or null.
  std::unique_ptr<TCommPort> Port;
  // The port on which the controller was found ("com3"); empty when none is known.
  QString PortName;
  // When the last complete poll ended; 0 until the first one.
  TDateTime LastDataTime = 0;
  // When the program table was last accepted; 0 until then. A switch is decided only
  // from a table read in the same cycle: a stale state would switch a program away
  // from what was asked for.
  TDateTime ProgramsTime = 0;
  // Asked between the key presses of a menu walk and while a poll waits; true ends the
  // walk early (with the closing Menu presses) and skips or cuts short the polls, so a
  // close request waits neither for a minute of presses nor for a silent controller.
  std::function<bool()> StopRequested;

  // The reply decoders, bound to the tables. Each takes the reply gathered so far and
  // returns true when it has the expected length and first byte, having written its
  // table (values, and the accumulation of temperatures and analog inputs); false
  // leaves the table as it was. Every byte value is data.
  bool DecodeVersion(const QByteArray& reply);
  bool DecodeScreen(const QByteArray& reply);
  bool DecodeOutputs(const QByteArray& reply);
  bool DecodeFlags(const QByteArray& reply);
  bool DecodePrograms(const QByteArray& reply);
  bool DecodeAnalogs(const QByteArray& reply);
  bool DecodeTemperatures(const QByteArray& reply);

  // While the controller is enabled: searches the ports for it when no port is known
  // (the one answering "V" with a version text; V1 then holds it), and opens the known
  // port when there is no connection. A port that cannot be opened is forgotten (the
  // port layer shows why), so the next Connect searches again. The result is whether a
  // port name is known. Disabled: changes nothing.
  bool Connect();
  // The poll sequence: the flags (firmware 1.95 only; others get every flag "1"), then
  // temperatures, outputs and analog inputs, each asked only when the one before was
  // accepted; then the screen and the programs in any case. True, and LastDataTime set
  // to now, when temperatures, outputs and analog inputs were all accepted. False
  // without a connection or while the controller is disabled (nothing is sent).
  bool PollAll();
  // The program table alone (after a switch), on the connection there is: true, and
  // ProgramsTime set to now, when it was accepted.
  bool PollPrograms();
  // Closes the connection; PortName stays.
  void Disconnect();

  // Sends "K" and, for one second, sends `code` after each received piece that is
  // exactly "K". The result is whether the code was sent. Always lasts the second.
  // False at once without a connection or while the controller is disabled.
  bool PressKey(quint8 code);
  // Brings program `position` (0 for P1 .. 31 for P32) into `state` ('0' or '1') by
  // walking the controller's menu: true when the program already was in that state, or
  // when the walk reached it and pressed Enter and Right on it. The menus are left with
  // three Menu presses whenever a connection was made. Before Enter and Right the
  // state that the list line shows must be the one the program table holds; when it
  // is not (or cannot be read), nothing is pressed on the program, the result is false
  // and `note` (when given) says why. A stop request ends the walk the same way.
  bool SwitchProgram(int position, char state, QString* note = nullptr);
  // SwitchProgram, telling how the walk ended; SwitchProgram is true for InState and
  // Switched. A controller whose every key and screen were answered during the search
  // for the program menu and the step into the list, and which showed no list line
  // ("No" on line 1), gives NoProgramList: another walk would find none either.
  TSwitchOutcome TrySwitchProgram(int position, char state, QString* note = nullptr);

 private:
  bool PollTable(TPoints& table, TDateTime timeout);
  bool Stopping() const { return StopRequested && StopRequested(); }
  bool PollScreen();

  IPortSystem& ports_;
};
