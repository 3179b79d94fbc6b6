#pragma once

#include <QString>
#include <QStringList>

#include "core/settings/settings_store.h"

// Stored credentials are kept per working folder, so that two houses run by one user
// (or a house and a test folder) never read, void or overwrite each other's. Each
// folder has a group of its own in the user's store, named after its canonical
// absolute path; the path itself is kept in the group under "folder" for a person
// reading the file.
//
// Stores written before the values were kept per folder hold them at the top level.
// The first start of a folder takes them over when the host they were kept for is
// the folder's host (they are moved: removed from the top level, so one forget
// forgets them and no second folder picks them up later); a folder whose host does
// not match leaves them for the folder they belong to.

// The group of a folder: "folder-" and the first 16 hex digits of the SHA-256 of the
// path's UTF-8 (a path may hold characters a group name cannot).
QString FolderGroup(const QString& canonicalPath);

// The part of a user's store that belongs to one working folder: every name is kept
// under FolderGroup(folder) of `shared`. `shared` must outlive this object.
class TFolderSettings final : public ISettingsStore {
 public:
  TFolderSettings(ISettingsStore& shared, QString canonicalPath);

  QString ReadSetting(const QString& name) override;
  // Also keeps the folder's path beside its values (once).
  bool WriteSetting(const QString& name, const QString& text) override;
  bool RemoveSetting(const QString& name) override;
  QString Location() const override { return shared_.Location(); }
  ISettingsStore* Predecessor() override { return &shared_; }

  const QString& Group() const { return group_; }

 private:
  QString Key(const QString& name) const { return group_ + QLatin1Char('/') + name; }

  ISettingsStore& shared_;
  QString path_;
  QString group_;
  bool pathKept_ = false;
};

// The values stored for one server: the key of the host they belong to, the ones a
// new host makes void, and all that a folder's first start takes over from an older
// store when its host matches.
struct TStoredFamily {
  QString Title;    // "FTP", as the messages name the server
  QString HostKey;  // "host"
  QStringList Voided;
  QStringList Carried;
  QStringList Secrets;  // what the operator would have to enter again
  QString Entry;        // how to enter them again, for a message
};
const TStoredFamily& FtpStoredFamily();   // FTP login, key passphrase, command key and its seq
const TStoredFamily& MailStoredFamily();  // mail login
const TStoredFamily& MqttStoredFamily();  // broker login

enum class THostCheck {
  Same,      // the stored host is the configured one
  FirstRun,  // none was stored for this folder: taken over from an older store, or new
  Changed,   // another host was stored: the family's credentials are void
};

// Settles the stored host of `family` with the configured `host` at start-up, before
// any of its values is read: on a folder's first run the older store's values are
// taken over when they were kept for `host`; on a real change (another non-empty host
// stored) the voided values are removed and "<Title> host changed from A to B" is
// shown once. The host is stored in plain text.
//
// A folder moved (or restored) under another path is a new folder to the store: on
// its first run without secrets of its own, when another folder's section holds
// secrets for the same host and that folder's path is gone, a message names the old
// path and says how to get them back or enter them again. Nothing is moved: the
// store cannot tell a moved folder from a copy.
THostCheck SettleStoredHost(ISettingsStore& store, const TStoredFamily& family, const QString& host);

// Only the first part of that, for the commands that read the store without a start:
// moves what the older store kept for `host` (when it was kept for it) into `store`,
// the host with it, and writes nothing when the older store has nothing for `host`.
void TakeOverOlderStore(ISettingsStore& store, const TStoredFamily& family, const QString& host);

// Reads only, for a report of what a start would use: the store holding the values of
// `family` for `host`, which is `store` itself unless the folder has no host of its
// own yet and the older store kept its values for `host` (a start takes them over).
ISettingsStore& StoreKeeping(ISettingsStore& store, const TStoredFamily& family, const QString& host);
