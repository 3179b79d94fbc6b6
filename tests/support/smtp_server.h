#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A mail server on 127.0.0.1 for a test or benchmark, on a free port: Debian's aiosmtpd
// under tests/support/smtp_server.py, which keeps every message it takes as a file,
// read back here as Python's email package parsed it. Ended (killed) with the object.
class TSmtpServer {
 public:
  struct TOptions {
    // PEM files: the server offers STARTTLS; with RequireTls it takes nothing before.
    QString CertFile = QString(), KeyFile = QString();
    bool RequireTls = false;
    // A login is required: these credentials are taken, every other refused.
    QString User = QString(), Password = QString();
    // Every login is refused.
    bool RefuseLogin = false;
    // Connections are accepted and never answered.
    bool Silent = false;
    // Seconds between keeping a message and answering its DATA (0: at once).
    double DelaySeconds = 0;
    // The port to listen on; 0: a free one (a test that replaces a server keeps its port).
    int Port = 0;
  };
  // One message the server took.
  struct TMail {
    QString From;
    QStringList To;
    QString Subject;  // decoded
    QString Body;     // decoded
    QString Raw;      // as it came
    bool Tls = false;
    bool Login = false;
    QList<QPair<QString, QString>> Headers;
    QString Header(const QString& name) const;
  };

  TSmtpServer() : TSmtpServer(TOptions()) {}
  explicit TSmtpServer(const TOptions& options);
  ~TSmtpServer();
  TSmtpServer(const TSmtpServer&) = delete;
  TSmtpServer& operator=(const TSmtpServer&) = delete;

  // Empty when the server is up; else why it did not start.
  QString Error() const { return error_; }
  int Port() const { return port_; }
  // "127.0.0.1:PORT", the host setting that names it.
  QString Host() const;
  // The messages taken so far, in order.
  QList<TMail> Mails() const;
  // Connections, and logins tried (accepted and refused), so far.
  int Sessions() const;
  int Logins() const;
  QByteArray Log() const;

 private:
  QTemporaryDir dir_;
  QProcess process_;
  int port_ = 0;
  QString error_;
};
