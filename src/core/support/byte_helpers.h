#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QVector>

// Typed copies out of one-byte text (the controller's replies), conversions between
// one-byte text, wide text and byte arrays, and small file and name helpers. Multi-
// byte values lie low byte first. Positions are 1-based.

// Fill the whole array (its length is the caller's) from text at pos: pos >= 1 and
// pos + bytes - 1 <= text length, else TAssertionFailure(kUnitSystem). An empty array
// accepts any pos from 1 to length + 1.
void ReadSmallInts(const QByteArray& text, int pos, QVector<qint16>& values);
void ReadWords(const QByteArray& text, int pos, QVector<quint16>& values);
void ReadBytesAt(const QByteArray& text, int pos, QVector<quint8>& values);

// Writes text over target from pos (1 <= pos <= target length + 1, else
// TAssertionFailure(kUnitSystem)), lengthening target as needed. Empty text: nothing.
void WriteWideAt(const QString& text, QString& target, int pos);
// The code units of text, low byte first, over the start of target (lengthened to
// 2 x length when shorter, never shortened).
void WideToBytes(const QString& text, QByteArray& target);
// Byte pairs, low byte first, over the start of target (lengthened to length / 2 when
// shorter); a last odd byte is ignored.
void BytesToWide(const QByteArray& bytes, QString& target);
// The same bytes in the other container.
QByteArray BytesToText(const QVector<quint8>& bytes);
QVector<quint8> TextToBytes(const QByteArray& text);
// Exchanges the two bytes of every code unit.
void SwapByteOrder(QString& text);

// Deletes the file; a missing file or a refusal is ignored.
void DeleteFileWide(const QString& name);
void DeleteFileAnsi(const QByteArray& name);  // name in code page 1251

// Reads as many bytes as the array holds from the device's position (fewer when the
// device ends first: the rest of the array is left as it was); returns the count read.
qint64 ReadStreamBytes(QIODevice& device, QVector<quint8>& bytes);
// Writes all the array's bytes at the device's position; false on a short write.
bool WriteStreamBytes(QIODevice& device, const QVector<quint8>& bytes);

// File name of the running executable without folder and without a final ".exe" (any
// letter case). The configuration, history and settings are named from it.
QString ExeBaseName();
// The same rule on a given path.
QString BaseNameOf(const QString& path);
// Word n (from 1) of text after CollapseBlanks, split at blanks; empty when n < 1 or
// beyond the last word. A blank at the end gives a last, empty word.
QString NthWord(const QString& text, int n);
