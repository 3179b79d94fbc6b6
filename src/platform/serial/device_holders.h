#pragma once

#include <QString>
#include <QStringList>

// The other processes that have the character device `fd` is open on open themselves,
// as "name (pid N)", found in /proc/*/fd. TIOCEXCL and flock keep out only openers that
// ask for them (and root ignores TIOCEXCL), so a plain reader such as `cat` would
// share the line and take the controller's replies; this finds it. This process is
// left out, and so is a pseudo-terminal's own far end (a process holding the master
// of this very terminal, as a simulator does). Processes of other users whose
// descriptors cannot be read are not seen.
QStringList DeviceHolders(int fd);
