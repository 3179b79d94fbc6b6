#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A web server on 127.0.0.1 for a test, on a free port: Debian's Python
// (/usr/bin/python3 -m http.server) serving one folder read-only, as the web server of
// an installation serves what was uploaded to it by FTP. Its log (one line a request,
// with the path and the status code) goes to a file. Ended (killed) with the object.
class THttpServer {
 public:
  explicit THttpServer(const QString& folder);
  ~THttpServer();
  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;

  // Empty when the server is up; else why it did not start.
  QString Error() const { return error_; }
  int Port() const { return port_; }
  // "http://127.0.0.1:PORT/" followed by `path` (relative to the served folder).
  QString Url(const QString& path) const;
  // The server's log so far.
  QByteArray Log() const;
  // The status codes the server answered a GET of `path` with, in order ("/www/a.gif").
  QList<int> Answers(const QString& path) const;

 private:
  QTemporaryDir dir_;
  QProcess process_;
  int port_ = 0;
  QString error_;
};
