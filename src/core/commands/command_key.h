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
// A key from the configuration or an answer that is too short or too weak (fewer than
// kMinCommandKeyDistinct different characters, or one character more than half of
// it) is refused and not stored; a stored one that is so is refused too. Once a key
// was used (the store's kSigningUsedSetting, or the seq state file exists), no key at
// all is a lost key: refused, so that unsigned files do not count again without a
// word; key="off" ends that (the mark then says "off" until a key is used again). The key itself never goes into a message.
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
  // Refused because signing was used here and no key can be had now.
  bool Lost = false;

  // Overwrites the key's bytes.
  void Wipe();
};

// The store's name for the key, and for the mark that a key was used.
inline constexpr const char* kCommandKeySetting = "key";
inline constexpr const char* kSigningUsedSetting = "keyused";

// A random key of 64 hex digits (openssl rand -hex 32) has fewer than 6 different
// digits with a chance below 2^-90, and one digit more than 32 times below 2^-60; one
// of 32 (openssl rand -hex 16) below 2^-40 and 2^-30.
inline constexpr int kMinCommandKeyDistinct = 6;

// Whether signed commands were used here: the store's mark, or the seq state file.
bool SigningWasUsed(ISettingsStore& store, const QString& seqStateFile);

// configFile names the configuration in the messages ("tarnhof.xml"). ask is called
// with hidden typing only; it may be empty (nobody to ask). seqStateFile: the seq
// state of the working folder (empty: only the store's mark tells a lost key).
TCommandKey ObtainCommandKey(const TAttributeLookup& ftpSection, ISettingsStore& store,
                             const QByteArray& machineTag, const TAskOperator& ask,
                             const QString& configFile, const QString& seqStateFile = QString());
