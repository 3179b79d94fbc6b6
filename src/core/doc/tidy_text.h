#pragma once

#include <QString>

// Blank and line helpers of the layout pass. A blank is a space or a tab; a line
// break is the two characters CR LF (a lone CR or LF is ordinary text).

// s without its leading blanks.
QString TrimLeftBlanks(const QString& s);
// s without its trailing blanks.
QString TrimRightBlanks(const QString& s);
// The first line unchanged; every line after a line break without its leading blanks.
QString TrimLineStarts(const QString& s);
// Every line ended by a line break without its trailing blanks; the last line (after
// the last line break) keeps them.
QString TrimLineEnds(const QString& s);
