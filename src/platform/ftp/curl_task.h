#pragma once

#include <QString>
#include <atomic>

#include "core/ftp/ftp_task.h"

// Runs one task on the calling thread over a connection of its own (libcurl, one easy
// handle) and returns its result text. The sequence on the server, after the login:
//   TYPE I, CWD Dir (sent also when Dir is empty: the account's own folder), then
//   put  DELE T (errors ignored), STOR T, RNFR F + RNTO A (errors ignored) or DELE F
//        (errors ignored), RNFR T + RNTO F: the old file is replaced in one rename
//        once the new one is complete
//   get  RETR F into the local T, which replaces the local F when the download
//        succeeded; otherwise the local F stays as it was and T is removed
//   ren  RNFR F, RNTO A        del  DELE F
//   nul  SIZE F (a failed query deletes nothing), DELE F when the size is 0
// (T: TemporaryName(F)). The password goes to libcurl as an option of its own, never
// inside a URL, and is in no result. `stop` aborts the task (libcurl's progress
// callback) within about a second. `connected` is true while the connection is open.
QString RunCurlTask(const TFtpJob& job, const std::atomic<bool>& stop, std::atomic<bool>& connected);

// libcurl's global set-up, once per process, before the first task's thread starts.
void InitCurl();
