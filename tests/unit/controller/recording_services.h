#pragma once

// Messages for the controller tests: recorded instead of shown.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "core/support/runtime.h"

// Everything shown through the messages service, in order.
class TRecordingMessages : public IMessages {
 public:
  struct TTimed {
    QString Text;
    double Seconds;
  };
  struct TWindow {
    QString Title;
    QStringList Messages;
    bool Open = true;
  };

  std::vector<TTimed> Timed;
  std::vector<std::shared_ptr<TWindow>> Windows;

  void ShowTimedMessage(const QString& text, double seconds) override {
    Timed.push_back({text, seconds});
  }

  std::unique_ptr<IProgressWindow> OpenProgressWindow(const QString& title) override {
    auto window = std::make_shared<TWindow>();
    window->Title = title;
    Windows.push_back(window);
    return std::make_unique<TRecordingWindow>(window);
  }

 private:
  class TRecordingWindow : public IProgressWindow {
   public:
    explicit TRecordingWindow(std::shared_ptr<TWindow> window) : window_(std::move(window)) {}
    ~TRecordingWindow() override { window_->Open = false; }
    void SetMessage(const QString& text) override { window_->Messages << text; }

   private:
    std::shared_ptr<TWindow> window_;
  };
};
