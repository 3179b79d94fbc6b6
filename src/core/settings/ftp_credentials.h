#pragma once

#include <QByteArray>
#include <QString>

class ISettingsStore;

// The FTP credentials as the settings store keeps them: the host they belong to in
// plain text under "host", the user name and the password bound to this machine
// (EncodeWithTag) under "user" and "pw". Start-up clears the two when the configured
// host differs from the stored one.
struct TFtpCredentials {
  QString User;
  QString Password;

  bool operator==(const TFtpCredentials&) const = default;
  bool Complete() const { return !User.isEmpty() && !Password.isEmpty(); }
  // Overwrites the texts before they are freed.
  void Wipe();
};

namespace FtpCredentialKeys {
inline const QString Host = QStringLiteral("host");
inline const QString User = QStringLiteral("user");
inline const QString Password = QStringLiteral("pw");
}  // namespace FtpCredentialKeys

// The stored user name and password, decoded with machineTag, when they are stored
// for `host`; the empty texts for what is missing, damaged, made on another machine,
// or stored for another host.
TFtpCredentials ReadStoredCredentials(ISettingsStore& store, const QString& host, const QByteArray& machineTag);

// Stores `host` and each non-empty value of `credentials` (an empty one is left as
// it is). False when a write failed; what was written before it stays.
bool StoreCredentials(ISettingsStore& store, const QString& host, const TFtpCredentials& credentials,
                      const QByteArray& machineTag);

// Removes the stored user name and password (the host stays). `hadAny`: whether
// either was stored. False when the store could not remove them.
bool ForgetCredentials(ISettingsStore& store, bool& hadAny);
