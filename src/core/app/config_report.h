#pragma once

#include <QByteArray>
#include <QString>

#include "core/app/config.h"

class ISettingsStore;

// The text of `tarnhof --check-config`: the findings start-up would say of the
// configuration (ConfigFindings: the mistakes as they are, the warnings marked
// "warning: "), their count, then every setting as start-up would take it. A password
// or the command key never shows, only where it would come from.

// Exit codes of the check: no mistake (warnings may be there), a mistake, the file
// cannot be read.
inline constexpr int kConfigSound = 0;
inline constexpr int kConfigFindings = 1;
inline constexpr int kConfigUnreadable = 2;

struct TConfigReport {
  QString Text;  // lines ending in "\n"
  int ExitCode = kConfigSound;
};

// `path` names the file as the heading shows it (an absolute path); `store` and
// `machineTag` tell whether start-up would find stored FTP credentials (store may be
// null: none). Reads the store, never writes it.
TConfigReport ConfigReport(const QString& path, const TConfigFile& file, ISettingsStore* store,
                           const QByteArray& machineTag);
