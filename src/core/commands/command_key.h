#pragma once

#include <QByteArray>
#include <QString>

#include "core/settings/obtain_setting.h"

class ISettingsStore;

// The key of signed command files: the `key` of the ftp section, a shared secret of at
// least kMinCommandKeyLength characters, kept as the FTP password is kept:
//   key="<the secret>"  used, and stored for this machine (encoded, bound to it), so it
//                       may be left out of the configuration after the first start;
//   no key, or empty    the stored key when there is one, else no key (commands are
//                       not signed);
//   key="ask"           the stored key, else asked for once (typing hidden) and stored;
//   key="off"           no key, and a stored one is removed.
// A key from the configuration or an answer that is too short is refused and not
// stored. The key itself never goes into a message.
struct TCommandKey {
  enum class TState {
    None,      // no key: command files count unsigned, as before
    Valid,     // Utf8 holds the key
    Refused,   // a key was meant but is unusable: Problem says why and what to do
  };
  TState State = TState::None;
  QByteArray Utf8;
  // Refused: the message for start-up, and the short reason a refusal names.
  QString Problem, Reason;

  // Overwrites the key's bytes.
  void Wipe();
};

// The store's name for the key.
inline constexpr const char* kCommandKeySetting = "key";

// configFile names the configuration in the messages ("tarnhof.xml"). ask is called
// with hidden typing only; it may be empty (nobody to ask).
TCommandKey ObtainCommandKey(const TAttributeLookup& ftpSection, ISettingsStore& store,
                             const QByteArray& machineTag, const TAskOperator& ask,
                             const QString& configFile);
