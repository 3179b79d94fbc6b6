#pragma once

#include <QString>
#include <memory>

#include "core/support/runtime.h"

class QWidget;

// Timed messages and progress windows for the run with a window: small windows with a
// title line and a message line that do not take the focus. A timed message closes
// itself after its seconds; a progress window lives until its owner drops it. Every
// text is also written to standard error, as the run without a window does.
class TWindowMessages : public IMessages {
 public:
  void ShowTimedMessage(const QString& text, double seconds) override;
  std::unique_ptr<IProgressWindow> OpenProgressWindow(const QString& title) override;
};

// Asks for a credential in a modal input box: caption "Input user:", an empty field,
// OK and Cancel; the typing hidden for the password. Empty on Cancel.
QString AskCredentialInDialog(QWidget* parent, const QString& caption, bool hidden);
