#pragma once

#include <QList>
#include <QObject>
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
// or new-whole after every change). An attempt that ends is collected at once (its
// thread posts the news to the main thread's event loop), also while a control cycle
// waits for the controller, and the file is written at once, so that a program killed
// just after a delivery does not send it again. Main thread only; the clock is Clock().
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
  // could not be written, and hands the outcome back with the same `tag` (Written).
  using TSaver = std::function<void(const QString& fileName, const QByteArray& bytes, qint64 tag)>;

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
  // Queues the message for every delivery, with the next id (and a Uid of its own when
  // it has none), and writes the file. With kMaxMessages queued the oldest is dropped
  // (said once until there is room again). Without deliveries nothing is queued: 0,
  // else the message's id.
  qint64 Add(TAlertMessage message);
  // About once a second, and at once when an attempt ends: collects finished attempts,
  // gives up on those past their time, and starts the next attempt of every delivery
  // that is due.
  void Tick();
  // Called after an attempt's end was collected outside Tick (the file is handed to the
  // saver by then).
  void SetOnResult(std::function<void()> onResult) { onResult_ = std::move(onResult); }
  // The file is written through `saver` from now on instead of here; without one the
  // outbox writes it itself on the calling thread and says a failure once.
  void SetSaver(TSaver saver) { saver_ = std::move(saver); }
  // Writes the file with what is queued now (after every change; again after a write
  // that failed).
  void Save();
  // The saver's outcome of the content it got with `tag`: when written, every message
  // in it is safe on the disk.
  void Written(qint64 tag, bool ok);
  // True when the message `id` is on the disk in the outbox file or no longer waits
  // (delivered everywhere, or dropped): a state that says it was sent may be written.
  bool Settled(qint64 id) const;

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
    qint64 SavedIn = 0;   // the tag of the first file content that holds it; 0: none yet
    bool OnDisk = false;  // a content holding it was written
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
  // On the main thread, posted by an attempt's thread as it ends.
  void AttemptEnded();
  void TickOnce();

  // Lives on the main thread: the attempts' threads post their ends to it. Declared
  // first, so that it goes last and with it any news still waiting for the event loop.
  QObject events_;
  QString file_;
  std::vector<TLane> lanes_;
  TReport report_;
  TSaver saver_;
  std::function<void()> onResult_;
  QList<TEntry> entries_;
  qint64 nextId_ = 1;
  qint64 saveTag_ = 0;
  bool ticking_ = false, tickAgain_ = false;
  bool dropSaid_ = false;
  bool saveFailureSaid_ = false;
  qint64 failedAttempts_ = 0;
};
