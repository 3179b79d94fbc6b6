#pragma once

#include <QString>

// The first of an SFTP connection's files (its `keyfile`, then its `known_hosts`; an
// empty name is none) that cannot be read, as "cannot read keyfile NAME: REASON";
// empty when both can be. libssh2 says of neither why it failed (a login refused, a
// host unknown), so the connection and start-up say this instead, in these words.
QString UnreadableLoginFile(const QString& keyFile, const QString& knownHosts);
