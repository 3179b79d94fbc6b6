#include "platform/mail/delivery_thread.h"

namespace {
std::atomic<int> gRunning{0};
}

std::unique_ptr<IDeliveryJob> TDeliveryThread::Start(TDeliveryWork work, TDeliveryEnded ended) {
  return std::unique_ptr<IDeliveryJob>(new TDeliveryThread(std::move(work), std::move(ended)));
}

TDeliveryThread::TDeliveryThread(TDeliveryWork work, TDeliveryEnded ended)
    : work_(std::move(work)), ended_(std::move(ended)) {
  ++gRunning;
  thread_ = std::thread([this] { Execute(); });
}

TDeliveryThread::~TDeliveryThread() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

int TDeliveryThread::Running() { return gRunning.load(); }

TDeliveryResult TDeliveryThread::Result() const { return Done() ? result_ : TDeliveryResult(); }

void TDeliveryThread::Execute() {
  result_ = work_(stop_);
  // The work's copies (the password among them) go with it, here on its own thread.
  work_ = nullptr;
  bool selfFree;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_.store(true, std::memory_order_release);
    finished_ = true;
    selfFree = abandoned_;
    if (!abandoned_ && ended_) ended_();
  }
  if (selfFree) delete this;
  --gRunning;
}

void TDeliveryThread::Abandon() {
  bool finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    abandoned_ = true;
    thread_.detach();
    finished = finished_;
  }
  if (finished) delete this;
}
