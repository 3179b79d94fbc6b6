#pragma once

#include "core/app/command_line.h"

// tarnhof --set-credentials and --forget-credentials, run in the working folder
// (after --dir) instead of the program: the configuration is read for the FTP host
// and the settings store is changed, nothing else. No port is opened, no network
// touched and no lock taken on the folder, so either works while a tarnhof runs there
// (one that waits after a refused login takes new credentials at once).
// --set-credentials asks at the terminal when the standard input is one, else in a
// window when there is a display (never with --headless). Returns the exit code.
int RunCredentialCommand(const TCommandLine& line, bool hasDisplay, char** argv);
