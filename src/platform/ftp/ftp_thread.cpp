#include "platform/ftp/ftp_thread.h"

#include <chrono>

#include "platform/ftp/curl_task.h"

namespace {
std::atomic<int> gRunning{0};
}

std::unique_ptr<IFtpWorker> TFtpThread::Start(const TFtpJob& job) { return StartSharing(job, nullptr); }

std::unique_ptr<IFtpWorker> TFtpThread::StartSharing(const TFtpJob& job, std::shared_ptr<TCurlShare> share) {
  InitCurl();
  return std::unique_ptr<IFtpWorker>(new TFtpThread(job, std::move(share)));
}

TFtpThread::TFtpThread(const TFtpJob& job, std::shared_ptr<TCurlShare> share) : job_(job), share_(std::move(share)) {
  ++gRunning;
  thread_ = std::thread([this] { Execute(); });
}

TFtpThread::~TFtpThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    wake_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

int TFtpThread::Running() { return gRunning.load(); }

void TFtpThread::Execute() {
  result_ = RunCurlTask(job_, stop_, connected_, notes_, share_.get(), &awaitingLogin_);
  job_.Connection.Password.fill(QLatin1Char(' '));
  job_.Connection.Password.clear();
  job_.Connection.KeyPassphrase.fill(QLatin1Char(' '));
  bool selfFree;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(job_.Connection.PauseMs), [this] { return stop_.load(); });
    done_.store(true, std::memory_order_release);
    finished_ = true;
    selfFree = abandoned_;
  }
  if (selfFree) delete this;  // the share too, when this was its last owner
  --gRunning;
}

void TFtpThread::Abandon() {
  bool finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    abandoned_ = true;
    wake_.notify_all();
    thread_.detach();
    finished = finished_;
  }
  if (finished) delete this;
}
