#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Text routines shared by the whole program. Wide text unless noted. Positions count
// characters from 1; 0 means not found. None of them fails on any input.
//
// NAME="value" pairs: a name, blanks or control characters, "=", blanks or control
// characters, a double quote, the value with every double quote written twice, a
// closing double quote. Names compare ignoring case; a name is the last word before
// the "=", a word ending at blanks, control characters, double quotes and "=".

// Positions of the opening and closing quote of each value, in pairs. A value that is
// opened and never closed leaves one opening position at the end.
QList<int> QuotePositions(const QString& text);
// The value of the first pair named `name`, doubled quotes made single; empty when
// there is none, when `name` is empty, and when that pair's value is never closed.
QString GetQuotedValue(const QString& text, const QString& name);
// `text` with the first pair named `name` given `value` in place, or, when there is
// none, with " name=\"value\"" appended (quotes in value doubled). A pair whose value
// is never closed counts as none.
QString SetQuotedValue(const QString& text, const QString& name, const QString& value);

// Number and value of a history field read at `start` (1-based), right after the
// channel letter: digits, blanks, "=", blanks, then a quoted value or a bare one that
// ends at the next blank. One-byte text; a blank is any byte of code 32 or below.
// The value is cut to its first kNumberedValueLimit bytes, all that the number and
// date readers take; a quoted value without a closing quote is empty.
inline constexpr qsizetype kNumberedValueLimit = 255;
struct TNumberedValue {
  int Number = -1;
  QByteArray Value;
};
TNumberedValue ReadNumberedValue(const QByteArray& s, int start);

// First occurrence of sub that begins at `start` or later; 0 when none or sub empty.
int PosFrom(const QString& sub, const QString& text, int start);
// Position of sub in text with a-z taken as A-Z in both (no other letters folded).
int BytePosIgnoreCase(const QByteArray& sub, const QByteArray& text);
// Exact tests; an empty prefix or suffix is always true.
bool StartsWith(const QString& prefix, const QString& s);
bool EndsWith(const QString& suffix, const QString& s);
// Every occurrence of find replaced, left to right without overlap, in one pass; the
// replacement is never searched again. An empty find leaves the text unchanged.
QString ReplaceAll(const QString& text, const QString& find, const QString& repl);
// With an empty endMark, ReplaceAll(text, startMark, repl). Otherwise every span from
// a startMark through the first endMark after it becomes repl; a startMark without a
// later endMark and all after it stay unchanged.
QString ReplaceSpans(const QString& text, const QString& startMark, const QString& endMark,
                     const QString& repl);
// Characters below 32 become spaces, runs of spaces become one space. One leading or
// trailing space stays.
QString CollapseBlanks(const QString& text);
// Pieces between separators. Empty text: no pieces. Leading separators and runs of
// them give no empty pieces; a separator at the very end gives one empty last piece.
QStringList SplitText(const QString& text, QChar sep);
// text preceded by as many padChar as it lacks to `width` characters. padChar is a
// code page 1251 byte.
QString PadLeft(const QString& text, int width, char padChar);
// Decimal text of a 64-bit signed integer, "-" for negatives, no grouping.
QString IntToText(qint64 value);
