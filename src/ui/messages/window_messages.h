#pragma once

#include <QString>
#include <memory>

#include "core/support/runtime.h"

// The messages service of the run with a window: timed messages and progress windows
// as TSplash_Form windows in the program's list (InfoWindows). Every text is also
// written to standard error, one line each, as the run without a window does.
class TWindowMessages : public IMessages {
 public:
  void ShowTimedMessage(const QString& text, double seconds) override;
  // The window stays until the returned object goes.
  std::unique_ptr<IProgressWindow> OpenProgressWindow(const QString& title) override;
};
