#pragma once

// An installation's ports folder in a temporary folder: links com<N> -> device, read
// by the real port system. Nothing outside it is ever opened, so no device of this
// machine is touched.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "platform/serial/posix_port_system.h"

class TPortsFolder {
 public:
  QString Path() const { return dir_.path(); }
  // The port system's options for this folder, without a fixed port.
  TPortOptions Options() const { return TPortOptions{dir_.path(), QString()}; }
  // Links `name` ("com5") to `device`; false when the link could not be made.
  bool Link(const QString& name, const QString& device) const {
    return QFile::link(device, QDir(dir_.path()).filePath(name));
  }
  bool Link(const QString& name, const QByteArray& device) const { return Link(name, QFile::decodeName(device)); }
  bool Link(const QString& name, const char* device) const { return Link(name, QByteArray(device)); }

 private:
  QTemporaryDir dir_;
};

// The real port system over an empty ports folder: every port is missing, as on a
// machine where no controller is attached.
class TEmptyPortSystem {
 public:
  IPortSystem& System() { return system_; }

 private:
  TPortsFolder folder_;
  TPosixPortSystem system_{folder_.Options()};
};
