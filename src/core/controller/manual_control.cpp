#include "core/controller/manual_control.h"

#include "core/controller/controller_enabled.h"
#include "core/controller/raw_data.h"
#include "core/support/busy_mark.h"
#include "core/support/runtime.h"
#include "core/support/text_forms.h"
#include "core/support/text_utils.h"

namespace {

const QString kProgramming = QStringLiteral("programming BM8036");
const QString kReading = QStringLiteral("reading data from BM8036");
const QString kFailed = QStringLiteral("Programming failed, try yet\r\n...reading data from BM8036");

}  // namespace

TManualControl::TManualControl(TRawData& rawData) : rawData_(rawData) {}

bool TManualControl::InManualControl() const {
  // A clock that went back past the last manual action (the end of daylight saving
  // time) ends manual control instead of holding the control cycle off for an hour.
  const TDateTime passed = Clock().Now() - ManualControlStart;
  return passed >= 0 && passed < kManualControlPeriod;
}

bool TManualControl::ApplyManualState() {
  const bool manual = InManualControl();
  StartControlEnabled = !manual && ControllerEnabled();
  StartControlChecked = manual;
  NotifyMenu();
  if (SetKeypadEnabled) SetKeypadEnabled(manual);
  return manual;
}

void TManualControl::StartControl() {
  if (!ControllerEnabled()) return;
  ManualControlStart = Clock().Now();
  Messages().ShowTimedMessage(QStringLiteral("Wait a few seconds"), 3);
}

void TManualControl::SendKey(quint8 code) {
  ManualControlStart = Clock().Now();
  if (KeypadBusy) return;
  TBusyMark busy(KeypadBusy);
  const auto window = Messages().OpenProgressWindow(QStringLiteral("wait please"));
  if (!rawData_.Connect()) return;
  window->SetMessage(kProgramming);
  if (!rawData_.PressKey(code)) return;
  window->SetMessage(kReading);
  rawData_.PollAll();
  if (ShowData) ShowData();
}

void TManualControl::SwitchFromWindow(char state) {
  ManualControlStart = Clock().Now();
  if (KeypadBusy) return;
  TBusyMark busy(KeypadBusy);
  qint64 number = TextToInt(ProgText, 1);
  if (number < 1 || number > 32) number = 1;
  const QString numberText = IntToText(number);
  if (numberText != ProgText) {
    ProgText = numberText;
    if (ProgTextChanged) ProgTextChanged(ProgText);
    return;
  }
  const auto window = Messages().OpenProgressWindow(QStringLiteral("switching program ") + numberText);
  window->SetMessage(kProgramming);
  const bool switched = rawData_.SwitchProgram(int(number) - 1, state);
  window->SetMessage(switched ? kReading : kFailed);
  rawData_.PollAll();
  if (ShowData) ShowData();
}

void TManualControl::mi8036DisconnectClick() {
  SetControllerEnabled(!ControllerEnabled());
  DisconnectChecked = !ControllerEnabled();
  StartControlEnabled = ControllerEnabled();
  if (!ControllerEnabled()) ManualControlStart = 0;
  NotifyMenu();
}

void TManualControl::NotifyMenu() {
  if (MenuChanged) MenuChanged();
}
