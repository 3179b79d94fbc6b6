#include "core/commands/command_key.h"

#include <QList>

#include "core/commands/command_signature.h"
#include "core/settings/settings_store.h"

namespace {

qsizetype Characters(const QString& text) { return text.toUcs4().size(); }

void Overwrite(QString& text) {
  text.fill(QLatin1Char(' '));
  text.clear();
}

QString TooShortText(const QString& where, qsizetype characters) {
  return QStringLiteral("%1 has %2 characters; a key needs at least %3. Every command file is refused "
                        "until the key is mended.")
      .arg(where)
      .arg(characters)
      .arg(kMinCommandKeyLength);
}

}  // namespace

void TCommandKey::Wipe() {
  Utf8.fill('\0');
  Utf8.clear();
}

TCommandKey ObtainCommandKey(const TAttributeLookup& ftpSection, ISettingsStore& store,
                             const QByteArray& machineTag, const TAskOperator& ask,
                             const QString& configFile) {
  TCommandKey key;
  const QString name = QLatin1String(kCommandKeySetting);
  QString given = ftpSection ? ftpSection(name) : QString();
  const QString word = given.trimmed().toLower();
  if (word == QLatin1String("off")) {
    if (!store.ReadSetting(name).isEmpty()) store.WriteSetting(name, QString());
    return key;
  }
  const bool askWhenMissing = word == QLatin1String("ask");
  if (askWhenMissing) given.clear();
  const QString inConfig = QStringLiteral("The key in the ftp section of ") + configFile;
  if (!given.isEmpty() && Characters(given) < kMinCommandKeyLength) {
    key.State = TCommandKey::TState::Refused;
    key.Problem = TooShortText(inConfig, Characters(given));
    key.Reason = QStringLiteral("the key is too short");
    Overwrite(given);
    return key;
  }

  // An answer too short is neither used nor stored.
  qsizetype shortAnswer = -1;
  TAskOperator guarded;
  if (ask) {
    guarded = [&](const QString& caption, bool) {
      QString answer = ask(caption, true);
      if (answer.isEmpty() || Characters(answer) >= kMinCommandKeyLength) return answer;
      shortAnswer = Characters(answer);
      Overwrite(answer);
      return QString();
    };
  }
  const TAttributeLookup lookup = [&given](const QString&) { return given; };
  QString value = ObtainSetting(lookup, name, askWhenMissing ? QLatin1String(kInputFromDialog) : QString(), store,
                                machineTag, guarded);
  Overwrite(given);
  if (!value.isEmpty() && Characters(value) < kMinCommandKeyLength) {
    key.State = TCommandKey::TState::Refused;
    key.Problem = TooShortText(QStringLiteral("The stored key"), Characters(value));
    key.Reason = QStringLiteral("the key is too short");
  } else if (!value.isEmpty()) {
    key.State = TCommandKey::TState::Valid;
    key.Utf8 = value.toUtf8();
  } else if (shortAnswer >= 0) {
    key.State = TCommandKey::TState::Refused;
    key.Problem = TooShortText(QStringLiteral("The key entered"), shortAnswer);
    key.Reason = QStringLiteral("the key is too short");
  } else if (askWhenMissing) {
    key.State = TCommandKey::TState::Refused;
    key.Problem = QStringLiteral("No key was entered for key=\"ask\" in ") + configFile +
                  QStringLiteral(". Every command file is refused until a key is given.");
    key.Reason = QStringLiteral("no key was entered");
  }
  Overwrite(value);
  return key;
}
