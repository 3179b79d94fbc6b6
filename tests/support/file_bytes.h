#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A whole file's bytes; `whenMissing` when it cannot be read.
inline QByteArray FileBytes(const QString& name, const QByteArray& whenMissing = QByteArray()) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : whenMissing;
}

// Replaces a file's content; false unless every byte was written.
inline bool WriteBytes(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
