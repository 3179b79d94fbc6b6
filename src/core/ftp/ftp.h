#pragma once

#include <QList>
#include <memory>
#include <mutex>
#include <optional>

#include "core/ftp/ftp_link.h"
#include "core/ftp/ftp_task.h"
#include "core/ftp/ftp_worker.h"

// The FTP task queue. Tasks run one at a time in the order they were added, each on a
// fresh worker (FtpWorkerFactory) with its own connection; a task leaves the queue
// once its result has gone to the result handler. Main thread only: AddTask, Tick,
// the handler and the destructor all run there, and nothing here ever blocks on a
// transfer. The clock is Clock(); the destructor's wait keeps Pump() running.
class TFtp final : public IFtpLink {
 public:
  // The longest the destructor waits for a running transfer (seconds).
  static constexpr int kDestroyWaitSeconds = 5;

  TFtp(const TFtpSettings& settings, ResultHandler onResult, FtpWorkerFactory startWorker);
  // No result is reported any more; queued tasks are dropped. A running transfer is
  // given up to kDestroyWaitSeconds to end (the wait stops as soon as it has), then it
  // is abandoned: aborted, its thread ends by itself.
  ~TFtp() override;
  TFtp(const TFtp&) = delete;
  TFtp& operator=(const TFtp&) = delete;

  // 1. A finished worker's notes go to the notice handler, then its result, or
  //    "Timeout" for one that has run longer than the timeout (that worker is
  //    abandoned), goes to the result handler with the task at the back of the
  //    queue, which then leaves the queue. A refused login (IsLoginRefused) fails
//    every task waiting behind it with the same result, without connecting: they
//    would log in with the same credentials, and a wrong password must cost one
//    failed login, not one a task. The same holds for a task that ended or timed
//    out while its password awaited the server's answer (a server that delays its
//    refusal beyond the timeout): the tasks behind it fail with its result as well,
//    and the next pass tries once more. A task refused with credentials that
//    SetCredentials has replaced since it started is not reported: it runs again.
  // 2. A task with a command is put at the front, unless the same three words are
  //    queued already (running or waiting). This comes first, before step 1, so a
  //    refused login collected in step 1 fails the new task with the others.
  // 3. With no worker, the task at the back starts on a new one.
  // The handlers must not call AddTask or Tick of this object (an assertion failure).
  void AddTask(const QString& command, const QString& file, const QString& argument) override;
  // AddTask with an empty command.
  void Tick() override { AddTask(QString(), QString(), QString()); }
  int TaskCount() const override { return taskCount_; }
  void SetNoticeHandler(NoticeHandler onNotice) override { onNotice_ = std::move(onNotice); }
  void SetCredentials(const QString& user, const QString& password) override;

  // The queue, newest first, as task texts ("put day.gif day_2024-05-01_13h.gif").
  QStringList TaskTexts() const;

 private:
  // Step 1 of AddTask; the task whose result went to the handler, if any.
  std::optional<TFtpTask> CollectWorker();

  mutable std::mutex lock_;
  TFtpSettings settings_;
  ResultHandler onResult_;
  NoticeHandler onNotice_;
  FtpWorkerFactory startWorker_;
  // Newest at the front; the back task runs or runs next.
  QList<TFtpTask> tasks_;
  std::unique_ptr<IFtpWorker> worker_;
  TDateTime startTime_ = 0;
  // Counts the calls of SetCredentials; the count when the running worker started.
  int credentials_ = 0;
  int workerCredentials_ = 0;
  int taskCount_ = 0;
  bool destroying_ = false;
  bool inHandler_ = false;
};
