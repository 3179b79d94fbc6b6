#include "core/support/runtime.h"

#include "core/support/terminal_text.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

// Local time from the UTC clock and the local offset. Working the offset out reads the
// time zone, which is slow; it is done again once a second at most, so a change of the
// offset (daylight saving time) is seen within a second.
class SystemClock final : public IClock {
 public:
  TDateTime Now() const override {
    constexpr double kUnixEpochDay = 25569;  // 1970-01-01 counted from 1899-12-30
    const qint64 utcMs = QDateTime::currentMSecsSinceEpoch();
    qint64 offsetMs;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!known_ || utcMs < offsetAt_ || utcMs - offsetAt_ >= 1000) {
        known_ = true;
        offsetMs_ = qint64(QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()) * 1000;
        offsetAt_ = utcMs;
      }
      offsetMs = offsetMs_;
    }
    return kUnixEpochDay + double(utcMs + offsetMs) / 86400000.0;
  }
  double RealRate() const override { return 1; }

 private:
  mutable std::mutex mutex_;
  mutable bool known_ = false;
  mutable qint64 offsetAt_ = 0;
  mutable qint64 offsetMs_ = 0;
};

// Waits on the event dispatcher, never in a busy loop: a one-shot timer bounds the
// wait, and Wake() interrupts it through the dispatcher's own wake-up channel.
class QtEventPump final : public IEventPump {
 public:
  void ProcessEvents(int maxWaitMs) override {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (maxWaitMs > 0)
        woken_cv_.wait_for(lock, std::chrono::milliseconds(maxWaitMs), [this] { return woken_.load(); });
      woken_ = false;
      return;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (maxWaitMs <= 0 || woken_.exchange(false)) return;
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(maxWaitMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    woken_ = false;
  }

  void Wake() override {
    woken_ = true;
    {
      std::lock_guard<std::mutex> lock(mutex_);
    }
    woken_cv_.notify_all();
    if (QCoreApplication* app = QCoreApplication::instance()) {
      if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(app->thread())) d->wakeUp();
    }
  }

 private:
  std::atomic<bool> woken_{false};
  std::mutex mutex_;
  std::condition_variable woken_cv_;
};

QString StampedLine(const QString& text) {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + TerminalLine(text);
}

void WriteLine(const QString& text) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  QTextStream err(stderr);
  err << StampedLine(text) << Qt::endl;
}

class LogProgressWindow final : public IProgressWindow {
 public:
  explicit LogProgressWindow(QString title) : title_(std::move(title)) { WriteLine(title_); }
  void SetMessage(const QString& text) override { WriteLine(title_ + QLatin1String(": ") + text); }

 private:
  QString title_;
};

class LogMessages final : public IMessages {
 public:
  void ShowTimedMessage(const QString& text, double) override { WriteLine(text); }
  std::unique_ptr<IProgressWindow> OpenProgressWindow(const QString& title) override {
    return std::make_unique<LogProgressWindow>(title);
  }
};

SystemClock gSystemClock;
QtEventPump gQtPump;
LogMessages gLogMessages;

IClock* gClock = &gSystemClock;
IEventPump* gPump = &gQtPump;
IMessages* gMessages = &gLogMessages;

}  // namespace

IClock& Clock() { return *gClock; }
IEventPump& Pump() { return *gPump; }
IMessages& Messages() { return *gMessages; }

TDateTime RealSpan(TDateTime clockSpan) {
  const double rate = Clock().RealRate();
  return rate > 1 ? clockSpan / rate : clockSpan;
}

int MillisecondsAtRate(int clockMs, double rate) {
  if (rate <= 1 || clockMs <= 0) return clockMs;
  return std::max(1, int(std::lround(double(clockMs) / rate)));
}

int RealMs(int clockMs) { return MillisecondsAtRate(clockMs, Clock().RealRate()); }

ScopedServices::ScopedServices(IClock* clock, IEventPump* pump, IMessages* messages)
    : oldClock_(gClock), oldPump_(gPump), oldMessages_(gMessages) {
  if (clock) gClock = clock;
  if (pump) gPump = pump;
  if (messages) gMessages = messages;
}

ScopedServices::~ScopedServices() {
  gClock = oldClock_;
  gPump = oldPump_;
  gMessages = oldMessages_;
}

QString SystemErrorText(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

void ShowSystemError(const QString& text) {
  const int error = errno;
  Messages().ShowTimedMessage(text + QLatin1String("\r\n") + SystemErrorText(error), 5);
}
