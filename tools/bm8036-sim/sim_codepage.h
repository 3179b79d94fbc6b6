#pragma once

#include <QByteArray>
#include <QString>

namespace sim {

// Code page 1251, the controller's one-byte code page. Characters outside it become '?'.
QByteArray ToCp1251(const QString& text);
QString FromCp1251(const QByteArray& bytes);
// One byte; false when the character is not in the code page.
bool ToCp1251(QChar c, char& byte);

}  // namespace sim
