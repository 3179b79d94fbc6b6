#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "core/alerts/delivery.h"

// The messages on their way to the owner. Every message goes to every delivery (mail,
// webhook); each delivery sends one at a time, oldest first, on a job off the main
// thread. A message stays until each delivery has delivered it: a failed attempt is
// tried again after a wait that doubles from kFirstRetry up to kMaxRetry, so a message
// queued while the internet is down arrives when it is back, once. A refused login
// waits kLoginRetry between attempts and is said once. At most kMaxMessages are kept
// (the newest). The outbox survives a restart in its own file (JSON, written old-whole
// or new-whole after every change). Main thread only; the clock is Clock().
class TOutbox {
 public:
  static constexpr int kMaxMessages = 100;
  static constexpr qint64 kMaxFileBytes = qint64(4) << 20;
  static constexpr TDateTime kFirstRetry = 30 * kOneSecond;
  static constexpr TDateTime kMaxRetry = 15 * kOneMinute;
  static constexpr TDateTime kLoginRetry = kOneHour;
  // How much longer than the delivery's own timeout an attempt may run before it is
  // given up (its thread ends by itself).
  static constexpr int kGraceSeconds = 10;

  // A line for the trace and the log.
  using TReport = std::function<void(const QString& text)>;
  // Takes the file's new content and writes it (TBackgroundWriter); its owner says what
  // could not be written.
  using TSaver = std::function<void(const QString& fileName, const QByteArray& bytes)>;

  // `fileName` empty: nothing is kept between runs.
  TOutbox(const QString& fileName, std::vector<std::unique_ptr<IAlertDelivery>> deliveries, TReport report);
  // Running attempts are abandoned: aborted, their threads end by themselves. What is
  // not delivered is in the file for the next run.
  ~TOutbox();
  TOutbox(const TOutbox&) = delete;
  TOutbox& operator=(const TOutbox&) = delete;

  // Reads the file: the messages still waiting for a delivery that is configured now.
  // What cannot be used goes into `problems`; a missing file is no problem.
  void Load(QStringList* problems = nullptr);
  // Queues the message for every delivery, with the next id, and writes the file. With
  // kMaxMessages queued the oldest is dropped (said once until there is room again).
  // Without deliveries nothing is queued.
  void Add(TAlertMessage message);
  // About once a second: collects finished attempts, gives up on those past their
  // time, and starts the next attempt of every delivery that is due.
  void Tick();
  // The file is written through `saver` from now on instead of here; without one the
  // outbox writes it itself on the calling thread and says a failure once.
  void SetSaver(TSaver saver) { saver_ = std::move(saver); }
  // Writes the file with what is queued now (after every change; again after a write
  // that failed).
  void Save();

  bool HasDeliveries() const { return !lanes_.empty(); }
  int Count() const { return int(entries_.size()); }
  // The queued messages, oldest first.
  QList<TAlertMessage> Messages() const;
  // Messages still waiting for the delivery named `name`.
  int Waiting(const QString& name) const;
  // Whether an attempt is running.
  bool Busy() const;
  const QString& FileName() const { return file_; }
  // Attempts that failed since the start, of every delivery (for the metrics).
  qint64 FailedAttempts() const { return failedAttempts_; }

 private:
  struct TEntry {
    TAlertMessage Message;
    QStringList Pending;  // names of the deliveries that still have to deliver it
  };
  struct TLane {
    std::unique_ptr<IAlertDelivery> Delivery;
    QString Name;
    std::unique_ptr<IDeliveryJob> Job;
    qint64 JobId = 0;
    TDateTime JobStart = 0;
    int Failures = 0;
    TDateTime NextAttempt = 0;
    bool FailureSaid = false;
    bool LoginSaid = false;
  };

  void Finish(TLane& lane, const TDeliveryResult& result, TDateTime now);
  void Report(const QString& text) const;

  QString file_;
  std::vector<TLane> lanes_;
  TReport report_;
  TSaver saver_;
  QList<TEntry> entries_;
  qint64 nextId_ = 1;
  bool dropSaid_ = false;
  bool saveFailureSaid_ = false;
  qint64 failedAttempts_ = 0;
};
