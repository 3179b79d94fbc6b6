#include "core/settings/folder_settings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <utility>

#include "core/support/runtime.h"

namespace {

constexpr int kGroupHexDigits = 16;
constexpr double kHostMessageSeconds = 10.0;
const QString kPathKey = QStringLiteral("folder");

// Moves what `older` kept for `host` into `store`, the host with them: values the
// folder already has stay (they are newer), and the older copy goes in either case,
// its host last, so that an interrupted move is finished by the next start.
void TakeOver(ISettingsStore& store, ISettingsStore& older, const TStoredFamily& family, const QString& host) {
  if (host.isEmpty() || older.ReadSetting(family.HostKey) != host) return;
  bool moved = true;
  for (const QString& name : family.Carried) {
    const QString value = older.ReadSetting(name);
    if (value.isEmpty()) continue;
    if (store.ReadSetting(name).isEmpty() && !store.WriteSetting(name, value)) {
      moved = false;
      continue;
    }
    older.RemoveSetting(name);
  }
  if (moved && store.WriteSetting(family.HostKey, host)) older.RemoveSetting(family.HostKey);
}

}  // namespace

QString FolderGroup(const QString& canonicalPath) {
  const QByteArray hash = QCryptographicHash::hash(canonicalPath.toUtf8(), QCryptographicHash::Sha256);
  return QStringLiteral("folder-") + QString::fromLatin1(hash.toHex().left(kGroupHexDigits));
}

TFolderSettings::TFolderSettings(ISettingsStore& shared, QString canonicalPath)
    : shared_(shared), path_(std::move(canonicalPath)), group_(FolderGroup(path_)) {}

QString TFolderSettings::ReadSetting(const QString& name) {
  return name.isEmpty() ? QString() : shared_.ReadSetting(Key(name));
}

bool TFolderSettings::WriteSetting(const QString& name, const QString& text) {
  if (name.isEmpty()) return false;
  if (!pathKept_ && name != kPathKey) {
    pathKept_ = shared_.ReadSetting(Key(kPathKey)) == path_ || shared_.WriteSetting(Key(kPathKey), path_);
  }
  return shared_.WriteSetting(Key(name), text);
}

bool TFolderSettings::RemoveSetting(const QString& name) {
  return !name.isEmpty() && shared_.RemoveSetting(Key(name));
}

const TStoredFamily& FtpStoredFamily() {
  static const TStoredFamily family{
      QStringLiteral("FTP"),
      QStringLiteral("host"),
      {QStringLiteral("user"), QStringLiteral("pw"), QStringLiteral("passphrase")},
      {QStringLiteral("user"), QStringLiteral("pw"), QStringLiteral("passphrase"), QStringLiteral("key"),
       QStringLiteral("keyused"), QStringLiteral("keyseq"), QStringLiteral("commandunsent")},
      {QStringLiteral("user"), QStringLiteral("pw"), QStringLiteral("passphrase"), QStringLiteral("key")},
      QStringLiteral("when asked at start, with tarnhof --set-credentials, or as user and pw (key for the "
                     "command key) in the ftp section")};
  return family;
}

namespace {
// A server known by its login alone, under names with a prefix: "mailhost", "mailuser", "mailpw".
TStoredFamily Login(const QString& title, const QString& prefix) {
  const QStringList login{prefix + QStringLiteral("user"), prefix + QStringLiteral("pw")};
  return {title, prefix + QStringLiteral("host"), login, login, login,
          QStringLiteral("when asked at start, or as user and pw in the %1 section").arg(prefix)};
}

// On a folder's first run without secrets of its own for `host`: when sections of gone
// folders keep secrets for it, a message naming their paths and what to do.
void SayWhenMoved(ISettingsStore& store, const TStoredFamily& family, const QString& host) {
  ISettingsStore* older = store.Predecessor();
  if (!older) return;
  for (const QString& name : family.Secrets)
    if (!store.ReadSetting(name).isEmpty()) return;
  const QString own = store.ReadSetting(kPathKey);
  QStringList gone;
  for (const QString& section : older->Sections()) {
    if (!section.startsWith(QLatin1String("folder-"))) continue;
    const QString prefix = section + QLatin1Char('/');
    const QString path = older->ReadSetting(prefix + kPathKey);
    if (path.isEmpty() || path == own || QFileInfo::exists(path) || QFileInfo(path).isSymLink()) continue;
    if (older->ReadSetting(prefix + family.HostKey) != host) continue;
    for (const QString& name : family.Secrets) {
      if (older->ReadSetting(prefix + name).isEmpty()) continue;
      gone << path;
      break;
    }
  }
  if (gone.isEmpty()) return;
  Messages().ShowTimedMessage(
      QStringLiteral("No %1 credentials are stored for %2: those for %3 were stored for the folder %4, which "
                     "is no longer there, and stored credentials are kept per folder path. Put the folder back "
                     "at %4 to use them, or enter them again %5.")
          .arg(family.Title, own.isEmpty() ? QStringLiteral("this folder") : QStringLiteral("this folder (%1)").arg(own),
               host, gone.join(QStringLiteral(", ")), family.Entry),
      kHostMessageSeconds);
}
}  // namespace

const TStoredFamily& MailStoredFamily() {
  static const TStoredFamily family = Login(QStringLiteral("Mail"), QStringLiteral("mail"));
  return family;
}

const TStoredFamily& MqttStoredFamily() {
  static const TStoredFamily family = Login(QStringLiteral("MQTT"), QStringLiteral("mqtt"));
  return family;
}

ISettingsStore& StoreKeeping(ISettingsStore& store, const TStoredFamily& family, const QString& host) {
  ISettingsStore* older = store.Predecessor();
  if (!older || host.isEmpty() || !store.ReadSetting(family.HostKey).isEmpty()) return store;
  return older->ReadSetting(family.HostKey) == host ? *older : store;
}

void TakeOverOlderStore(ISettingsStore& store, const TStoredFamily& family, const QString& host) {
  if (ISettingsStore* older = store.Predecessor()) TakeOver(store, *older, family, host);
}

THostCheck SettleStoredHost(ISettingsStore& store, const TStoredFamily& family, const QString& host) {
  const QString stored = store.ReadSetting(family.HostKey);
  if (stored == host) return THostCheck::Same;
  if (stored.isEmpty()) {
    TakeOverOlderStore(store, family, host);
    store.WriteSetting(family.HostKey, host);
    SayWhenMoved(store, family, host);
    return THostCheck::FirstRun;
  }
  store.WriteSetting(family.HostKey, host);
  for (const QString& name : family.Voided) store.RemoveSetting(name);
  // A host taken out of the configuration voids the credentials without a word: the
  // server is no longer used.
  if (!host.isEmpty())
    Messages().ShowTimedMessage(
        QCoreApplication::translate("TFolderSettings",
                                    "%1 host changed from %2 to %3: the credentials stored for %2 are void")
            .arg(family.Title, stored, host),
        kHostMessageSeconds);
  return THostCheck::Changed;
}
