#pragma once

#include <QString>

#include "core/ftp/ftp_link.h"

// One FTP task: a command with the file it works on and its argument.
//   put F A   upload the local F as the remote F; with A, the remote F it replaces
//             stays on the server under the name A
//   get F     download the remote F and replace the local F with it
//   get F N   the same for a remote F of at most N bytes (decimal, 1 or more): a
//             larger one is not taken, the local F stays as it was
//   ren F A   rename the remote F to A
//   del F     delete the remote F
//   nul F     delete the remote F when its size is 0
// F is both the local name (in the working folder) and the remote one (in the
// server folder).
struct TFtpTask {
  QString Command;
  QString FileName;
  QString Argument;

  // The same three words, letter case included.
  bool operator==(const TFtpTask&) const = default;
  // "put day.gif day_2024-05-01_13h.gif"; with an empty argument the text ends in a blank.
  QString Text() const;
};

// What a worker needs to run one task: copies of the connection settings and the task.
struct TFtpJob {
  TFtpSettings Connection;
  TFtpTask Task;
};

// The result texts of a task. A failure with a reply of the server has the reply's
// text instead (all its lines, each followed by CR LF); one without a reply says
// what failed with the server's name and the reason ("cannot connect to
// ftp.example.org:21: Connection refused"); a task of a worker without a host has
// the empty text.
namespace FtpResult {
inline const QString Ok = QStringLiteral("ok");
inline const QString WrongCommand = QStringLiteral("Wrong Command");
inline const QString FileNotFound = QStringLiteral("File not found");
inline const QString Error = QStringLiteral("Error");
inline const QString Timeout = QStringLiteral("Timeout");
// A download with a size limit found the remote file larger.
inline const QString TooLarge = QStringLiteral("File too large");
}  // namespace FtpResult

// Whether a result is the server's refusal of the login (its reply 530): the same
// user name and password would be refused again.
bool IsLoginRefused(const QString& result);

// The name under which a file travels until it is complete: "_tmp_" before the
// extension of the file name ("day.gif" -> "day_tmp_.gif"), or at the end when it has
// none ("notes" -> "notes_tmp_"). A point in a folder name is not an extension.
QString TemporaryName(const QString& fileName);
// The name under which an upload keeps the old remote file while the new one takes
// its place, for a server that refuses to rename over a file: "_old_" where
// TemporaryName puts "_tmp_".
QString AsideName(const QString& fileName);
// The size limit of a get ("get F N"): N, or -1 for none (an empty argument); 0 when
// the argument is no limit.
qint64 DownloadLimit(const QString& argument);

// The result a task has without connecting: the empty text with no host, "Wrong
// Command" for an unknown command (or a word holding a control character, which
// would end the FTP command line early and start another, or a get whose argument is
// no size limit), "File not found" for a
// put of a local file that does not exist. False when the task must connect.
bool ResultWithoutConnecting(const TFtpJob& job, QString& result);
