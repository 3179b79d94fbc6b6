#pragma once

#include <QString>

// Asking the person at the terminal for a value, for a run without a window.
enum class TPromptResult {
  Answered,     // a line was read (it may be empty)
  Cancelled,    // end of input, a signal, or the cancel descriptor became readable
  NoTerminal,   // the input is not a terminal: nobody can be asked
};

// True when the descriptor is a terminal.
bool IsTerminal(int fd);

// Writes `prompt` to outFd and reads one line from inFd (a terminal). With `hidden`
// the characters typed are not echoed: echo is switched off for the read only and
// the terminal's settings are put back afterwards, also when the read is cancelled.
// The line is taken as UTF-8 without its line break. While waiting it also watches
// cancelFd (when >= 0): a byte there (a signal that the program is to end) cancels
// the prompt without being read.
TPromptResult PromptLine(const QString& prompt, bool hidden, QString& answer, int inFd = 0,
                         int outFd = 2, int cancelFd = -1);
