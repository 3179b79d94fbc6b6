#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <functional>

// Writes that replace or extend a file, each checked to the last byte. Every write of
// the program's files passes through the one writer below, so tests can make it fail
// or write short as a full disk does.

// Hands bytes to an open file; returns how many were taken, or -1 on failure with the
// system's reason in `error`. Null: the file's own write.
using TFileWriter =
    std::function<qint64(QFileDevice& file, const char* data, qint64 size, QString& error)>;
// Installs `writer` for every replacing write and append until the returned guard
// goes; tests only.
class TFileWriterScope {
 public:
  explicit TFileWriterScope(TFileWriter writer);
  ~TFileWriterScope();
  TFileWriterScope(const TFileWriterScope&) = delete;
  TFileWriterScope& operator=(const TFileWriterScope&) = delete;

 private:
  TFileWriter previous_;
};

// Replaces the file with `bytes`: they go unbuffered into a new file beside it
// (`name` + "." + six letters or digits), whose every byte is checked, and which is
// flushed to the disk and renamed over the old one only then. Any failure (a full
// disk, a folder that cannot be written) leaves the old file whole, removes the new
// one, returns false and puts the system's reason into `why` ("No space left on
// device"). A name that is a folder, a pipe or a device is refused. A link is followed
// only when ResolveWriteTarget allows it (write_target.h): the new file then replaces
// the link's target and the link stays; a link that may not be followed is refused
// with the reason and what to do.
bool ReplaceFileBytes(const QString& name, const QByteArray& bytes, QString* why = nullptr);

// Appends `bytes` in one write at the end of the file, creating it when missing. When
// `ownLine` is set and the file does not end with a line break (a line cut short, or
// a hand edit), CR LF goes first, so the new line is not glued onto the last one. On
// failure the file keeps its old length and the reason goes into `why`. Only regular
// files are written: a pipe would block and a device would swallow the bytes. Links as
// for ReplaceFileBytes; a hard link in a folder others may change is refused too.
bool AppendFileChecked(const QString& name, const QByteArray& bytes, bool ownLine, QString* why = nullptr);

// Removes what a replacing write of `name` leaves behind when the program is killed
// between the new file's link and its rename: regular files `name`.XXXXXX beside it
// (six letters or digits). Returns how many were removed.
int RemoveStaleReplacements(const QString& name);
