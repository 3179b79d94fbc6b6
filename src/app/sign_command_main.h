#pragma once

#include <QString>

struct TCommandLine;

// tarnhof --sign-command: prints the signed command file the options ask for on
// standard output, with the key of the working folder's configuration taken as the
// running program takes it (the configuration, the settings store, or asked at the
// terminal once for key="ask"). Touches no port, no network and no lock; the settings
// store is written only as start-up would write it. Returns the exit code: 0, or 2
// with a message on standard error.
int RunSignCommand(const QString& program, const TCommandLine& line);
