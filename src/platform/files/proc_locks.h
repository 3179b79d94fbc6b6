#pragma once

#include <sys/stat.h>

#include <QtGlobal>

// The process holding an flock on the file or device node `st` describes, from the
// kernel's list of locks (/proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF",
// the file system's device in hex); a lock someone only waits for ("->") holds
// nothing. `except` is passed over (this process, when it may hold the lock itself).
// 0 when no other process holds one, or the list cannot be read. Exact, unlike a pid
// written into a lock file, which a holder that could only read it did not write.
qint64 FlockHolderOf(const struct stat& st, qint64 except = 0);
