#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// An FTP server on 127.0.0.1 for a test or benchmark, on a free port: Debian's
// pyftpdlib (/usr/bin/python3 -m pyftpdlib) serving a fresh folder with one user, or,
// for a fault or TLS, tests/support/ftp_faults.py on top of it. The server's log goes
// to a file beside the folder. Ended (killed) with the object.
class TFtpServer {
 public:
  struct TOptions {
    // "", "drop", "slow", "refuse", "full", "endless", "huge", "hold", "drip",
    // "norename", "nomove", "echo" (see ftp_faults.py).
    QString Fault;
    double DelaySeconds = 30;  // for "slow"
    // PEM files: the server speaks TLS and requires it.
    QString CertFile = QString(), KeyFile = QString();
    // The port to listen on; 0: a free one (a test that replaces a server keeps its port).
    int Port = 0;
    // The user's password; empty: kPassword.
    QString Password = QString();
    // How long a refused login waits for its 530 (seconds); < 0: pyftpdlib's 3 s.
    double RefusalDelaySeconds = -1;
  };
  static inline const QString kUser = QStringLiteral("anna");
  static inline const QString kPassword = QStringLiteral("Wq7-secret-Zr4");

  TFtpServer() : TFtpServer(TOptions()) {}
  explicit TFtpServer(const TOptions& options);
  ~TFtpServer();
  TFtpServer(const TFtpServer&) = delete;
  TFtpServer& operator=(const TFtpServer&) = delete;

  // Empty when the server is up; else why it did not start.
  QString Error() const { return error_; }
  int Port() const { return port_; }
  // "127.0.0.1:PORT", the host setting that names it.
  QString Host() const;
  // The served folder (the user's root) and a path in it.
  QString Root() const;
  QString Path(const QString& name) const;
  // The server's log so far.
  QByteArray Log() const;
  // Connections the server has had since it was up.
  int Sessions() const;

  // Writes a certificate and key for 127.0.0.1 (self-signed, a day) with openssl;
  // false when openssl failed.
  static bool MakeCertificate(const QString& certFile, const QString& keyFile);

 private:
  QTemporaryDir dir_;
  QProcess process_;
  int port_ = 0;
  QString error_;
};
