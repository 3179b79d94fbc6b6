// Shared main of the test programs: a QCoreApplication, so that the real event pump
// and timers work, then GoogleTest.
//
// TARNHOF_BUILD_DIR and TARNHOF_SOURCE_DIR tell the tests where the built programs
// (simulator, tarnhof) and the source tree's data are; a value already in the
// environment wins, so a test can be pointed at another build. QT_QPA_PLATFORM defaults
// to offscreen: no test needs a display.
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {
void DefaultEnv(const char* name, const char* value) {
  if (qEnvironmentVariableIsEmpty(name)) qputenv(name, value);
}
}  // namespace

int main(int argc, char** argv) {
  DefaultEnv("TARNHOF_BUILD_DIR", TARNHOF_DEFAULT_BUILD_DIR);
  DefaultEnv("TARNHOF_SOURCE_DIR", TARNHOF_DEFAULT_SOURCE_DIR);
  DefaultEnv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
