#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

// Runs the test in a fresh temporary folder as the working directory; the folder and
// everything in it go when the object does, and the old working directory comes back.
class TInTempDir {
 public:
  TInTempDir() : old_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
  ~TInTempDir() { QDir::setCurrent(old_); }
  TInTempDir(const TInTempDir&) = delete;
  TInTempDir& operator=(const TInTempDir&) = delete;
  QString Path(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
  QString old_;
};
