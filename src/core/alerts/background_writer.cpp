#include "core/alerts/background_writer.h"

#include "core/support/file_writes.h"

TBackgroundWriter::~TBackgroundWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TBackgroundWriter::Put(const QString& name, const QByteArray& bytes, qint64 tag) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (it->Name == name) {
        queue_.erase(it);
        break;
      }
    }
    queue_.push_back({name, bytes, tag});
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  wake_.notify_one();
}

QList<TBackgroundWriter::TResult> TBackgroundWriter::TakeResults() {
  std::lock_guard<std::mutex> lock(mutex_);
  QList<TResult> results;
  results.swap(results_);
  return results;
}

void TBackgroundWriter::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !writing_; });
}

void TBackgroundWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) break;  // stopping, and everything is written
    TItem item = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    lock.unlock();
    TResult result;
    result.Name = item.Name;
    result.Tag = item.Tag;
    result.Ok = ReplaceFileBytes(item.Name, item.Bytes, &result.Why);
    lock.lock();
    writing_ = false;
    results_ << result;
    // A file that keeps failing must not fill the memory with its results.
    if (results_.size() > 100) results_.removeFirst();
    idle_.notify_all();
    if (written_) {
      lock.unlock();
      written_();
      lock.lock();
    }
  }
  idle_.notify_all();
}
