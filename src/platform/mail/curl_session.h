#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <curl/curl.h>

#include "core/alerts/delivery.h"

// What the SMTP and HTTP deliveries share on libcurl: one easy handle per attempt with
// the stop flag, the timeout, certificate checks and the server's reply lines.
class TCurlSession {
 public:
  // `secrets` are masked in every result text.
  TCurlSession(const std::atomic<bool>& stop, int timeoutSeconds, const QStringList& secrets);
  ~TCurlSession();
  TCurlSession(const TCurlSession&) = delete;
  TCurlSession& operator=(const TCurlSession&) = delete;

  // Null when libcurl could not make a handle.
  CURL* Handle() const { return handle_; }
  // Sets what every attempt has: protocols, no signals, the timeouts, the stop flag,
  // the reply lines (feeding LastReply) and the certificates (`caFile` empty: the
  // system's). The server's certificate and name are checked in every case.
  void Prepare(const char* protocols, const QString& caFile);
  CURLcode Perform();

  // The last refusal the server sent (an SMTP reply or HTTP status line with a code of
  // 400 or more; what follows it, such as the reply to QUIT, does not hide it), one
  // line, masked; its code (0 when none).
  QString LastReply() const;
  int LastReplyCode() const { return lastCode_; }
  // libcurl's own explanation of the last failure, masked.
  QString ErrorText(CURLcode code) const;
  // The result text of a failed attempt at `where` ("smtp.example.org:587"):
  // what a person can act on.
  TDeliveryResult Failure(CURLcode code, const QString& where, const QString& caFile) const;
  QString Mask(const QString& text) const;
  // The login (SMTP's AUTH) went out before TLS was set up on the connection: the
  // credentials crossed in clear. Read from libcurl's debug callback, where TLS data
  // shows as CURLINFO_SSL_DATA_*.
  bool LoginInClear() const { return loginInClear_; }

 private:
  static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user);
  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  const std::atomic<bool>& stop_;
  int timeoutSeconds_;
  QStringList secrets_;
  CURL* handle_ = nullptr;
  char error_[CURL_ERROR_SIZE] = {};
  QByteArray caFile_;
  QByteArray lastLine_;
  int lastCode_ = 0;
  bool tlsUp_ = false;
  bool loginInClear_ = false;
};

// Splits "name", "name:port" or "[v6]:port"; false when it is no host setting.
bool SplitHost(const QString& host, QString& name, int& port);

// libcurl's global set-up, once per process, before the first attempt's thread starts.
void InitMailCurl();
