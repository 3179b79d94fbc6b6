#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

// Code page 1251, the one-byte code page of the controller and of the system's own
// files, fixed whatever the locale. Bytes 0..127 are ASCII; every byte 128..255 maps
// to one character (0x98, unassigned in the code page, maps to U+0098 and back).

// Characters outside the code page become '?'.
QByteArray ToCp1251(const QString& text);
char ToCp1251(QChar c);
// Every byte maps to a character; a zero byte is a NUL character.
QString FromCp1251(const QByteArray& bytes);
QChar FromCp1251(char byte);
