#pragma once

#include <QByteArray>
#include <QString>

// The SHA256 fingerprint of an SSH host key (its public key blob, as the server sends
// it) in the form `ssh-keygen -l` prints: "SHA256:" and the unpadded base64 of the
// hash.
QString SshFingerprint(const QByteArray& keyBlob);

// Whether the fingerprint is one of a list of them, apart by blanks or commas. An
// entry may leave out "SHA256:" and keep base64's "=" padding; the base64 itself must
// match letter for letter.
bool FingerprintListed(const QString& fingerprint, const QString& list);
