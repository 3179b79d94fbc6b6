#pragma once

#include <QString>

#include "core/settings/settings_store.h"

// The per-user settings of one executable: the file QSettings("Skarnvik", application)
// uses on Linux, $XDG_CONFIG_HOME/Skarnvik/<application>.conf (~/.config when the
// variable is unset or not an absolute path), in INI form. The environment is read at
// every call. No organisation-wide or system-wide file is consulted, so another
// executable name sees nothing of this one's values.
//
// The file may hold encoded credentials: before each write the folder is made (mode
// 0700), and after it the file is set to 0600 and the folder to 0700 again. Reading
// never creates anything.
class TQSettingsStore : public ISettingsStore {
 public:
  // application: the executable's base name (ExeBaseName()).
  explicit TQSettingsStore(QString application);

  QString ReadSetting(const QString& name) override;
  bool WriteSetting(const QString& name, const QString& text) override;
  // Takes the key out of the file (a missing file stays missing).
  bool RemoveSetting(const QString& name) override;
  QString Location() const override { return FileName(); }
  QStringList Sections() override;

  // The file and folder the store uses now.
  QString FileName() const;
  QString FolderName() const;

 private:
  QString application_;
};
