#pragma once

#include <QString>

// Whether the configuration file can be read at all, told without opening anything
// that could block: empty when it can; otherwise the finding that says why not and
// that the defaults apply: missing (or a link to nothing), a folder, a named pipe, a
// device, a socket, more than maxBytes, or no permission to read it.
QString ProbeConfigFile(const QString& fileName, qint64 maxBytes);
