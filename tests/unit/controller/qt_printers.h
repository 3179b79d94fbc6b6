#pragma once

// Readable failure output for Qt texts in GoogleTest.

#include <QByteArray>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toUtf8().replace("\r", "\\r").replace("\n", "\\n").toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
  *out << bytes.size() << " bytes " << bytes.toHex(' ').toStdString();
}
