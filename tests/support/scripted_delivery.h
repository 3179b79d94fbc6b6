#pragma once

// A delivery that answers from a script instead of a server, for tests of the outbox
// and the alerts on the test clock: every attempt is recorded with the clock's time and
// ends at once with the next scripted result (Delivered once the script is used up),
// or, while Hold is set, stays running until released or abandoned.

#include <QList>
#include <QString>
#include <memory>

#include "core/alerts/delivery.h"
#include "core/support/runtime.h"

class TScriptedDelivery final : public IAlertDelivery {
 public:
  struct TState {
    QList<TDeliveryResult> Script;
    bool Hold = false;
    QList<TAlertMessage> Attempts;
    QList<TDateTime> AttemptTimes;
    QList<TAlertMessage> Delivered;
    int Abandoned = 0;
    int Running = 0;
  };

  explicit TScriptedDelivery(const QString& name, int timeoutSeconds = 60)
      : name_(name), timeout_(timeoutSeconds), state_(std::make_shared<TState>()) {}

  // What the attempts saw; stays valid after the outbox has freed the delivery.
  std::shared_ptr<TState> State() const { return state_; }

  QString Name() const override { return name_; }
  QString Describe() const override { return name_ + QStringLiteral(" (scripted)"); }
  int TimeoutSeconds() const override { return timeout_; }
  // Its jobs end at once or when the test releases them: `ended` is not called.
  std::unique_ptr<IDeliveryJob> Start(const TAlertMessage& message, TDeliveryEnded) override {
    state_->Attempts << message;
    state_->AttemptTimes << Clock().Now();
    TDeliveryResult result;
    result.Kind = TDeliveryResult::TKind::Delivered;
    result.Text = QStringLiteral("delivered");
    if (!state_->Script.isEmpty()) result = state_->Script.takeFirst();
    if (result.Delivered()) state_->Delivered << message;
    return std::make_unique<TJob>(state_, result);
  }

 private:
  class TJob final : public IDeliveryJob {
   public:
    TJob(std::shared_ptr<TState> state, TDeliveryResult result) : state_(std::move(state)), result_(result) {
      ++state_->Running;
    }
    ~TJob() override { --state_->Running; }
    bool Done() const override { return !state_->Hold; }
    TDeliveryResult Result() const override { return result_; }
    void Abandon() override {
      ++state_->Abandoned;
      delete this;
    }

   private:
    std::shared_ptr<TState> state_;
    TDeliveryResult result_;
  };

  QString name_;
  int timeout_;
  std::shared_ptr<TState> state_;
};

inline TDeliveryResult Failure(const QString& text) { return {TDeliveryResult::TKind::Failed, text}; }
inline TDeliveryResult LoginRefusal(const QString& text) { return {TDeliveryResult::TKind::LoginRefused, text}; }
