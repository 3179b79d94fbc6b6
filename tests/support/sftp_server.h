#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// An SFTP server on 127.0.0.1 for a test, on a free port: Debian's OpenSSH sshd with a
// configuration of its own (internal-sftp, its start folder a fresh folder of the
// test), a host key and two user keys made with ssh-keygen: one without a passphrase,
// one with kPassphrase. The login is root's (sshd needs root), by key, or by
// kPassword where PasswordLogin(): sshd then runs in a mount namespace of its own in
// which a shadow file of the test stands over /etc/shadow, so the system's accounts
// are never touched. Ended (killed) with the object.
class TSftpServer {
 public:
  static inline const QString kUser = QStringLiteral("root");
  static inline const QString kPassword = QStringLiteral("Kp4-sftp-secret-Jx9");
  static inline const QString kPassphrase = QStringLiteral("Lm3 phrase-of-the-key");

  // Host keys of the types (ssh-keygen's -t: "ed25519", "ecdsa", "rsa"), each offered
  // by sshd; the first is the one Fingerprint and KnownHostsLine give.
  explicit TSftpServer(const QStringList& hostKeyTypes = {QStringLiteral("ed25519")});
  ~TSftpServer();
  TSftpServer(const TSftpServer&) = delete;
  TSftpServer& operator=(const TSftpServer&) = delete;

  // Empty when the server is up; else why it did not start (a test skips then).
  QString Error() const { return error_; }
  // Whether kPassword logs in; else why not in PasswordProblem().
  bool PasswordLogin() const { return passwordProblem_.isEmpty(); }
  QString PasswordProblem() const { return passwordProblem_; }
  int Port() const { return port_; }
  // "127.0.0.1:PORT", the host setting that names it.
  QString Host() const;
  // The start folder of a login, and a path in it.
  QString Root() const;
  QString Path(const QString& name) const;
  // The private key files.
  QString KeyFile() const;
  QString LockedKeyFile() const;
  // The host key's fingerprint as ssh-keygen -l prints it ("SHA256:...").
  QString Fingerprint() const { return fingerprint_; }
  // A known_hosts line for this server's host key.
  QByteArray KnownHostsLine() const;
  // Of the host key of a type ("ecdsa"): its fingerprint, and its "keytype base64" as a
  // known_hosts line has it after the host patterns; empty for a type the server lacks.
  QString Fingerprint(const QString& type) const;
  QByteArray PublicKey(const QString& type) const;
  QByteArray Log() const;

 private:
  QString File(const QString& name) const;
  static QString HostKeyName(const QString& type);
  bool Run(const QString& program, const QStringList& args, QByteArray* out = nullptr);

  QTemporaryDir dir_;
  QProcess process_;
  int port_ = 0;
  QString error_, passwordProblem_, fingerprint_;
  QStringList types_;
  QMap<QString, QString> fingerprints_;
};
