#pragma once

#include <QString>
#include <array>

// What a command file asks of the controller's programs P1..P32.
inline constexpr int kCommandPrograms = 32;

enum class TProgramWish : char {
  None = 0,   // nothing asked (no pair, or a value other than "0" and "1")
  Off = '0',
  On = '1',
};

// Position 0 is P1.
using TProgramWishes = std::array<TProgramWish, kCommandPrograms>;

// The wishes in the text of a command file, read as GetQuotedValue reads one pair:
// for each program, the first NAME="value" pair whose name is its identifier (letter
// case ignored) decides, and only the exact values "0" and "1" ask for anything. So
// P3="on" asks nothing, and neither does a later P3="1" after it. One pass over the
// text, however many programs it names.
TProgramWishes ParseProgramWishes(const QString& text);
