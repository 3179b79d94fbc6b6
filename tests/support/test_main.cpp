// Shared main of the test programs: a QCoreApplication (a QApplication for the window
// and drawing tests, built with TARNHOF_GUI_TEST_MAIN), so that the real event pump
// and timers work, then GoogleTest.
//
// TARNHOF_BUILD_DIR and TARNHOF_SOURCE_DIR are put in the environment (see
// program_finder.h; a value already there wins), so that programs a test starts see
// the same folders. QT_QPA_PLATFORM defaults to offscreen: no test needs a display.
#ifdef TARNHOF_GUI_TEST_MAIN
#include <QApplication>
using TTestApplication = QApplication;  // windows and drawing need Qt Gui
#else
#include <QCoreApplication>
using TTestApplication = QCoreApplication;
#endif
#include <gtest/gtest.h>

#include "program_finder.h"

namespace {
void DefaultEnv(const char* name, const QString& value) {
  if (qEnvironmentVariableIsEmpty(name)) qputenv(name, value.toUtf8());
}
}  // namespace

int main(int argc, char** argv) {
  DefaultEnv("TARNHOF_BUILD_DIR", BuildDir());
  DefaultEnv("TARNHOF_SOURCE_DIR", SourceDir());
  DefaultEnv("QT_QPA_PLATFORM", QStringLiteral("offscreen"));
  TTestApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
