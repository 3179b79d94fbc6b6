#include <gtest/gtest.h>

#include "core/controller/decoders.h"
#include "core/support/codepage.h"
#include "sim_device.h"

namespace {

constexpr quint8 kEnter = 0, kUp = 1, kRight = 3, kDown = 4, kMenu = 5;
constexpr int kMenuSearchPresses = 17;

// The controller's side of the line, played against the model byte for byte: a key
// press is the handshake 'K', its answer, then the code; a screen poll is 'S' and the
// reply read by the controller's decoder.
class TWalker {
 public:
  explicit TWalker(sim::TDevice& device) : device_(device) {}

  bool Press(quint8 code) {
    const auto answer = device_.Receive("K", now_);
    now_ += 20;
    if (answer.size() != 1 || answer[0].bytes != "K") return false;
    EXPECT_TRUE(device_.Receive(QByteArray(1, char(code)), now_).empty());
    now_ += 1000;
    ++presses;
    return true;
  }

  bool PollScreen() {
    const auto replies = device_.Receive("S", now_);
    if (replies.size() != 1) return false;
    const auto lines = DecodeScreenReply(replies[0].bytes);
    if (!lines) return false;
    s1 = (*lines)[0];
    s2 = (*lines)[1];
    return true;
  }

  // The program-switching walk: Menu until line 2 shows the program menu (at most 17
  // presses), Down and Enter into the list, Down to the program, Enter and Right on
  // it, and three Menu presses out. True when the program's line was reached.
  bool Switch(int position) {
    const QString menuText = FromCp1251(ProgramMenuText());
    int searched = 0;
    do {
      ++searched;
      if (Press(kMenu)) PollScreen();
    } while (!s2.contains(menuText) && searched < kMenuSearchPresses);
    menuPressesUsed = searched;
    if (s2.contains(menuText) && Press(kDown) && Press(kEnter)) PollScreen();
    bool result = s1.startsWith(QLatin1String("No"));
    if (result) {
      for (int k = 0; k < position; ++k) result = Press(kDown) && result;
      result = result && PollScreen() && s2.startsWith(ProgramNumberText(position + 1));
      if (result && Press(kEnter)) Press(kRight);
    }
    if (Press(kMenu) && Press(kMenu)) Press(kMenu);
    return result;
  }

  int presses = 0;
  int menuPressesUsed = 0;
  QString s1, s2;

 private:
  sim::TDevice& device_;
  qint64 now_ = 0;
};

struct TWalkCase {
  int menu;     // MENU=
  int program;  // 1..32
};

class SimMenuWalk : public ::testing::TestWithParam<TWalkCase> {};

TEST_P(SimMenuWalk, SwitchesTheProgramOnAndOffAndLeavesTheMenus) {
  const auto& c = GetParam();
  sim::TDevice device;
  device.values.menuPresses = c.menu;
  TWalker walker(device);
  ASSERT_TRUE(walker.Switch(c.program - 1));
  EXPECT_EQ(walker.menuPressesUsed, c.menu);
  for (int i = 1; i <= sim::kProgramCount; ++i)
    EXPECT_EQ(device.values.programs[size_t(i - 1)], i == c.program ? 1 : 0) << "P" << i;
  EXPECT_EQ(device.menu.Level(), sim::TMenu::TLevel::Idle);
  const auto states = DecodeProgramsReply(device.Reply('L'));
  ASSERT_TRUE(states);
  EXPECT_EQ((*states)[size_t(c.program - 1)], 1);

  ASSERT_TRUE(walker.Switch(c.program - 1));
  EXPECT_EQ(device.values.programs[size_t(c.program - 1)], 0);
  EXPECT_EQ(device.menu.Level(), sim::TMenu::TLevel::Idle);
}

INSTANTIATE_TEST_SUITE_P(Programs, SimMenuWalk,
                         ::testing::Values(TWalkCase{1, 1}, TWalkCase{1, 2}, TWalkCase{1, 10},
                                           TWalkCase{1, 32}, TWalkCase{3, 5}, TWalkCase{16, 32},
                                           TWalkCase{17, 3}));

TEST(SimMenu, NoProgramMenuWithinTheAllowedPresses) {
  for (const int menu : {0, 18}) {
    sim::TDevice device;
    device.values.menuPresses = menu;
    device.values.programs[0] = 0;
    TWalker walker(device);
    EXPECT_FALSE(walker.Switch(0)) << "MENU=" << menu;
    EXPECT_EQ(walker.menuPressesUsed, kMenuSearchPresses);
    EXPECT_EQ(device.values.programs[0], 0);
  }
}

// The display writes Cyrillic letters that look like Latin ones with the Latin letter,
// so the controller reads "Меню" with a Latin M and e.
QString Shown(const QString& text) {
  const QString cyrillic = QStringLiteral("АВЕКМНОРСТХаеорсух");
  const QString latin = QStringLiteral("ABEKMHOPCTXaeopcyx");
  QString shown = text;
  for (QChar& c : shown) {
    const int i = cyrillic.indexOf(c);
    if (i >= 0) c = latin[i];
  }
  return shown;
}

TEST(SimMenu, DisplayFollowsTheKeysAsOnTheController) {
  sim::TDevice device;
  device.values.menuPresses = 2;
  device.values.programs[9] = 1;
  TWalker w(device);
  struct TStep {
    quint8 key;
    int downs;          // Down presses after the key
    const char* line1;  // line 1 (blanks at the end cut)
    const char* line2;  // line 2
  };
  const TStep steps[] = {
      {kMenu, 0, "Меню", "Часы"},
      {kMenu, 0, "Меню", "Программа"},
      {kUp, 0, "Меню", "Часы"},
      {kDown, 0, "Меню", "Часы"},  // nothing behind this item
      {kMenu, 0, "Меню", "Программа"},
      {kDown, 0, "Программа", ">Состояние"},
      {kEnter, 0, "No Состояние", "01  Выкл"},
      {kDown, 0, "No Состояние", "02  Выкл"},
      {kUp, 0, "No Состояние", "01  Выкл"},
      {kUp, 0, "No Состояние", "01  Выкл"},
      {kDown, 8, "No Состояние", "10  Вкл"},
      {kEnter, 0, "Программа 10", "Состояние: Вкл"},
      {kRight, 0, "Программа 10", "Состояние: Выкл"},
      {kEnter, 0, "No Состояние", "10  Выкл"},
      {kDown, 40, "No Состояние", "32  Выкл"},
      {kMenu, 0, "Меню", "Программа"},
      {kMenu, 0, "BM8036", "Готов"},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(w.Press(step.key));
    for (int k = 0; k < step.downs; ++k) ASSERT_TRUE(w.Press(kDown));
    ASSERT_TRUE(w.PollScreen());
    EXPECT_EQ(w.s1.trimmed(), Shown(QString::fromUtf8(step.line1)));
    EXPECT_EQ(w.s2.trimmed(), Shown(QString::fromUtf8(step.line2)));
  }
  EXPECT_EQ(device.values.programs[9], 0);
}

TEST(SimMenu, ProgramItemShowsTheMenuTextOnLine2) {
  for (const int menu : {1, 2, 9}) {
    sim::TDevice device;
    device.values.menuPresses = menu;
    TWalker w(device);
    for (int k = 1; k <= menu; ++k) {
      ASSERT_TRUE(w.Press(kMenu));
      ASSERT_TRUE(w.PollScreen());
      EXPECT_EQ(w.s2.contains(FromCp1251(ProgramMenuText())), k == menu) << "press " << k;
    }
    // One more Menu press goes back to the idle screen.
    ASSERT_TRUE(w.Press(kMenu));
    EXPECT_EQ(device.menu.Level(), sim::TMenu::TLevel::Idle);
  }
}

TEST(SimMenu, LeftAndRightOnlySwitchInTheEditor) {
  sim::TValues values;
  sim::TMenu menu;
  for (const quint8 key : {kRight, quint8(2), kEnter, kDown, kUp}) menu.Press(key, values);
  EXPECT_EQ(menu.Level(), sim::TMenu::TLevel::Idle);
  menu.Press(kMenu, values);
  menu.Press(kEnter, values);  // the program page
  menu.Press(kRight, values);
  menu.Press(kEnter, values);  // the list
  menu.Press(kRight, values);
  EXPECT_EQ(values.programs[0], 0);
  menu.Press(kEnter, values);  // the editor
  menu.Press(2, values);       // Left
  EXPECT_EQ(values.programs[0], 1);
  menu.Press(kRight, values);
  EXPECT_EQ(values.programs[0], 0);
  menu.Press(99, values);  // no such key
  EXPECT_EQ(menu.Level(), sim::TMenu::TLevel::ProgramEdit);
}

}  // namespace
