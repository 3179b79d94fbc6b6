#pragma once

// Messages recorded instead of shown.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "core/support/runtime.h"

// Everything shown through the messages service: the timed messages with their
// seconds, the progress windows with their messages and whether they are still open,
// and all texts in the order they were shown.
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

  void ShowTimedMessage(const QString& text, double seconds) override {
    Timed.push_back({text, seconds});
    *shown_ << text;
  }
  std::unique_ptr<IProgressWindow> OpenProgressWindow(const QString& title) override {
    auto window = std::make_shared<TWindow>();
    window->Title = title;
    Windows.push_back(window);
    *shown_ << title;
    return std::make_unique<TRecordingWindow>(window, shown_);
  }

  // Timed messages, window titles and window messages alike.
  const QStringList& Shown() const { return *shown_; }
  // The texts of the timed messages, in order.
  QStringList TimedTexts() const {
    QStringList texts;
    for (const TTimed& t : Timed) texts << t.Text;
    return texts;
  }
  // The seconds of the last timed message; 0 before the first.
  double LastSeconds() const { return Timed.empty() ? 0 : Timed.back().Seconds; }
  void Clear() {
    Timed.clear();
    Windows.clear();
    shown_->clear();
  }

  std::vector<TTimed> Timed;
  std::vector<std::shared_ptr<TWindow>> Windows;

 private:
  // Lives as long as the code under test keeps it, which may be longer than the
  // recorder or past Clear(): it holds what it writes into by shared pointers.
  class TRecordingWindow : public IProgressWindow {
   public:
    TRecordingWindow(std::shared_ptr<TWindow> window, std::shared_ptr<QStringList> shown)
        : window_(std::move(window)), shown_(std::move(shown)) {}
    ~TRecordingWindow() override { window_->Open = false; }
    void SetMessage(const QString& text) override {
      window_->Messages << text;
      *shown_ << text;
    }

   private:
    std::shared_ptr<TWindow> window_;
    std::shared_ptr<QStringList> shown_;
  };

  std::shared_ptr<QStringList> shown_ = std::make_shared<QStringList>();
};

// Recorded messages installed as the messages service (clock and pump stay as they
// are) for the lifetime of the object.
class TInstalledMessages final : public TRecordingMessages {
 public:
  TInstalledMessages() : scope_(nullptr, nullptr, this) {}

 private:
  ScopedServices scope_;
};
