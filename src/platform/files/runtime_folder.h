#pragma once

#include <QString>

// Qt wants a runtime folder (XDG_RUNTIME_DIR) of the user's own, mode 0700; without one
// it warns at every start and picks one itself. A login session has one; a run from
// cron, su or a container often has none. Then this makes (or takes again)
// TEMP/NAME-runtime-UID, owned by this user, mode 0700, no link, and names it in the
// environment. Call before the QApplication is made. Does nothing when the variable is
// set, or when the folder there belongs to someone else (Qt then says what is wrong).
// The folder it named, empty when none.
QString ProvideRuntimeFolder(const QString& name);
