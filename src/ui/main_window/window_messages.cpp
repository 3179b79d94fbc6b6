#include "ui/main_window/window_messages.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

#include "core/support/terminal_text.h"

namespace {

void Log(const QString& text) {
  const QByteArray line = (TerminalLine(text) + QLatin1Char('\n')).toUtf8();
  std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

class TInfoWindow : public QWidget {
 public:
  explicit TInfoWindow(const QString& title)
      : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("info"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel(QString(title).replace(QLatin1String("\r\n"), QLatin1String("\n")), this);
    title_->setAlignment(Qt::AlignCenter);
    message_ = new QLabel(QStringLiteral(" "), this);
    message_->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_);
    layout->addWidget(message_);
    setMinimumWidth(200);
  }
  void SetMessage(const QString& text) {
    message_->setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
  }

 private:
  QLabel* title_;
  QLabel* message_;
};

class TProgressWindow final : public IProgressWindow {
 public:
  explicit TProgressWindow(const QString& title) : title_(title), window_(new TInfoWindow(title)) {
    window_->show();
    QCoreApplication::processEvents();
  }
  ~TProgressWindow() override {
    if (window_) window_->deleteLater();
  }
  void SetMessage(const QString& text) override {
    Log(title_ + QStringLiteral(": ") + text);
    if (window_) window_->SetMessage(text);
    QCoreApplication::processEvents();
  }

 private:
  QString title_;
  QPointer<TInfoWindow> window_;
};

}  // namespace

void TWindowMessages::ShowTimedMessage(const QString& text, double seconds) {
  Log(text);
  auto* window = new TInfoWindow(text);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
  QTimer::singleShot(int(seconds * 1000), window, &QWidget::close);
  QCoreApplication::processEvents();
}

std::unique_ptr<IProgressWindow> TWindowMessages::OpenProgressWindow(const QString& title) {
  Log(title);
  return std::make_unique<TProgressWindow>(title);
}

QString AskCredentialInDialog(QWidget* parent, const QString& caption, bool hidden) {
  bool ok = false;
  const QString text = QInputDialog::getText(parent, caption, QString(),
                                             hidden ? QLineEdit::Password : QLineEdit::Normal,
                                             QString(), &ok);
  return ok ? text : QString();
}
