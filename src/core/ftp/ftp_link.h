#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "core/support/datetime.h"

// How a task's connection asks for TLS (the ftp section's tls setting).
enum class TFtpTls {
  Off,      // "": plain FTP
  Try,      // "try": AUTH TLS is asked for; a server that refuses it is used without
  Require,  // "require" (and any other value): the task fails when TLS cannot be had
};

// The protocol of a task's connection (the ftp section's protocol setting).
enum class TFtpProtocol {
  Ftp,   // "" or "ftp"
  Sftp,  // "sftp" (and any other value): SSH's file transfer, port 22 by default
};

// The connection settings of the FTP link. The password is handed over here and kept
// by the link only; it is never traced or written anywhere.
struct TFtpSettings {
  QString Host;  // "name" or "name:port"; empty: the worker is created but never transfers
  QString Dir;
  QString User;
  QString Password;
  TDateTime Timeout = 60.0 / 86400.0;  // one task at most, days
  TFtpTls Tls = TFtpTls::Off;
  // Certificates (PEM) trusted instead of the system's for a TLS connection; empty:
  // the system's. The server's certificate and name are checked in every case.
  QString CaFile;
  TFtpProtocol Protocol = TFtpProtocol::Ftp;
  // SFTP only. A private key file (OpenSSH or PEM form) logs in instead of the
  // password; its passphrase, when it has one, is kept like the password.
  QString KeyFile;
  QString KeyPassphrase;
  // SFTP only: the server's host key is taken when its SHA256 fingerprint is one of
  // HostKey's ("SHA256:base64" as ssh-keygen -l prints it; several apart by blanks or
  // commas) or when the known_hosts file KnownHosts lists it for the host; any other
  // key is refused, also with both empty.
  QString HostKey;
  QString KnownHosts;
  // The pause after every task before the next connection may start (ms).
  int PauseMs = 1000;
};

// The FTP link as start-up and the FTP timer see it: the task queue (TFtp) with the
// platform's workers, or a test's stand-in. The default members do nothing.
class IFtpLink {
 public:
  // command ("put", "get"), file name, argument (the archive name of an upload, the
  // size limit of a download), result ("ok" or an error text; what came from the
  // server in it has the password masked, see MaskPassword).
  // Called on the main thread.
  using ResultHandler = std::function<void(const QString& command, const QString& file,
                                           const QString& argument, const QString& result)>;
  virtual ~IFtpLink() = default;
  // Queues the task (put, get, ren, del, nul with its file and argument) unless the
  // same task is queued already, then does what Tick does.
  virtual void AddTask(const QString& /*command*/, const QString& /*file*/, const QString& /*argument*/) {}
  // What a task had to do differently and that the operator should hear of (a server
  // that refuses a rename over a file). Called on the main thread, with each task's
  // notes before its result.
  using NoticeHandler = std::function<void(const QString& text)>;
  // The handler stays until it is set again (null: none); the link must not outlive
  // what it calls.
  virtual void SetNoticeHandler(NoticeHandler) {}
  // The user name and password of the tasks that start from now on (a running one
  // keeps those it has). The link keeps the password as it keeps the first one.
  virtual void SetCredentials(const QString& /*user*/, const QString& /*password*/) {}
  // Collects a finished task (which calls the result handler) and starts the next one.
  virtual void Tick() {}
  // Tasks queued and not yet finished.
  virtual int TaskCount() const { return 0; }
};

using FtpLinkFactory =
    std::function<std::unique_ptr<IFtpLink>(const TFtpSettings&, IFtpLink::ResultHandler)>;
