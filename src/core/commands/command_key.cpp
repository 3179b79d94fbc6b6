#include "core/commands/command_key.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <algorithm>

#include "core/commands/command_signature.h"
#include "core/settings/settings_store.h"

namespace {


void Overwrite(QString& text) {
  text.fill(QLatin1Char(' '));
  text.clear();
}

constexpr const char* kMended = " Every command file is refused until the key is mended.";
constexpr const char* kMakeOne = "make one with openssl rand -hex 32.";

// What is wrong with `key` as a key, said of `where` ("The stored key"); empty when
// nothing. Too short: fewer than kMinCommandKeyLength characters. Too weak: fewer than
// kMinCommandKeyDistinct different characters, or one character making up more than
// half of it (aaaaaaaaaaaaaaaa, abababababababab, aaaaaaaaaaaaaaaaaaaaaaabcdef).
QString KeyProblem(const QString& where, const QString& key) {
  const QList<uint> characters = key.toUcs4();
  if (characters.size() < kMinCommandKeyLength)
    return QStringLiteral("%1 has %2 characters; a key needs at least %3.%4")
        .arg(where)
        .arg(characters.size())
        .arg(kMinCommandKeyLength)
        .arg(QLatin1String(kMended));
  QHash<uint, qsizetype> counts;
  for (const uint c : characters) ++counts[c];
  qsizetype most = 0;
  for (const qsizetype n : counts) most = std::max(most, n);
  if (counts.size() < kMinCommandKeyDistinct || most * 2 > characters.size())
    return QStringLiteral("%1 is too weak: %2 different characters, one of them %3 of %4 times; a key needs at "
                          "least %5 different characters, none of them more than half of it: %6%7")
        .arg(where)
        .arg(counts.size())
        .arg(most)
        .arg(characters.size())
        .arg(kMinCommandKeyDistinct)
        .arg(QLatin1String(kMakeOne), QLatin1String(kMended));
  return QString();
}

// The short reason every refusal names.
QString ReasonOf(const QString& problem) {
  return problem.contains(QLatin1String(" too weak: ")) ? QStringLiteral("the key is too weak")
                                                        : QStringLiteral("the key is too short");
}

}  // namespace

void TCommandKey::Wipe() {
  Utf8.fill('\0');
  Utf8.clear();
}

bool SigningWasUsed(ISettingsStore& store, const QString& seqStateFile) {
  const QString mark = store.ReadSetting(QLatin1String(kSigningUsedSetting));
  // "off": the owner turned signing off; the seq state stays for when it comes back.
  if (mark == QLatin1String("off")) return false;
  return mark == QLatin1String("1") ||
         (!seqStateFile.isEmpty() && (QFileInfo::exists(seqStateFile) || QFileInfo(seqStateFile).isSymLink()));
}

TCommandKey ObtainCommandKey(const TAttributeLookup& ftpSection, ISettingsStore& store,
                             const QByteArray& machineTag, const TAskOperator& ask,
                             const QString& configFile, const QString& seqStateFile) {
  TCommandKey key;
  const QString name = QLatin1String(kCommandKeySetting);
  QString given = ftpSection ? ftpSection(name) : QString();
  const QString word = given.trimmed().toLower();
  if (word == QLatin1String("off")) {
    // The owner turns signing off: unsigned files count again here, also once key="off"
    // has been taken out of the configuration again.
    if (!store.ReadSetting(name).isEmpty()) store.WriteSetting(name, QString());
    if (store.ReadSetting(QLatin1String(kSigningUsedSetting)) != QLatin1String("off"))
      store.WriteSetting(QLatin1String(kSigningUsedSetting), QStringLiteral("off"));
    return key;
  }
  const bool askWhenMissing = word == QLatin1String("ask");
  if (askWhenMissing) given.clear();
  const QString inConfig = QStringLiteral("The key in the ftp section of ") + configFile;
  if (!given.isEmpty()) {
    const QString problem = KeyProblem(inConfig, given);
    if (!problem.isEmpty()) {
      key.State = TCommandKey::TState::Refused;
      key.Problem = problem;
      key.Reason = ReasonOf(problem);
      Overwrite(given);
      return key;
    }
  }

  // An answer that is no key is neither used nor stored.
  QString badAnswer;
  TAskOperator guarded;
  if (ask) {
    guarded = [&](const QString& caption, bool) {
      QString answer = ask(caption, true);
      if (answer.isEmpty()) return answer;
      badAnswer = KeyProblem(QStringLiteral("The key entered"), answer);
      if (badAnswer.isEmpty()) return answer;
      Overwrite(answer);
      return QString();
    };
  }
  const TAttributeLookup lookup = [&given](const QString&) { return given; };
  QString value = ObtainSetting(lookup, name, askWhenMissing ? QLatin1String(kInputFromDialog) : QString(), store,
                                machineTag, guarded);
  Overwrite(given);
  const QString storedProblem = value.isEmpty() ? QString() : KeyProblem(QStringLiteral("The stored key"), value);
  if (!storedProblem.isEmpty()) {
    key.State = TCommandKey::TState::Refused;
    key.Problem = storedProblem;
    key.Reason = ReasonOf(storedProblem);
  } else if (!value.isEmpty()) {
    key.State = TCommandKey::TState::Valid;
    key.Utf8 = value.toUtf8();
    if (store.ReadSetting(QLatin1String(kSigningUsedSetting)) != QLatin1String("1"))
      store.WriteSetting(QLatin1String(kSigningUsedSetting), QStringLiteral("1"));
  } else if (!badAnswer.isEmpty()) {
    key.State = TCommandKey::TState::Refused;
    key.Problem = badAnswer;
    key.Reason = ReasonOf(badAnswer);
  } else if (askWhenMissing) {
    key.State = TCommandKey::TState::Refused;
    key.Problem = QStringLiteral("No key was entered for key=\"ask\" in ") + configFile +
                  QStringLiteral(". Every command file is refused until a key is given.");
    key.Reason = QStringLiteral("no key was entered");
  } else if (SigningWasUsed(store, seqStateFile)) {
    // Signing was set up here, and now there is no key: the stored copy is gone or can
    // no longer be read (another machine identity). Taking unsigned files now would
    // hand the house to whoever can write the server's file.
    key.State = TCommandKey::TState::Refused;
    key.Lost = true;
    key.Reason = QStringLiteral("the command key is lost");
    key.Problem = QStringLiteral("The command key is lost: signed commands were used here, but the ftp section of "
                                 "%1 gives no key and no stored key can be read (a new machine identity makes "
                                 "the stored copy unreadable; a folder moved to another path has none, as "
                                 "stored values are kept per folder path). Every command file is refused until the key is "
                                 "stored again: put key=\"<the key>\" (or key=\"ask\") into the ftp section and "
                                 "start again; key=\"off\" turns signing off.")
                      .arg(configFile);
  }
  Overwrite(value);
  return key;
}
