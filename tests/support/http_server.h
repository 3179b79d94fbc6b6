#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A web server on 127.0.0.1 for a test, on a free port: Debian's Python
// (/usr/bin/python3 -m http.server) serving one folder read-only, as the web server of
// an installation serves what was uploaded to it by FTP. Its log (one line a request,
// with the path and the status code) goes to a file. Ended (killed) with the object.
// With TOptions it is also a webhook (tests/support/http_hooks.py): POSTs are kept and
// answered as the options say.
class THttpServer {
 public:
  struct TOptions {
    QString Folder;
    int Status = 200;      // the answer to every POST
    bool Silent = false;   // POSTs are kept and never answered
    double DelaySeconds = 0;  // POSTs are kept, and answered this much later
    // PEM files: the server speaks HTTPS.
    QString CertFile = QString(), KeyFile = QString();
    // The port to listen on; 0: a free one (a test that replaces a server keeps its port).
    int Port = 0;
  };
  // One POST the server took.
  struct TPost {
    QString Path;  // with its query
    QList<QPair<QString, QString>> Headers;
    QByteArray Body;
    QString Header(const QString& name) const;
  };

  explicit THttpServer(const QString& folder);
  explicit THttpServer(const TOptions& options);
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
  // The POSTs taken so far, in order (a server made with TOptions).
  QList<TPost> Posts() const;

 private:
  void Start(const QStringList& arguments);

  QTemporaryDir dir_;
  QString scheme_ = QStringLiteral("http");
  QProcess process_;
  int port_ = 0;
  QString error_;
};
