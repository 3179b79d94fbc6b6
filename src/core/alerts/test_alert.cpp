#include "core/alerts/test_alert.h"

#include <memory>

#include "core/alerts/outbox.h"
#include "core/support/runtime.h"

TAlertMessage TestAlertMessage(const QString& house, const QString& pageUrl) {
  TAlertMessage m;
  m.House = house;
  m.PageUrl = pageUrl;
  m.Event.Key = QStringLiteral("test");
  m.Event.State = TAlertState::Test;
  m.Event.At = Clock().Now();
  m.Uid = NewAlertMessageUid();
  return m;
}

QList<TTestAlertResult> SendTestAlert(const std::vector<IAlertDelivery*>& deliveries, const TAlertMessage& message) {
  struct TRun {
    IAlertDelivery* Delivery = nullptr;
    std::unique_ptr<IDeliveryJob> Job;
    TDateTime Deadline = 0;
    bool Finished = false;
    TDeliveryResult Result;
  };
  std::vector<TRun> runs;
  const TDateTime start = Clock().Now();
  for (IAlertDelivery* d : deliveries) {
    if (!d) continue;
    TRun run;
    run.Delivery = d;
    run.Job = d->Start(message, [] { Pump().Wake(); });
    run.Deadline = start + (d->TimeoutSeconds() + TOutbox::kGraceSeconds) * kOneSecond;
    if (!run.Job) {
      run.Finished = true;
      run.Result = {TDeliveryResult::TKind::Failed, QStringLiteral("cannot start")};
    }
    runs.push_back(std::move(run));
  }
  for (;;) {
    bool waiting = false;
    const TDateTime now = Clock().Now();
    for (TRun& run : runs) {
      if (run.Finished) continue;
      if (run.Job->Done()) {
        run.Result = run.Job->Result();
        run.Job.reset();
        run.Finished = true;
      } else if (now > run.Deadline) {
        run.Job.release()->Abandon();
        run.Result = {TDeliveryResult::TKind::Failed, QStringLiteral("no answer within ") +
                                                           QString::number(run.Delivery->TimeoutSeconds()) +
                                                           QStringLiteral(" s")};
        run.Finished = true;
      } else {
        waiting = true;
      }
    }
    if (!waiting) break;
    Pump().ProcessEvents(20);
  }
  QList<TTestAlertResult> results;
  for (const TRun& run : runs) results.append({run.Delivery->Describe(), run.Result});
  return results;
}
