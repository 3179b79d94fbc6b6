#pragma once

#include <QStringList>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <memory>

#include "core/support/datetime.h"

// What the FTP and the SFTP task share with libcurl's transfer callbacks: the task's
// stop request, and a download's file with its size limit.
struct TCurlTransfer {
  const std::atomic<bool>* stop = nullptr;
  // A download: the file it goes into (none: the bytes are only counted, as for the
  // emptiness check of a folder listing), its size limit (-1: none), the bytes so
  // far, whether the limit stopped it, and errno of a failed write to the file.
  std::FILE* file = nullptr;
  qint64 limit = -1;
  qint64 written = 0;
  bool tooLarge = false;
  int writeError = 0;
};

// CURLOPT_XFERINFOFUNCTION, user a TCurlTransfer: a stop request ends the transfer.
int CurlTransferProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
// CURLOPT_READFUNCTION, user the std::FILE* an upload reads.
size_t CurlTransferRead(char* buffer, size_t size, size_t count, void* user);
// CURLOPT_WRITEFUNCTION, user a TCurlTransfer. A server that sends more than the limit
// (one that gave no size, a wrong one, or none at all) is stopped here: returning
// less than was handed over ends the transfer, and nothing beyond the limit reaches
// the disk.
size_t CurlTransferWrite(char* buffer, size_t size, size_t count, void* user);

struct TFileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

struct TListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TList = std::unique_ptr<curl_slist, TListFree>;

// The lines as a libcurl list (UTF-8), for CURLOPT_QUOTE and the like.
TList CurlList(const QStringList& lines);

// A task's time: its timeout (a second at least, a day at most; days, as the settings
// give it) from the moment the task starts, which bounds every wait of the task.
class TCurlDeadline {
 public:
  explicit TCurlDeadline(TDateTime timeout);
  // What is left of the task's time (ms); 0 when it is over.
  long RemainingMs() const;

 private:
  std::chrono::steady_clock::time_point end_;
};

// A download of a task's file into its temporary name beside it (a new file, never
// through a link left there), which replaces the local file only when the whole
// transfer succeeded and reached the disk: a failed, stopped or too large download
// leaves the local file as it was and removes the temporary one.
class TCurlDownload {
 public:
  // Opens the temporary file and hands it to `transfer` with the task's size limit
  // (its argument, see DownloadLimit). `transfer` must outlive the download.
  TCurlDownload(const QString& fileName, const QString& argument, TCurlTransfer& transfer);
  ~TCurlDownload();
  TCurlDownload(const TCurlDownload&) = delete;
  TCurlDownload& operator=(const TCurlDownload&) = delete;

  // Why the temporary file could not be made; empty when it was.
  const QString& OpenFailure() const { return openFailure_; }
  // The limit a size given by the server is held to before the transfer (0 or less: none).
  qint64 Limit() const { return transfer_.limit; }
  // The task's result once the transfer ended with `code`; `transferFailure` is the
  // reason the task gives for a failed transfer.
  QString Finish(CURLcode code, const QString& transferFailure);

 private:
  QString LocalFailure(int error) const;

  QString fileName_;
  QByteArray local_, temp_;
  TCurlTransfer& transfer_;
  TFile file_;
  QString openFailure_;
};
