#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <curl/curl.h>
#include <memory>
#include <mutex>

// What the tasks of one FTP link share through libcurl (a curl share with lock
// callbacks): the connections, the TLS sessions and the name lookups. A task leaves
// its logged-in connection here when it ends, and the next task for the same server
// and credentials goes on over it instead of logging in again; libcurl checks that a
// cached connection is still alive and otherwise opens a new one (a server that
// closed an idle connection between passes costs a login, nothing more).
//
// Held by the link and by every running task (shared_ptr): a task abandoned at exit
// may still be inside libcurl when the link has gone. The last owner's release closes
// the cached connections (libcurl sends QUIT on each).
class TCurlShare {
 public:
  // Null when libcurl cannot make one; the tasks then connect each on their own.
  static std::shared_ptr<TCurlShare> Make();
  ~TCurlShare();
  TCurlShare(const TCurlShare&) = delete;
  TCurlShare& operator=(const TCurlShare&) = delete;

  CURLSH* Handle() const { return share_; }

  // The folder the server puts `user` in at login (libcurl's entry path), as seen by
  // the first task that logged in over a new connection. A connection left by an
  // earlier task is still in that task's folder: a task that takes it over goes
  // back here first, since the configured folder is named from the login folder.
  enum class TEntry {
    Unknown,  // no task has logged in yet as this user
    Known,    // `path` holds it
    None,     // the server named none: its connections are not taken over
  };
  TEntry EntryPath(const QString& user, QByteArray& path) const;
  // After a task logged in over a new connection: libcurl's entry path (null: none).
  void NoteEntryPath(const QString& user, const char* path);

 private:
  TCurlShare() = default;
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void Unlock(CURL*, curl_lock_data data, void* self);

  CURLSH* share_ = nullptr;
  // One lock for each kind of shared data, as libcurl asks.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  mutable std::mutex entryLock_;
  QString entryUser_;
  QByteArray entryPath_;
  TEntry entry_ = TEntry::Unknown;
};
