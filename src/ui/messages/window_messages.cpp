#include "ui/messages/window_messages.h"

#include <QPointer>
#include <cstdio>

#include "core/support/terminal_text.h"
#include "ui/messages/splash_form.h"
#include "ui/messages/splash_forms.h"

namespace {

void Log(const QString& text) {
  const QByteArray line = (TerminalLine(text) + QLatin1Char('\n')).toUtf8();
  std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

class TProgressWindow final : public IProgressWindow {
 public:
  explicit TProgressWindow(const QString& title) : title_(title), form_(new TSplash_Form(InfoWindows())) {
    form_->Open(title, 0);
  }
  ~TProgressWindow() override { delete form_.data(); }
  void SetMessage(const QString& text) override {
    Log(title_ + QStringLiteral(": ") + text);
    if (form_) form_->SetMessage(text);
  }

 private:
  QString title_;
  QPointer<TSplash_Form> form_;  // null once the list has freed it at the end
};

}  // namespace

void TWindowMessages::ShowTimedMessage(const QString& text, double seconds) {
  Log(text);
  auto* form = new TSplash_Form(InfoWindows());
  form->Open(text, seconds / 86400.0);
}

std::unique_ptr<IProgressWindow> TWindowMessages::OpenProgressWindow(const QString& title) {
  Log(title);
  return std::make_unique<TProgressWindow>(title);
}
