#pragma once

#include <QString>
#include <QStringList>
#include <atomic>

#include "core/ftp/ftp_task.h"

// Runs one task over SFTP (libcurl on libssh2, one easy handle) on the calling thread
// and returns its result text, as RunCurlTask does for FTP. Names are in the folder
// Dir: below the account's start folder, or from the root when Dir begins with "/".
//   put  rm T (errors ignored), upload T; then rm A and rename F A (errors ignored)
//        when there is an archive name A, rename T F. SFTP version 3 (OpenSSH's
//        internal-sftp and sftp-server) renames no file over another, so when that
//        rename is refused: rm O (errors ignored), rename F O, rename T F, rm O
//        (errors ignored), and a note says so once per server; when a rename of
//        these fails, F is renamed back from O and the task fails with the refusal
//   get  download F into the local T, which replaces the local F once complete; the
//        size limit as for FTP
//   ren  rename F A      del  rm F      nul  rm F when it has no byte
// (T: TemporaryName(F), O: AsideName(F)).
// The login is the user with the password, or with the private key KeyFile (and its
// KeyPassphrase) when one is set; neither goes into a URL, both are masked in what
// the server or libcurl says. The server's host key is checked before the login
// (TFtpSettings::HostKey, and KnownHosts read as OpenSSH reads it, see TKnownHosts): a
// key that is listed nowhere, or revoked, fails the task with the type and
// fingerprint of each key the server offered, the type pinned and the setting to put
// it in; nothing is ever added to the known_hosts file. A server shows one of its
// keys per connection, of the first type the client asks for: the connection asks
// for the pinned key's type (libcurl prefers the type of the host's entry in the file
// of CURLOPT_SSH_KNOWNHOSTS, here a file of one line made for the purpose), and after
// a refused key connects again asking for the next type, every type for a hostkey
// fingerprint given without one. Nothing is sent before the key is taken.
// SFTP has no reply codes: a failure takes the code of the FTP reply that means the
// same, so that what the results are checked for holds for both protocols: "550 ..."
// for a missing remote file, "530 ..." for a refused login. The other failures name
// the server and the reason, as for FTP; every wait ends by the job's timeout, `stop`
// aborts sooner; `notes` gets what the operator should hear of.
QString RunSftpTask(const TFtpJob& job, const std::atomic<bool>& stop, QStringList& notes);
