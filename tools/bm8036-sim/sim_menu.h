#pragma once

#include <QString>
#include <QtGlobal>
#include <array>

#include "sim_values.h"

namespace sim {

// Key codes as they follow the key handshake.
enum class TKey : quint8 { Enter = 0, Up = 1, Left = 2, Right = 3, Down = 4, Menu = 5 };

// The controller's menus as its keypad walks them, and what the display shows.
//
//   idle screen      the lines S1 and S2.                      Menu: the first menu item
//   menu item k      "Меню" / the item's name. Menu: item k+1, or the idle screen after
//                    the last item; Up: item k-1. The program item ("Программа") is the
//                    last, reached with MENU presses; Down or Enter opens it.
//   program page     "Программа" / ">Состояние".   Enter: the list; Menu, Up: back
//   program list     "No Состояние" / "01  Вкл".    Down, Up: next, previous program;
//                    Enter: edit it; Menu: back to the program item
//   program edit     "Программа 01" / "Состояние: Вкл".  Right, Left: switch it;
//                    Enter, Menu: back to the list
//
// So the three Menu presses that leave a program's edit screen end on the idle screen.
// With MENU=0 there is no program item: four other items, then the idle screen.
class TMenu {
 public:
  enum class TLevel { Idle, Item, ProgramPage, ProgramList, ProgramEdit };

  // One key; unknown codes and keys that mean nothing where the menu is are ignored.
  // Switching a program changes its state in `values`.
  void Press(quint8 code, TValues& values);
  // The two lines as a person reads them (not yet cut to the display's width).
  std::array<QString, 2> Lines(const TValues& values) const;

  TLevel Level() const { return level_; }
  int Item() const { return item_; }        // 1.. on a menu item
  int Program() const { return program_; }  // 1..32 in the list and the editor
  void Reset() { *this = TMenu(); }

 private:
  TLevel level_ = TLevel::Idle;
  int item_ = 0;
  int program_ = 1;
};

// The number of items on the top menu and whether `item` is the program item.
int MenuItemCount(const TValues& values);
bool IsProgramItem(const TValues& values, int item);

}  // namespace sim
