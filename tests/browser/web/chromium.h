#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>

// Headless Chromium run as a command: it loads one page, lets it settle for a bounded
// span of virtual time and prints the DOM (or saves a screenshot). Each run gets a new
// profile folder of its own, so runs share no state.

struct TBrowserRun {
  bool Finished = false;  // false: it had to be stopped, or did not start
  int ExitCode = -1;
  QString Dom;   // standard output: the DOM with --dump-dom
  QString Log;   // standard error: with console logging, the page's uncaught errors
};

// The Chromium program: $CHROMIUM when set, else "chromium" or "chromium-browser" on
// PATH; empty when there is none.
QString FindChromium();

class TChromium {
 public:
  explicit TChromium(QString program) : program_(std::move(program)) {}

  // Loads `url` with the headless flags, the page's console written to the log, and
  // `extra` (for instance --dump-dom or --screenshot=FILE). The run is stopped when it
  // has not ended after `boundSeconds` of wall time.
  TBrowserRun Run(const QString& url, const QStringList& extra, int boundSeconds = 90) const;

 private:
  QString program_;
};

// The DOM text as a reader sees it: tags dropped, runs of white space made one blank.
QString VisibleText(const QString& dom);
