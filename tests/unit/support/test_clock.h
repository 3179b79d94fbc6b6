#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <vector>

#include "core/support/runtime.h"
#include "core/support/text_forms.h"

// A clock the test sets, and a pump that advances it instead of waiting.
class TTestClock final : public IClock {
 public:
  explicit TTestClock(TDateTime now) : now_(now) {}
  TDateTime Now() const override { return now_; }
  void Set(TDateTime now) { now_ = now; }
  void AdvanceMs(double ms) { now_ += ms / 86400000.0; }

 private:
  TDateTime now_;
};

class TTestPump final : public IEventPump {
 public:
  // Each pass moves the clock by stepMs, or by the whole bound when stepMs < 0.
  TTestPump(TTestClock& clock, double stepMs) : clock_(clock), stepMs_(stepMs) {}
  void ProcessEvents(int maxWaitMs) override {
    bounds.push_back(maxWaitMs);
    if (onPass) onPass(int(bounds.size()));
    clock_.AdvanceMs(stepMs_ < 0 ? double(std::max(maxWaitMs, 0)) : stepMs_);
  }
  void Wake() override {}

  std::vector<int> bounds;
  std::function<void(int pass)> onPass;

 private:
  TTestClock& clock_;
  double stepMs_;
};

// Runs the test in a fresh temporary folder as the working directory.
class TInTempDir {
 public:
  TInTempDir() : old_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
  ~TInTempDir() { QDir::setCurrent(old_); }
  QString Path(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
  QString old_;
};
