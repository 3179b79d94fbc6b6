#pragma once

#include <QString>

// One program per working folder: an exclusive flock on a lock file there, held for
// as long as this object lives. The kernel lets go of it when the process ends in any
// way (also kill -9 or a crash), so a lock file left behind never keeps anyone out.
// While held the file carries the holder's pid as text, for people and for the
// message of the next one; the lock itself keeps no descriptor open for writing.
class TFolderLock {
 public:
  enum class TState {
    Held,         // this process holds the lock
    Busy,         // another process holds it
    Unavailable,  // the lock file cannot be opened or locked (see Error)
  };

  // Never waits: a lock another process holds gives Busy at once.
  explicit TFolderLock(const QString& file);
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  TState State() const { return state_; }
  // Busy: the holder's process id; 0 when it cannot be told.
  qint64 HolderPid() const { return holder_; }
  // Unavailable: what failed and the system's reason.
  QString Error() const { return error_; }

 private:
  int fd_ = -1;
  TState state_ = TState::Unavailable;
  qint64 holder_ = 0;
  QString error_;
};
