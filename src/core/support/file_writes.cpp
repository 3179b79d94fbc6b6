#include "core/support/file_writes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "core/support/write_target.h"

namespace {

TFileWriter& Writer() {
  static TFileWriter writer;
  return writer;
}

QString Reason(const QFileDevice& file) {
  const QString text = file.errorString();
  return text.isEmpty() || text == QLatin1String("Unknown error") ? QStringLiteral("write failed") : text;
}

qint64 WriteSome(QFileDevice& file, const char* data, qint64 size, QString& error) {
  const qint64 n = file.write(data, size);
  if (n <= 0) error = Reason(file);
  return n;
}

// All of `bytes`, in as many writes as the file takes; false at the first failure,
// with the reason in `error`.
bool WriteAll(QFileDevice& file, const QByteArray& bytes, QString& error) {
  const char* data = bytes.constData();
  qint64 left = bytes.size();
  while (left > 0) {
    const qint64 n = Writer() ? Writer()(file, data, left, error) : WriteSome(file, data, left, error);
    if (n <= 0) {
      if (error.isEmpty()) error = QStringLiteral("write failed");
      return false;
    }
    data += n;
    left -= n;
  }
  return true;
}

void Say(QString* why, const QString& text) {
  if (why) *why = text;
}

// Whether `name` may be written as a file: missing, or a regular file (or a link to one).
bool WritableKind(const QString& name, QString* why) {
  const QFileInfo info(name);
  if (!info.exists() || info.isFile()) return true;
  Say(why, info.isDir() ? QStringLiteral("is a folder") : QStringLiteral("not a regular file"));
  return false;
}

}  // namespace

TFileWriterScope::TFileWriterScope(TFileWriter writer) : previous_(std::move(Writer())) {
  Writer() = std::move(writer);
}

TFileWriterScope::~TFileWriterScope() { Writer() = std::move(previous_); }

bool ReplaceFileBytes(const QString& name, const QByteArray& bytes, QString* why) {
  if (name.isEmpty()) {
    Say(why, QStringLiteral("no file name"));
    return false;
  }
  const TWriteTarget target = ResolveWriteTarget(name, false);
  if (target.Path.isEmpty()) {
    Say(why, target.Refusal);
    return false;
  }
  if (!WritableKind(target.Path, why)) return false;
  // The end of the chain, checked: the replacement goes beside it and is renamed over
  // it.
  QSaveFile file(target.Path);
  // Unbuffered: a full disk shows at the write that meets it, not in a buffer that the
  // commit would flush (and whose failure it would not see) before renaming.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    Say(why, Reason(file));
    return false;
  }
  // The open follows a link it finds: one put there since the check (a folder others
  // may write allows it) is caught here. One put there after the open is harmless, as
  // the rename replaces the link itself.
  if (FileEntries().Entry(target.Path, false).IsLink) {
    Say(why, target.Path + QStringLiteral(" became a link while it was written: not followed"));
    file.cancelWriting();
    file.commit();
    return false;
  }
  QString error;
  if (!WriteAll(file, bytes, error)) {
    Say(why, error);
    file.cancelWriting();
    file.commit();  // removes the new file; the old one stays
    return false;
  }
  // The commit flushes the new file to the disk before it renames it over the old one.
  if (!file.commit()) {
    Say(why, Reason(file));
    return false;
  }
  return true;
}

bool AppendFileChecked(const QString& name, const QByteArray& bytes, bool ownLine, QString* why) {
  if (name.isEmpty()) {
    Say(why, QStringLiteral("no file name"));
    return false;
  }
  const TWriteTarget target = ResolveWriteTarget(name, true);
  if (target.Path.isEmpty()) {
    Say(why, target.Refusal);
    return false;
  }
  if (!WritableKind(target.Path, why)) return false;
  QFile file;
  QString openError;
  if (!FileEntries().OpenAppend(file, target.Path, &openError)) {
    Say(why, openError);
    return false;
  }
  const qint64 oldSize = file.size();
  QByteArray out;
  if (ownLine && oldSize > 0) {
    char last = '\n';
    if (!file.seek(oldSize - 1) || file.read(&last, 1) != 1) {
      Say(why, Reason(file));
      return false;
    }
    if (last != '\n' && last != '\r') out = QByteArrayLiteral("\r\n");
  }
  if (bytes.isEmpty() && out.isEmpty()) return true;
  out += bytes;
  // Appending mode: the bytes go to the end whatever the position after the look.
  QString error;
  if (!WriteAll(file, out, error)) {
    Say(why, error);
    // A torn line would spoil the file for its reader: cut back what went in.
    file.resize(oldSize);
    return false;
  }
  return true;
}

int RemoveStaleReplacements(const QString& name) {
  if (name.isEmpty()) return 0;
  const QFileInfo target(name);
  const QDir dir = target.absoluteDir();
  const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(target.fileName()) +
                                   QStringLiteral("\\.[A-Za-z0-9]{6}$"));
  int removed = 0;
  const QStringList candidates =
      dir.entryList(QStringList{target.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden);
  for (const QString& entry : candidates) {
    const QFileInfo info(dir.filePath(entry));
    if (!pattern.match(entry).hasMatch() || info.isSymLink() || !info.isFile()) continue;
    if (QFile::remove(info.filePath())) ++removed;
  }
  return removed;
}
