#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>
#include <QStringList>

// The other processes that have the character device `fd` is open on open themselves,
// as "name (pid N)", found in /proc/*/fd. TIOCEXCL and flock keep out only openers that
// ask for them (and root ignores TIOCEXCL), so a plain reader such as `cat` would
// share the line and take the controller's replies; this finds it. This process is
// left out, and so is a pseudo-terminal's own far end (a process holding the master
// of this very terminal, as a simulator does). Processes of other users whose
// descriptors cannot be read are not seen.
QStringList DeviceHolders(int fd);

// Whether the process `pid` has the character device `device` (an st_rdev) open, from
// its /proc/PID/fd; nullopt when its descriptors cannot be read (another user's).
std::optional<bool> ProcessHasDeviceOpen(qint64 pid, dev_t device);
