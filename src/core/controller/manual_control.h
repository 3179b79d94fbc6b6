#pragma once

#include <QString>
#include <functional>

#include "core/support/datetime.h"

class TRawData;

// The keypad remote, the On/Off buttons and the controller's two menu items, without
// the window: the main window forwards its clicks here and mirrors the states and
// callbacks below; the control cycle asks InManualControl and calls ApplyManualState.
// Main thread only. The operations wait on the controller (a key press lasts a
// second) while the event pump runs, so a second click can arrive inside one:
// KeypadBusy turns it away after it has renewed ManualControlStart.
class TManualControl {
 public:
  // Manual control lasts this long after the last manual action.
  static constexpr TDateTime kManualControlPeriod = kOneMinute;

  // `rawData` must outlive this object.
  explicit TManualControl(TRawData& rawData);

  // Time of the last manual action; 0 at start.
  TDateTime ManualControlStart = 0;
  // Set while a keypad or On/Off operation runs.
  bool KeypadBusy = false;
  // The text of the program number field (edProg); "1" at start. The window copies
  // its field here before SwitchFromWindow and takes it back through ProgTextChanged.
  QString ProgText = QStringLiteral("1");

  // Menu item states: "8036 StartControl" enabled and checked, "8036 Disconnect "
  // checked. MenuChanged is called after any of them may have changed.
  bool StartControlEnabled = true;
  bool StartControlChecked = false;
  bool DisconnectChecked = false;

  // Window hooks, each optional. SetKeypadEnabled enables or disables the six keypad
  // buttons and On and Off together; ShowData refreshes the data and terminal memos.
  std::function<void(bool enabled)> SetKeypadEnabled;
  std::function<void()> ShowData;
  std::function<void(const QString& text)> ProgTextChanged;
  std::function<void()> MenuChanged;

  // True while less than kManualControlPeriod has passed since ManualControlStart
  // (false when the clock now stands before it).
  bool InManualControl() const;
  // The window's part of the control cycle's first two steps: in manual control the
  // StartControl item is disabled and checked and the keypad enabled; otherwise the
  // item is unchecked, enabled while the controller is enabled, and the keypad
  // disabled. Returns InManualControl().
  bool ApplyManualState();

  // "8036 StartControl": with the controller enabled, starts manual control and shows
  // "Wait a few seconds" for 3 seconds; disabled, does nothing.
  void StartControl();
  // A keypad button: renews manual control, then (unless busy) connects, presses the
  // key and, when the key was sent, polls and shows the data, under a progress window
  // "wait please".
  void SendKey(quint8 code);
  // On ('1') or Off ('0'): renews manual control, then (unless busy) reads the program
  // number from ProgText. A text that is not exactly the decimal of a number 1..32 is
  // corrected ("05" to "5", "abc" or "40" to "1") and nothing is switched; otherwise
  // the program is switched under a progress window "switching program N", then
  // polled and shown.
  void SwitchFromWindow(char state);
  // "8036 Disconnect ": enables or disables the controller. Disabling ends manual
  // control at once; the item is checked while disabled and StartControl enabled only
  // while enabled.
  void mi8036DisconnectClick();

 private:
  void NotifyMenu();

  TRawData& rawData_;
};
