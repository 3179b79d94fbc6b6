#pragma once

#include <QChar>
#include <QString>

// Texts on their way to a terminal. Much of what the program shows comes from outside
// (the controller's version and display, file names, server replies): a control
// character among them would move the cursor, retitle the window or recolour the
// operator's terminal. C0, DEL and C1 (U+0080..U+009F: U+009B is a one-character CSI
// in UTF-8) are controls; the status trace uses the same test.
inline bool IsControlChar(QChar c) {
  return c.unicode() < 32 || (c.unicode() >= 127 && c.unicode() <= 159);
}

// One line for a terminal: each line break (CR LF, CR or LF) becomes " / ", every other
// control character a blank.
QString TerminalLine(const QString& text);
