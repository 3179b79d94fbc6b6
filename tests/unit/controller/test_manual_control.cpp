// The window-free logic of the keypad remote, the On/Off buttons and the two menu
// items, on a machine without a controller (an empty ports folder): what is shown,
// what is corrected, and which marks and times are left behind.
#include <gtest/gtest.h>

#include "support/qt_printers.h"

#include "core/controller/controller_enabled.h"
#include "core/controller/manual_control.h"
#include "core/controller/raw_data.h"
#include "support/ports_folder.h"
#include "support/recording_messages.h"
#include "support/test_clock.h"

namespace {

constexpr TDateTime kStart = 45000.5;
const QString kFailed = "Programming failed, try yet\r\n...reading data from BM8036";

class ControllerManualControl : public ::testing::Test {
 protected:
  TTestClock clock{kStart};
  TRecordingMessages messages;
  ScopedServices services{&clock, nullptr, &messages};
  TEmptyPortSystem ports;
  TRawData data{ports.System()};
  TManualControl control{data};
  int shown = 0;
  QStringList progTexts;
  int menuChanges = 0;

  void SetUp() override {
    SetControllerEnabled(true);
    control.ShowData = [this] { ++shown; };
    control.ProgTextChanged = [this](const QString& text) { progTexts << text; };
    control.MenuChanged = [this] { ++menuChanges; };
  }
  void TearDown() override { SetControllerEnabled(true); }
};

TEST_F(ControllerManualControl, StartControlWorksOnlyWhileTheControllerIsEnabled) {
  control.StartControl();
  EXPECT_EQ(control.ManualControlStart, kStart);
  ASSERT_EQ(messages.Timed.size(), 1u);
  EXPECT_EQ(messages.Timed[0].Text, QString("Wait a few seconds"));
  EXPECT_EQ(messages.Timed[0].Seconds, 3);

  control.ManualControlStart = 0;
  SetControllerEnabled(false);
  control.StartControl();
  EXPECT_EQ(control.ManualControlStart, 0);
  EXPECT_EQ(messages.Timed.size(), 1u);
}

TEST_F(ControllerManualControl, AProgramNumberThatIsNotExactIsCorrectedAndNothingSwitched) {
  const struct {
    const char* text;
    const char* corrected;
  } cases[] = {{"05", "5"}, {" 3", "3"},  {"3 ", "1"},  {"x", "1"},   {"40", "1"},
               {"0", "1"},  {"33", "1"}, {"abc", "1"}, {"", "1"},    {"-2", "1"},
               {"$1F", "31"}, {"+7", "7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    clock.Set(clock.Now() + kOneSecond);
    progTexts.clear();
    control.ProgText = c.text;
    control.SwitchFromWindow('1');
    EXPECT_EQ(control.ProgText, QString(c.corrected));
    EXPECT_EQ(progTexts, QStringList{c.corrected});
    EXPECT_EQ(control.ManualControlStart, clock.Now());
    EXPECT_FALSE(control.KeypadBusy);
  }
  EXPECT_TRUE(messages.Windows.empty());
  EXPECT_EQ(shown, 0);
}

TEST_F(ControllerManualControl, ASecondPressAfterTheCorrectionSwitchesThatProgram) {
  control.ProgText = "05";
  control.SwitchFromWindow('1');
  ASSERT_TRUE(messages.Windows.empty());
  control.SwitchFromWindow('1');
  ASSERT_EQ(messages.Windows.size(), 1u);
  EXPECT_EQ(messages.Windows[0]->Title, QString("switching program 5"));
  // No controller on this machine: the switch fails and says so.
  EXPECT_EQ(messages.Windows[0]->Messages, (QStringList{"programming BM8036", kFailed}));
  EXPECT_FALSE(messages.Windows[0]->Open);
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(control.KeypadBusy);
}

TEST_F(ControllerManualControl, AProgramAlreadyInTheRequestedStateNeedsNoController) {
  const struct {
    const char* value;
    char state;
    const char* last;
  } cases[] = {{"1", '1', "reading data from BM8036"},
               {"0", '0', "reading data from BM8036"},
               {"0", '1', nullptr},
               {"2", '1', nullptr}};
  for (const auto& c : cases) {
    data.Programs[31]->Value = c.value;
    control.ProgText = "32";
    control.SwitchFromWindow(c.state);
    ASSERT_FALSE(messages.Windows.empty());
    EXPECT_EQ(messages.Windows.back()->Messages.value(1), c.last ? QString(c.last) : kFailed)
        << c.value << " " << c.state;
  }
  EXPECT_EQ(shown, 4);
}

TEST_F(ControllerManualControl, WhileBusyAPressOnlyRenewsManualControl) {
  control.KeypadBusy = true;
  control.ProgText = "05";
  clock.Set(kStart + kOneMinute);
  control.SendKey(TRawData::kKeyMenu);
  EXPECT_EQ(control.ManualControlStart, kStart + kOneMinute);
  clock.Set(kStart + 2 * kOneMinute);
  control.SwitchFromWindow('0');
  EXPECT_EQ(control.ManualControlStart, kStart + 2 * kOneMinute);
  EXPECT_TRUE(control.KeypadBusy);  // still the running operation's
  EXPECT_EQ(control.ProgText, QString("05"));
  EXPECT_TRUE(messages.Windows.empty());
}

TEST_F(ControllerManualControl, AKeyWithoutAControllerOpensAndClosesItsWindowOnly) {
  control.SendKey(TRawData::kKeyUp);
  ASSERT_EQ(messages.Windows.size(), 1u);
  EXPECT_EQ(messages.Windows[0]->Title, QString("wait please"));
  EXPECT_TRUE(messages.Windows[0]->Messages.isEmpty());
  EXPECT_FALSE(messages.Windows[0]->Open);
  EXPECT_EQ(shown, 0);
  EXPECT_FALSE(control.KeypadBusy);
  EXPECT_EQ(control.ManualControlStart, kStart);
}

TEST_F(ControllerManualControl, DisconnectTogglesTheControllerAndTheMenuItems) {
  control.ManualControlStart = kStart;
  control.mi8036DisconnectClick();
  EXPECT_FALSE(ControllerEnabled());
  EXPECT_TRUE(control.DisconnectChecked);
  EXPECT_FALSE(control.StartControlEnabled);
  EXPECT_EQ(control.ManualControlStart, 0);  // manual control ends at once
  EXPECT_EQ(menuChanges, 1);

  control.ManualControlStart = kStart;
  control.mi8036DisconnectClick();
  EXPECT_TRUE(ControllerEnabled());
  EXPECT_FALSE(control.DisconnectChecked);
  EXPECT_TRUE(control.StartControlEnabled);
  EXPECT_EQ(control.ManualControlStart, kStart);
  EXPECT_EQ(menuChanges, 2);
}

TEST_F(ControllerManualControl, ManualStateLastsLessThanOneMinute) {
  const struct {
    TDateTime elapsed;
    bool enabled;
    bool manual;
    bool itemEnabled;
  } cases[] = {
      {0, true, true, false},
      {59 * kOneSecond, true, true, false},
      {61 * kOneSecond, true, false, true},
      {kOneHour, true, false, true},
      {kOneHour, false, false, false},  // StartControl stays off while disabled
      {-kOneHour + kOneSecond, true, false, true},  // the clock went back an hour
  };
  for (const auto& c : cases) {
    SetControllerEnabled(c.enabled);
    control.ManualControlStart = kStart;
    clock.Set(kStart + c.elapsed);
    std::vector<bool> keypad;
    control.SetKeypadEnabled = [&](bool on) { keypad.push_back(on); };
    EXPECT_EQ(control.ApplyManualState(), c.manual) << c.elapsed;
    EXPECT_EQ(control.InManualControl(), c.manual);
    EXPECT_EQ(control.StartControlChecked, c.manual);
    EXPECT_EQ(control.StartControlEnabled, c.itemEnabled);
    EXPECT_EQ(keypad, std::vector<bool>{c.manual});
  }
  // At start (ManualControlStart 0) there is no manual control.
  control.ManualControlStart = 0;
  clock.Set(kStart);
  EXPECT_FALSE(control.InManualControl());
}

}  // namespace
