#pragma once

#include <QByteArray>
#include <QString>

// Whole text files. Kinds, by the byte-order mark a file starts with:
//   0 none: code page 1251      1 EF BB BF: UTF-8       2 EF BB: UTF-8
//   3 FF FE: UTF-16 low first   4 FE FF: UTF-16 high first
// A file without mark is also UTF-8 (kind 1) when it starts with an XML declaration
// naming utf-8 as its encoding, or an HTML page whose charset is utf-8. UTF-8 text
// passes through code page 1251 both ways (characters outside it become '?'). File
// names are used as they are (UTF-8 on this system), relative to the working folder.

// The whole file; false and no bytes when it is missing, not a regular file (a pipe,
// a device, a folder) or cannot be read.
bool ReadFileBytes(const QString& name, QByteArray& bytes);
// The whole file, empty when it cannot be read.
QByteArray ReadFileRaw(const QString& name);

struct TTextFile {
  int Kind = 0;
  QString Text;
};
// Kind 0 and empty text when the file is missing or unreadable.
TTextFile ReadTextFile(const QString& name);
// What ReadTextFile gives for a file of these bytes.
TTextFile DecodeTextFile(QByteArray bytes);
// The bytes of the text in the kind's encoding (with its mark); no bytes for a kind
// outside 0..4.
QByteArray EncodeTextFile(const QString& text, int kind);
// Replaces the file with the text in the kind's encoding (a kind outside 0..4 writes
// an empty file), through ReplaceFileBytes: a failed write leaves the old file whole,
// returns false and gives the reason in `why`.
bool WriteTextFile(const QString& name, const QString& text, int kind, QString* why = nullptr);
// Appends the bytes at the end of the file, creating it when missing. On failure the
// file keeps its old length (nothing half-written stays), the result is false and
// `why` says why. Regular files only.
bool AppendFileBytes(const QString& name, const QByteArray& bytes, QString* why = nullptr);
// AppendFileBytes with the result dropped (the history file grows this way).
void AppendFileText(const QString& name, const QByteArray& text);
// Last modification time of the file as a local date-time on the program's clock
// (IClock::AtRealTime: the fast clock of --clock-rate maps it), 0 when it is missing.
double FileStampOf(const QString& name);
