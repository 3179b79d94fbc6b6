#pragma once

#include <QString>
#include <QStringList>
#include <atomic>

#include "core/ftp/ftp_task.h"

class TCurlShare;

// Runs one task on the calling thread over a connection of its own (libcurl, one easy
// handle) and returns its result text. The sequence on the server, after the login:
//   TYPE I, CWD Dir (sent also when Dir is empty: the account's own folder), then
//   put  PWD (errors ignored), DELE T (errors ignored), STOR T, RNFR F + RNTO A
//        (errors ignored) when there is an archive name A, RNFR T + RNTO F: the old
//        file is replaced in one rename once the new one is complete. A server that
//        refuses that rename gets, in the folder PWD named: DELE O (errors ignored),
//        RNFR F + RNTO O, RNFR T + RNTO F, DELE O (errors ignored), and a note says
//        so; when a rename of these fails, F is renamed back from O and the task
//        fails with the refusal
//   get  RETR F into the local T, which replaces the local F when the download
//        succeeded; otherwise the local F stays as it was and T is removed. With a
//        size limit, a larger remote file ("File too large") is stopped before the
//        transfer when the server gives its size, else at the limit
//   ren  RNFR F, RNTO A        del  DELE F
//   nul  SIZE F (a failed query deletes nothing), DELE F when the size is 0
// (T: TemporaryName(F), O: AsideName(F)). The password goes to libcurl as an option
// of its own, never inside a URL, and is masked in what the server or libcurl says
// (MaskPassword). Every wait of the task (the connection, each reply, the transfer,
// the closing) ends by the job's timeout at the latest; `stop` aborts it sooner
// (libcurl's progress callback, about once a second). `connected` is true while the
// connection is open. `notes` gets what the operator should hear of.
// With `share` the task takes over a logged-in connection an earlier task left there
// (see TCurlShare), sending CWD to the login folder first, and leaves its own there;
// without, it connects and logs in for itself and closes its connection at the end.
// `awaitingLogin`, when given, is true from PASS until the server's answer to it, and
// stays true when the task ends without one (FTP only; over SFTP it stays false).
QString RunCurlTask(const TFtpJob& job, const std::atomic<bool>& stop, std::atomic<bool>& connected,
                    QStringList& notes, TCurlShare* share = nullptr, std::atomic<bool>* awaitingLogin = nullptr);

// libcurl's global set-up, once per process, before the first task's thread starts.
void InitCurl();
