#include "core/settings/ftp_credentials.h"

#include "core/settings/settings_store.h"
#include "core/settings/tagged_setting.h"

void TFtpCredentials::Wipe() {
  User.fill(QLatin1Char(' '));
  Password.fill(QLatin1Char(' '));
  User.clear();
  Password.clear();
}

TFtpCredentials ReadStoredCredentials(ISettingsStore& store, const QString& host, const QByteArray& machineTag) {
  if (store.ReadSetting(FtpCredentialKeys::Host) != host) return {};
  return {DecodeWithTag(store.ReadSetting(FtpCredentialKeys::User), machineTag),
          DecodeWithTag(store.ReadSetting(FtpCredentialKeys::Password), machineTag)};
}

bool StoreCredentials(ISettingsStore& store, const QString& host, const TFtpCredentials& credentials,
                      const QByteArray& machineTag) {
  if (!store.WriteSetting(FtpCredentialKeys::Host, host)) return false;
  if (!credentials.User.isEmpty() &&
      !store.WriteSetting(FtpCredentialKeys::User, EncodeWithTag(credentials.User, machineTag)))
    return false;
  return credentials.Password.isEmpty() ||
         store.WriteSetting(FtpCredentialKeys::Password, EncodeWithTag(credentials.Password, machineTag));
}

bool ForgetCredentials(ISettingsStore& store, bool& hadAny) {
  hadAny = !store.ReadSetting(FtpCredentialKeys::User).isEmpty() ||
           !store.ReadSetting(FtpCredentialKeys::Password).isEmpty();
  const bool user = store.RemoveSetting(FtpCredentialKeys::User);
  const bool password = store.RemoveSetting(FtpCredentialKeys::Password);
  return user && password;
}
