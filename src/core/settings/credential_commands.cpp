#include "core/settings/credential_commands.h"

#include <QCoreApplication>

#include "core/settings/folder_settings.h"
#include "core/settings/ftp_credentials.h"
#include "core/settings/obtain_setting.h"
#include "core/settings/settings_store.h"

namespace {

QString StoreName(ISettingsStore& store) {
  const QString location = store.Location();
  return location.isEmpty() ? QStringLiteral("the settings") : location;
}

// "user name and password", "user name", "password" (at least one of the two).
QString Names(bool user, bool password) {
  if (user && password) return QStringLiteral("user name and password");
  return user ? QStringLiteral("user name") : QStringLiteral("password");
}

}  // namespace

// What --set-credentials says is also shown in its window, in the window's language
// (English at the terminal, where no translation is installed).
int SetCredentialsCommand(const TCredentialSetup& setup, ISettingsStore& store, const TCredentialDialog& dialog) {
  const auto say = [&dialog](const QString& line) {
    if (dialog.Say) dialog.Say(line);
  };
  if (setup.Host.isEmpty()) {
    say(QCoreApplication::translate("TCredentialCommands",
                                    "%1 names no FTP host (the host attribute of its ftp section): the credentials "
                                    "are kept for a host, so name it there first, then run %2 --set-credentials again.")
            .arg(setup.ConfigFile, setup.Program));
    return 1;
  }
  if (setup.UserInFile && setup.PasswordInFile) {
    say(QCoreApplication::translate("TCredentialCommands",
                                    "%1 gives the FTP user name and password itself (the user and pw attributes of "
                                    "its ftp section), and those are used: change them there, or take them out to "
                                    "have them asked for and stored.")
            .arg(setup.ConfigFile));
    return 1;
  }
  if (setup.UserInFile)
    say(QCoreApplication::translate("TCredentialCommands",
                                    "The FTP user name comes from %1 (the user attribute of its ftp section); only "
                                    "the password is asked for.")
            .arg(setup.ConfigFile));
  if (setup.PasswordInFile)
    say(QCoreApplication::translate("TCredentialCommands",
                                    "The FTP password comes from %1 (the pw attribute of its ftp section); only the "
                                    "user name is asked for.")
            .arg(setup.ConfigFile));

  const bool askUser = !setup.UserInFile, askPassword = !setup.PasswordInFile;
  TFtpCredentials credentials;
  const auto ask = [&dialog](const QString& name, bool hidden) {
    return dialog.Ask ? dialog.Ask(name, InputCaption(name), hidden) : QString();
  };
  if (askUser) credentials.User = ask(FtpCredentialKeys::User, false);
  if (askPassword && (!askUser || !credentials.User.isEmpty()))
    credentials.Password = ask(FtpCredentialKeys::Password, true);
  if ((askUser && credentials.User.isEmpty()) || (askPassword && credentials.Password.isEmpty())) {
    credentials.Wipe();
    say(QCoreApplication::translate("TCredentialCommands", "Nothing stored: the FTP credentials stay as they were."));
    return 1;
  }
  // As a start would: what an older store kept for this host is the folder's first.
  SettleStoredHost(store, FtpStoredFamily(), setup.Host);
  const bool stored = StoreCredentials(store, setup.Host, credentials, setup.MachineTag);
  credentials.Wipe();
  if (!stored) {
    say(QCoreApplication::translate("TCredentialCommands",
                                    "The FTP credentials could not be stored in %1: its folder must be writable by "
                                    "this user.")
            .arg(StoreName(store)));
    return 1;
  }
  // One sentence for each of what was stored: the words agree with it in every language.
  const QString what =
      askUser && askPassword
          ? QCoreApplication::translate("TCredentialCommands",
                                        "FTP user name and password for %1 stored in %2, encoded and bound to this "
                                        "machine. A %3 waiting after a refused login takes them at once; one whose "
                                        "login works uses them from its next start.")
      : askUser ? QCoreApplication::translate("TCredentialCommands",
                                              "FTP user name for %1 stored in %2, encoded and bound to this machine. "
                                              "A %3 waiting after a refused login takes them at once; one whose login "
                                              "works uses them from its next start.")
                : QCoreApplication::translate("TCredentialCommands",
                                              "FTP password for %1 stored in %2, encoded and bound to this machine. A "
                                              "%3 waiting after a refused login takes them at once; one whose login "
                                              "works uses them from its next start.");
  say(what.arg(setup.Host, StoreName(store), setup.Program));
  return 0;
}

int ForgetCredentialsCommand(const TCredentialSetup& setup, ISettingsStore& store, const TCredentialDialog& dialog) {
  const auto say = [&dialog](const QString& line) {
    if (dialog.Say) dialog.Say(line);
  };
  // An older store's pair for this folder's host is taken over first, so that it is
  // forgotten too rather than taken over at the next start.
  TakeOverOlderStore(store, FtpStoredFamily(), setup.Host);
  bool hadAny = false;
  if (!ForgetCredentials(store, hadAny)) {
    say(QStringLiteral("The FTP credentials could not be removed from %1: it must be writable by this user.")
            .arg(StoreName(store)));
    return 1;
  }
  if (hadAny)
    say(QStringLiteral("FTP user name and password removed from %1. A %2 running now keeps the ones it has "
                       "until it ends; the next start asks for them (or run %2 --set-credentials).")
            .arg(StoreName(store), setup.Program));
  else
    say(QStringLiteral("No FTP user name or password was stored in %1; nothing removed.").arg(StoreName(store)));
  if (setup.UserInFile || setup.PasswordInFile)
    say(QStringLiteral("%1 still gives the %2 in its ftp section, and that is used and stored again at every "
                       "start: take it out there too.")
            .arg(setup.ConfigFile, Names(setup.UserInFile, setup.PasswordInFile)));
  return 0;
}
