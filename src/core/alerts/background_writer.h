#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Replacing writes (ReplaceFileBytes: old-whole or new-whole, flushed to the disk) of
// small files on a thread of its own, so that a slow disk's flush never holds the main
// thread. Each file keeps only its newest content while it waits; files are written in
// the order of their last hand-over, so what is handed over later is never on the disk
// before what was handed over earlier. Put and TakeResults may be called from any one
// thread; the thread starts with the first Put.
class TBackgroundWriter {
 public:
  struct TResult {
    QString Name;
    bool Ok = true;
    QString Why;  // the system's reason when not Ok
    qint64 Tag = 0;  // the Put's tag of the content written (the newest of the file's waiting ones)
  };
  // Called on the writer's thread after every write, without its lock: it only hands
  // the news to the owner's thread, which then takes the results.
  using TWritten = std::function<void()>;

  TBackgroundWriter() = default;
  // Writes everything handed over, then ends the thread.
  ~TBackgroundWriter();
  TBackgroundWriter(const TBackgroundWriter&) = delete;
  TBackgroundWriter& operator=(const TBackgroundWriter&) = delete;

  // Before the first Put.
  void SetWritten(TWritten written) { written_ = std::move(written); }
  // `tag` comes back in the file's result: which content was written.
  void Put(const QString& name, const QByteArray& bytes, qint64 tag = 0);
  // The writes finished since the last call, in order.
  QList<TResult> TakeResults();
  // Blocks until everything handed over so far is written.
  void Flush();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  struct TItem {
    QString Name;
    QByteArray Bytes;
    qint64 Tag = 0;
  };
  std::deque<TItem> queue_;
  TWritten written_;
  QList<TResult> results_;
  bool writing_ = false;
  bool stop_ = false;
  std::thread thread_;
};
