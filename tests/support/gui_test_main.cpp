// Shared main of the test programs that make windows or draw with Qt Gui: a
// QApplication on the offscreen platform (unless another is set), then GoogleTest.
// Otherwise as test_main.cpp.
#include <QApplication>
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
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
