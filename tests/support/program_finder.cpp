#include "program_finder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString FromEnv(const char* name, const char* fallback) {
  const QString value = qEnvironmentVariable(name);
  return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

}  // namespace

QString BuildDir() { return FromEnv("TARNHOF_BUILD_DIR", TARNHOF_DEFAULT_BUILD_DIR); }

QString SourceDir() { return FromEnv("TARNHOF_SOURCE_DIR", TARNHOF_DEFAULT_SOURCE_DIR); }

QString FindProgram(const QString& relative) {
  const QString built = QDir(BuildDir()).filePath(relative);
  if (QFileInfo(built).isExecutable()) return built;
  QDir dir(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath());
  do {
    const QString candidate = dir.filePath(relative);
    if (QFileInfo(candidate).isExecutable()) return candidate;
  } while (dir.cdUp());
  return built;
}

QString SourceFile(const QString& relative) { return QDir(SourceDir()).filePath(relative); }
