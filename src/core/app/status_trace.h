#pragma once

#include <QString>
#include <mutex>

// The status trace: a short line of the latest events, newest first, shown in the
// window's status bar. A control cycle adds a single blank, a queued transfer ".",
// a finished transfer its command, file and result ("put_day.gif_ok"). Safe to use
// from any thread; the lock is held only while the line is changed or copied.
class TStatusTrace {
 public:
  static constexpr int kMaxLength = 255;

  // The text as it is told to a person: leading and trailing blanks and control
  // characters removed, every control character inside made a blank (a server reply
  // carries no line breaks or terminal escapes into the status bar or the terminal).
  static QString Clean(const QString& text);
  // The entry the trace takes for text: Clean(text) with every blank made "_".
  static QString Entry(const QString& text);

  // Puts Entry(text), a blank and the old trace in front, cut to kMaxLength
  // characters. Returns the new trace.
  QString Add(const QString& text);
  QString Text() const;

 private:
  mutable std::mutex lock_;
  QString trace_;
};
