#include "platform/ftp/curl_share.h"

#include <algorithm>

#include "platform/ftp/curl_task.h"

std::shared_ptr<TCurlShare> TCurlShare::Make() {
  InitCurl();
  std::shared_ptr<TCurlShare> share(new TCurlShare);
  share->share_ = curl_share_init();
  if (!share->share_) return nullptr;
  CURLSH* h = share->share_;
  const bool ok = curl_share_setopt(h, CURLSHOPT_LOCKFUNC, &TCurlShare::Lock) == CURLSHE_OK &&
                  curl_share_setopt(h, CURLSHOPT_UNLOCKFUNC, &TCurlShare::Unlock) == CURLSHE_OK &&
                  curl_share_setopt(h, CURLSHOPT_USERDATA, share.get()) == CURLSHE_OK &&
                  curl_share_setopt(h, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK;
  if (!ok) return nullptr;
  // Not needed for the connections: a new connection after the server closed one
  // resumes its TLS session, and the server's name is looked up once.
  curl_share_setopt(h, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(h, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  return share;
}

TCurlShare::~TCurlShare() {
  if (share_) curl_share_cleanup(share_);
}

void TCurlShare::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  if (data >= 0 && data < CURL_LOCK_DATA_LAST) static_cast<TCurlShare*>(self)->locks_[size_t(data)].lock();
}

void TCurlShare::Unlock(CURL*, curl_lock_data data, void* self) {
  if (data >= 0 && data < CURL_LOCK_DATA_LAST) static_cast<TCurlShare*>(self)->locks_[size_t(data)].unlock();
}

TCurlShare::TEntry TCurlShare::EntryPath(const QString& user, QByteArray& path) const {
  std::lock_guard<std::mutex> guard(entryLock_);
  if (user != entryUser_) return TEntry::Unknown;
  path = entryPath_;
  return entry_;
}

void TCurlShare::NoteEntryPath(const QString& user, const char* path) {
  std::lock_guard<std::mutex> guard(entryLock_);
  entryUser_ = user;
  entryPath_ = path ? QByteArray(path) : QByteArray();
  // A control character would end the CWD line early and start another command.
  const bool usable = !entryPath_.isEmpty() && std::none_of(entryPath_.begin(), entryPath_.end(), [](char c) {
    return uchar(c) < 0x20 || uchar(c) == 0x7f;
  });
  entry_ = usable ? TEntry::Known : TEntry::None;
}
