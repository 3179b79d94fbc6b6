/*
 * Runs the menu as a state machine: Press moves between levels by key, and Lines draws the two
 * lines of the level reached. The values are passed in on each call, not held, so an operator's
 * change shows in the next screen drawn. The only value a key changes is a program state, at the
 * edit level.
 */
#include "sim_menu.h"

#include <QStringList>

namespace sim {
namespace {

// The items before the program item, repeated when MENU asks for more of them.
const QStringList& OtherItems() {
  static const QStringList items = {
      QStringLiteral("Часы"),      QStringLiteral("Термостаты"), QStringLiteral("Выходы"),
      QStringLiteral("Датчики"),   QStringLiteral("Таймеры"),    QStringLiteral("Аналоги"),
      QStringLiteral("Настройки"), QStringLiteral("Связь"),
  };
  return items;
}

constexpr int kItemsWithoutPrograms = 4;

QString StateText(quint8 state) {
  if (state == 0) return QStringLiteral("Выкл");
  if (state == 1) return QStringLiteral("Вкл");
  return QString::number(state);
}

QString Number(int program) { return QStringLiteral("%1").arg(program, 2, 10, QLatin1Char('0')); }

}  // namespace

int MenuItemCount(const TValues& values) {
  // With menuPresses 6 there are six items and the sixth is the program item, reached by six MENU
  // presses from the idle screen. With 0 there are four items and no program item, and the fifth
  // press closes the menu.
  return values.menuPresses > 0 ? values.menuPresses : kItemsWithoutPrograms;
}

bool IsProgramItem(const TValues& values, int item) {
  return values.menuPresses > 0 && item == values.menuPresses;
}

void TMenu::Press(quint8 code, TValues& values) {
  // Higher codes have no effect here, though Receive has already counted the key and ended its
  // wait.
  if (code > quint8(TKey::Menu)) return;
  const TKey key = TKey(code);
  switch (level_) {
    case TLevel::Idle:
      if (key == TKey::Menu) {
        level_ = TLevel::Item;
        item_ = 1;
      }
      break;
    case TLevel::Item:
      // MENU may have been lowered while the menu was open.
      if (item_ > MenuItemCount(values)) item_ = MenuItemCount(values);
      if (key == TKey::Menu) {
        if (item_ >= MenuItemCount(values)) {
          level_ = TLevel::Idle;
          item_ = 0;
        } else {
          ++item_;
        }
      } else if (key == TKey::Up) {
        if (item_ > 1) --item_;
      } else if ((key == TKey::Down || key == TKey::Enter) && IsProgramItem(values, item_)) {
        level_ = TLevel::ProgramPage;
      }
      break;
    case TLevel::ProgramPage:
      if (key == TKey::Enter) {
        level_ = TLevel::ProgramList;
        // Opening the list from the page starts at program 1; coming back from the edit level
        // keeps the program.
        program_ = 1;
      } else if (key == TKey::Menu || key == TKey::Up) {
        level_ = TLevel::Item;
      }
      break;
    case TLevel::ProgramList:
      if (key == TKey::Down) {
        if (program_ < kProgramCount) ++program_;
      } else if (key == TKey::Up) {
        if (program_ > 1) --program_;
      } else if (key == TKey::Enter) {
        level_ = TLevel::ProgramEdit;
      } else if (key == TKey::Menu) {
        // MENU skips the program page. item_ was not touched on the way down, so the program item
        // is shown again.
        level_ = TLevel::Item;
      }
      break;
    case TLevel::ProgramEdit:
      if (key == TKey::Right || key == TKey::Left) {
        // program_ stays within 1 to kProgramCount, which keeps the index in range.
        quint8& state = values.programs[size_t(program_ - 1)];
        // A state above 1 is switched off first and does not return: 5 becomes 0, then 1.
        state = state == 0 ? 1 : 0;
      } else if (key == TKey::Enter || key == TKey::Menu) {
        level_ = TLevel::ProgramList;
      }
      break;
  }
}

std::array<QString, 2> TMenu::Lines(const TValues& values) const {
  switch (level_) {
    case TLevel::Idle:
      return {values.idleLine1, values.idleLine2};
    case TLevel::Item: {
      // Lines is const, so it limits the item only for drawing; the next key pressed at this level
      // stores the limit in item_.
      const int item = qMin(item_, MenuItemCount(values));
      if (IsProgramItem(values, item)) return {QStringLiteral("Меню"), QStringLiteral("Программа")};
      const QStringList& others = OtherItems();
      // The eight names repeat when there are more items: item 9 gives index 8 % 8 = 0, the first
      // name again.
      return {QStringLiteral("Меню"), others[(item - 1) % others.size()]};
    }
    case TLevel::ProgramPage:
      return {QStringLiteral("Программа"), QStringLiteral(">Состояние")};
    case TLevel::ProgramList:
      return {QStringLiteral("No Состояние"),
              Number(program_) + QStringLiteral("  ") +
                  StateText(values.programs[size_t(program_ - 1)])};
    case TLevel::ProgramEdit:
      return {QStringLiteral("Программа ") + Number(program_),
              QStringLiteral("Состояние: ") + StateText(values.programs[size_t(program_ - 1)])};
  }
  return {};
}

}  // namespace sim
