#pragma once

// Readable failure output for Qt texts in GoogleTest: EXPECT_EQ on QString and
// QByteArray prints the texts, and `<< text` adds a QString to a failure message.

#include <QByteArray>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toUtf8().replace("\r", "\\r").replace("\n", "\\n").toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
  *out << bytes.size() << " bytes " << bytes.toHex(' ').toStdString();
}

inline std::ostream& operator<<(std::ostream& out, const QString& text) {
  return out << text.toUtf8().toStdString();
}
