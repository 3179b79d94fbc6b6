#pragma once

#include <QString>

// tarnhof --check-config: checks BASENAME.xml in the working folder, prints the
// findings and the settings in effect on standard output and gives the exit code
// (0 nothing found, 1 something found, 2 the file cannot be read). Reads the file and
// the settings store only: no folder lock, no serial port, no network.
int RunCheckConfig(const QString& baseName);
