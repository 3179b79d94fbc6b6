#include "core/controller/manual_control.h"

#include <QCoreApplication>

#include "core/controller/controller_enabled.h"
#include "core/controller/raw_data.h"
#include "core/support/busy_mark.h"
#include "core/support/runtime.h"
#include "core/support/text_forms.h"
#include "core/support/text_utils.h"

namespace {

// The progress windows' lines, in the window's language.
QString Programming() { return QCoreApplication::translate("TManualControl", "programming BM8036"); }
QString Reading() { return QCoreApplication::translate("TManualControl", "reading data from BM8036"); }
QString Failed() {
  return QCoreApplication::translate("TManualControl", "Programming failed, try yet") + QStringLiteral("\r\n...") +
         Reading();
}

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
  Messages().ShowTimedMessage(QCoreApplication::translate("TManualControl", "Wait a few seconds"), 3);
}

void TManualControl::SendKey(quint8 code) {
  ManualControlStart = Clock().Now();
  if (KeypadBusy) return;
  TBusyMark busy(KeypadBusy);
  const auto window = Messages().OpenProgressWindow(QCoreApplication::translate("TManualControl", "wait please"));
  if (!rawData_.Connect()) return;
  window->SetMessage(Programming());
  if (!rawData_.PressKey(code)) return;
  window->SetMessage(Reading());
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
  const auto window = Messages().OpenProgressWindow(
      QCoreApplication::translate("TManualControl", "switching program %1").arg(numberText));
  window->SetMessage(Programming());
  const bool switched = rawData_.SwitchProgram(int(number) - 1, state);
  window->SetMessage(switched ? Reading() : Failed());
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
