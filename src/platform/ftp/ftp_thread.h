#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/ftp/ftp_worker.h"

class TCurlShare;

// One task on a thread of its own (RunCurlTask), then the pause of the job's PauseMs,
// then Done. An abandoned worker aborts its transfer, skips the pause and frees
// itself when its thread ends; it never calls back into its former owner. With a
// share the task goes on over the connection the previous task left there, and the
// worker holds the share until its thread ends.
class TFtpThread final : public IFtpWorker {
 public:
  // Starts the thread at once; without a share the task has a connection of its own.
  static std::unique_ptr<IFtpWorker> Start(const TFtpJob& job);
  static std::unique_ptr<IFtpWorker> StartSharing(const TFtpJob& job, std::shared_ptr<TCurlShare> share);
  ~TFtpThread() override;

  bool Done() const override { return done_.load(std::memory_order_acquire); }
  bool Transferring() const override { return connected_.load(); }
  bool AwaitingLogin() const override { return awaitingLogin_.load(); }
  QString Result() const override { return result_; }
  QStringList Notes() const override { return notes_; }
  void Abandon() override;

  // Worker threads of this process that have not ended yet.
  static int Running();

 private:
  TFtpThread(const TFtpJob& job, std::shared_ptr<TCurlShare> share);
  void Execute();

  TFtpJob job_;
  std::shared_ptr<TCurlShare> share_;
  QString result_;
  QStringList notes_;
  std::atomic<bool> done_{false};
  std::atomic<bool> connected_{false};
  std::atomic<bool> awaitingLogin_{false};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool finished_ = false;   // under mutex_: Execute will not touch the object again
  bool abandoned_ = false;  // under mutex_: the thread frees the object
  std::thread thread_;
};
