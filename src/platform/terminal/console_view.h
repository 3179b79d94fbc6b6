#pragma once

#include <QString>

#include "core/app/main_view.h"

// The main window of a run without one: trace entries and changes of the controller
// connection go to standard error, one line each with a time stamp. Cycle marks (an
// empty entry) are not written.
class TConsoleView : public IMainView {
 public:
  void TraceAdded(const QString& text, const QString& trace) override;
  // Writes the first line of the data memo (port and firmware version) when it
  // differs from the last one written: "controller: com5  1.95", "controller: none".
  void ShowData(const QString& data, const QString& terminal) override;

 private:
  QString lastController_;
  bool shown_ = false;
};

// One line on standard error: "yyyy-MM-dd hh:mm:ss " and the text.
void WriteConsoleLine(const QString& text);
