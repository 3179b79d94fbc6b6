#include "app/credential_command.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "core/app/config.h"
#include "core/settings/credential_commands.h"
#include "core/settings/tagged_setting.h"
#include "core/support/byte_helpers.h"
#include "platform/machine/machine_id.h"
#include "platform/settings/working_folder_store.h"
#include "platform/terminal/credential_prompt.h"
#include "platform/terminal/terminal_prompt.h"
#include "ui/language/window_language.h"
#include "ui/main_window/input_dialogs.h"

namespace {

void SayOnStandardError(const QString& line) {
  const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  std::fflush(stderr);
}

}  // namespace

int RunCredentialCommand(const TCommandLine& line, bool hasDisplay, char** argv) {
  TCredentialSetup setup;
  setup.Program = ExeBaseName();
  setup.ConfigFile = setup.Program + QStringLiteral(".xml");
  {
    QString problem;
    const TConfigFile file = TConfigFile::Load(setup.ConfigFile, &problem);
    if (!problem.isEmpty()) SayOnStandardError(problem);
    setup.Host = ReadConfig(file).FtpHost;
    setup.UserInFile = !file.Value(QStringLiteral("ftp"), QStringLiteral("user")).isEmpty();
    setup.PasswordInFile = !file.Value(QStringLiteral("ftp"), QStringLiteral("pw")).isEmpty();
  }
  setup.MachineTag = MachineTag(VolumeSerial());
  TWorkingFolderStore settings(setup.Program);
  TFolderSettings& store = settings.Folder;
  TCredentialDialog dialog;
  dialog.Say = SayOnStandardError;
  if (line.ForgetCredentials) return ForgetCredentialsCommand(setup, store, dialog);

  if (IsTerminal(0)) {
    const QString configFile = setup.ConfigFile;
    dialog.Ask = [configFile](const QString& name, const QString& caption, bool hidden) {
      return AskCredentialAtTerminal(name, caption, hidden, configFile);
    };
    return SetCredentialsCommand(setup, store, dialog);
  }
  if (line.Headless || !hasDisplay) {
    SayOnStandardError(QStringLiteral("Cannot ask for the FTP credentials: the standard input is not a terminal%1. "
                                      "Run %2 --set-credentials from a terminal.")
                           .arg(line.Headless ? QString() : QStringLiteral(" and there is no display for a window"),
                                setup.Program));
    return 1;
  }
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  // The window speaks the configured language, as the program's does.
  UseWindowLanguage(ReadConfig(TConfigFile::Load(setup.ConfigFile)).Language);
  QStringList said;
  dialog.Say = [&said](const QString& text) {
    SayOnStandardError(text);
    said << text;
  };
  dialog.Ask = [](const QString&, const QString& caption, bool hidden) {
    return AskCredentialInDialog(nullptr, caption, hidden);
  };
  const int code = SetCredentialsCommand(setup, store, dialog);
  QMessageBox box(code == 0 ? QMessageBox::Information : QMessageBox::Warning, QStringLiteral("Tarnhof"),
                  said.join(QStringLiteral("\n\n")));
  box.exec();
  return code;
}
