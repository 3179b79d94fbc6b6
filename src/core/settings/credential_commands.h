#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class ISettingsStore;

// The two commands that mend the stored FTP credentials without editing a file:
// --set-credentials asks for them again and stores them, --forget-credentials removes
// them. Both only touch the settings store: no port, no network, no lock on the
// working folder, so they work beside a running program (which takes new ones while
// it waits after a refused login, see TPublishing).

// What the commands need of the configuration and the machine.
struct TCredentialSetup {
  QString Program;     // "tarnhof", as the messages name the commands
  QString ConfigFile;  // "tarnhof.xml"
  QString Host;        // the host setting of the ftp section; empty: none
  // The ftp section gives the value itself: it wins over a stored one at every start.
  bool UserInFile = false;
  bool PasswordInFile = false;
  QByteArray MachineTag;  // MachineTag of this machine
};

// The operator's side of a command.
struct TCredentialDialog {
  // Asks for one credential: name "user" or "pw", caption "Input user:", the typing
  // hidden for the password. The empty text: not given (cancelled or nothing typed).
  std::function<QString(const QString& name, const QString& caption, bool hidden)> Ask;
  // One line for the operator.
  std::function<void(const QString& line)> Say;
};

// --set-credentials: asks for the user name and the password (each one the ftp
// section does not give) and stores them for the configured host, bound to this
// machine. 0 when they were stored; 1 when nothing was stored (no host, both given by
// the file, an answer missing, the store not writable), with a line saying why.
int SetCredentialsCommand(const TCredentialSetup& setup, ISettingsStore& store, const TCredentialDialog& dialog);

// --forget-credentials: removes the stored user name and password and says which file
// held them. 0 when none is stored afterwards (also when none was); 1 when they could
// not be removed.
int ForgetCredentialsCommand(const TCredentialSetup& setup, ISettingsStore& store, const TCredentialDialog& dialog);
