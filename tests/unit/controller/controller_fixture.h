#pragma once

// The real port system over a ports folder of its own: empty (a machine without a
// controller) until a test links a device into it.

#include <QDir>
#include <QTemporaryDir>

#include "platform/serial/posix_port_system.h"

class TEmptyPortSystem {
 public:
  TEmptyPortSystem() : system_(TPortOptions{folder_.path(), QString()}) {}
  IPortSystem& System() { return system_; }
  QString Folder() const { return folder_.path(); }
  // Where a link named `name` ("com5") belongs.
  QString LinkPath(const QString& name) const { return QDir(folder_.path()).filePath(name); }

 private:
  QTemporaryDir folder_;
  TPosixPortSystem system_;
};
