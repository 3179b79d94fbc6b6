#include "app/sign_command_main.h"

#include <cstdio>

#include "core/app/command_line.h"
#include "core/app/config.h"
#include "core/commands/command_gate.h"
#include "core/commands/sign_request.h"
#include "core/doc/xml_tag.h"
#include "core/settings/tagged_setting.h"
#include "core/support/byte_helpers.h"
#include "core/support/runtime.h"
#include "platform/machine/machine_id.h"
#include "platform/settings/working_folder_store.h"
#include "platform/terminal/credential_prompt.h"

namespace {

void Write(FILE* stream, const QByteArray& bytes) {
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
  std::fflush(stream);
}

int Fail(const QString& program, const QString& text) {
  Write(stderr, (program + QStringLiteral(": ") + text + QLatin1Char('\n')).toUtf8());
  return 2;
}

}  // namespace

int RunSignCommand(const QString& program, const TCommandLine& line) {
  const QString base = ExeBaseName();
  const QString configFile = base + QStringLiteral(".xml");
  // Findings that leave the file readable are --check-config's business: the key is
  // taken as the running program takes it.
  const TConfigFile config = TConfigFile::Load(configFile);
  if (config.Unreadable()) return Fail(program, config.Findings().join(QStringLiteral("; ")));
  const TXmlTag* ftp = config.Section(QStringLiteral("ftp"));
  TWorkingFolderStore settings(base);
  TFolderSettings& store = settings.Folder;
  TakeOverOlderStore(store, FtpStoredFamily(), ReadConfig(config).FtpHost);
  const TAskOperator ask = [&configFile](const QString& caption, bool hidden) {
    return AskCredentialAtTerminal(QLatin1String(kCommandKeySetting), caption, hidden, configFile);
  };
  TCommandKey key = ObtainCommandKey([ftp](const QString& name) { return Attribute(ftp, name); }, store,
                                     MachineTag(VolumeSerial()), ask, configFile, SeqStateFileFor(base));
  if (key.State == TCommandKey::TState::None)
    return Fail(program, QStringLiteral("no key to sign with: give key=\"...\" (at least %1 characters) or "
                                        "key=\"ask\" in the ftp section of %2")
                             .arg(kMinCommandKeyLength)
                             .arg(configFile));
  if (key.State == TCommandKey::TState::Refused) return Fail(program, key.Problem);
  // The store's copy of the highest seq counts as the running program counts it.
  const TCommandGate gate(std::move(key), SeqStateFileFor(base), &store);
  QString error, warning;
  const QByteArray file =
      SignRequest({line.SignPairs, line.SignExpires, line.SignSeq}, gate, Clock().Now(), error, &warning);
  if (file.isEmpty()) return Fail(program, error);
  if (!warning.isEmpty()) Write(stderr, (program + QStringLiteral(": ") + warning + QLatin1Char('\n')).toUtf8());
  Write(stdout, file);
  return 0;
}
