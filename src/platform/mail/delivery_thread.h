#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/alerts/delivery.h"

// The work of one attempt: runs on the job's thread, touches only what it owns, and
// ends early (within about a second) once `stop` is set.
using TDeliveryWork = std::function<TDeliveryResult(const std::atomic<bool>& stop)>;

// One attempt on a thread of its own. An abandoned job aborts its work and frees
// itself when its thread ends; it never calls back into its former owner.
class TDeliveryThread final : public IDeliveryJob {
 public:
  // Starts the thread at once; `ended` (may be empty) is called on it when the work is
  // done, unless the job was abandoned before.
  static std::unique_ptr<IDeliveryJob> Start(TDeliveryWork work, TDeliveryEnded ended = {});
  // Stops the work and waits for the thread.
  ~TDeliveryThread() override;

  bool Done() const override { return done_.load(std::memory_order_acquire); }
  TDeliveryResult Result() const override;
  void Abandon() override;

  // Delivery threads of this process that have not ended yet.
  static int Running();

 private:
  TDeliveryThread(TDeliveryWork work, TDeliveryEnded ended);
  void Execute();

  TDeliveryWork work_;
  TDeliveryEnded ended_;  // called under mutex_, so that Abandon waits for it
  TDeliveryResult result_;
  std::atomic<bool> done_{false};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  bool finished_ = false;   // under mutex_: Execute will not touch the object again
  bool abandoned_ = false;  // under mutex_: the thread frees the object
  std::thread thread_;
};
