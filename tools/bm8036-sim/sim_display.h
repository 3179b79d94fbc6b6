#pragma once

#include <QByteArray>
#include <QString>

namespace sim {

// The controller's two-line display, 16 characters a line. Its character ROM has
// codes of its own for the Cyrillic letters that do not look like Latin ones; the
// others are written with the Latin letters, as the real display does ("Пpoгpaммa"
// with Latin p, o and a).

inline constexpr int kDisplayWidth = 16;

// The 16 display codes of a line: cut or padded with blanks to 16 characters; a
// character the display cannot show becomes '?'.
QByteArray DisplayCodes(const QString& line);

// What a reader of the reply shows for display codes: each code through the
// display's character map when it has an entry, else the code page 1251 character of
// the byte itself.
QString DisplayText(const QByteArray& codes);

}  // namespace sim
