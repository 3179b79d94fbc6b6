#pragma once

#include <QString>

#include "core/settings/folder_settings.h"
#include "platform/settings/qsettings_store.h"

// The canonical absolute path of the current folder (links resolved), as the folder
// the program works in is known to the store; the absolute path when it cannot be
// resolved.
QString CanonicalWorkingFolder();

// The user's store of an executable (File) and, in it, the part that belongs to the
// current working folder (Folder), which is what every command reads and writes.
struct TWorkingFolderStore {
  explicit TWorkingFolderStore(const QString& application)
      : File(application), Folder(File, CanonicalWorkingFolder()) {}
  TWorkingFolderStore(const TWorkingFolderStore&) = delete;
  TWorkingFolderStore& operator=(const TWorkingFolderStore&) = delete;

  TQSettingsStore File;
  TFolderSettings Folder;
};
