#pragma once

#include <QString>

// Where tests find the programs of this build and the files of the source tree:
// $TARNHOF_BUILD_DIR and $TARNHOF_SOURCE_DIR when set (so a test can be pointed at
// another build), else the folders the tests were built from.
QString BuildDir();
QString SourceDir();

// The built program at `relative` ("src/app/tarnhof", "tools/bm8036-sim/bm8036-sim"):
// under BuildDir() when it is there, else the first found from the test executable's
// folder upwards, else the path under BuildDir() (for the test's failure message).
QString FindProgram(const QString& relative);

// A file of the source tree ("tests/data/doc/").
QString SourceFile(const QString& relative);
