#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The SHA256 fingerprint of an SSH host key (its public key blob, as the server sends
// it) in the form `ssh-keygen -l` prints: "SHA256:" and the unpadded base64 of the
// hash.
QString SshFingerprint(const QByteArray& keyBlob);

// Whether the fingerprint is one of a list of them, apart by blanks or commas. An
// entry may leave out "SHA256:" and keep base64's "=" padding; the base64 itself must
// match letter for letter.
bool FingerprintListed(const QString& fingerprint, const QString& list);

// The key type an SSH key blob names (its first field: "ssh-ed25519",
// "ecdsa-sha2-nistp256", "ssh-rsa"); empty when the blob is malformed.
QString SshKeyType(const QByteArray& keyBlob);
// The type as ssh-keygen -l names it: "ED25519", "ECDSA", "RSA", "DSA"; the type name
// itself for any other.
QString SshTypeLabel(const QString& keyType);

// The known_hosts file as OpenSSH reads it (sshd(8), "SSH_KNOWN_HOSTS FILE FORMAT"):
// lines "[marker] hostpatterns keytype base64-key [comment]"; blank lines and "#"
// comments are skipped, and so are lines that cannot be read.
//   - A host is looked up by its name for port 22 and as "[name]:port" for any other
//     port: a bare "127.0.0.1" entry is no entry for 127.0.0.1 on port 2222.
//   - Host patterns are apart by commas, may hold "*" and "?", and a pattern starting
//     with "!" that matches excludes the line; names are compared in lower case.
//     A hashed entry "|1|salt|hash" (HMAC-SHA1 of the looked-up name under the salt,
//     both base64) stands for exactly that name.
//   - "@revoked" marks a key that must never be taken: it is refused for every host,
//     also where another line lists it.
//   - "@cert-authority" lines name certificate authorities, which are not used here:
//     such a line lists no key for the host.
class TKnownHosts {
 public:
  static TKnownHosts Parse(const QByteArray& text);

  // How a key offered by a host stands in the file.
  enum class TVerdict {
    Unknown,  // no line for the host
    Listed,   // a line for the host holds this key
    Other,    // the host has lines, none with this key
    Revoked,  // a @revoked line holds this key
  };
  TVerdict Check(const QString& host, int port, const QByteArray& keyBlob) const;
  // The key types the file lists for the host (not revoked), in the file's order,
  // each once.
  QStringList TypesFor(const QString& host, int port) const;

 private:
  struct TEntry {
    bool revoked = false;
    QString patterns;  // as written: "a,b,!c" or "|1|salt|hash"
    QString type;
    QByteArray blob;
  };
  bool Names(const TEntry& entry, const QString& name) const;

  QList<TEntry> entries_;
};

// The name a host is looked up by in a known_hosts file: "name" for port 22,
// "[name]:port" for any other.
QString KnownHostsName(const QString& host, int port);

// The key types a hostkey setting names beside its fingerprints: the type as
// ssh-keygen -l prints it after a fingerprint ("SHA256:... (ED25519)"), or a type name
// before one ("ssh-ed25519 SHA256:..."). Key type names ("ssh-ed25519"), in order.
QStringList PinnedKeyTypes(const QString& list);
