#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "core/commands/program_wishes.h"

// The local command file, as the control cycle looks at it every ten seconds. A look
// costs a file status while nothing has changed; the bytes are read when the file's
// size or times have changed (or changed within the last two seconds before the last
// read), and decoded (as ReadTextFile would) and parsed only when they differ from
// those last taken. A command file is a few pairs; a larger file is not one (a wrong
// file, or a hostile one) and is neither read nor parsed.
class TCommandFile {
 public:
  static constexpr qint64 kMaxBytes = 64 * 1024;

  enum class TStatus {
    Missing,     // no such file: nothing asked
    TooLarge,    // more than kMaxBytes: nothing asked
    Unreadable,  // not a regular file, or its reading failed: nothing asked
    Read,        // the wishes are the file's
  };

  // `fileName` as the program names files (relative to the working folder).
  explicit TCommandFile(QString fileName);

  // Looks at the file again. True when what it holds has changed since the last look:
  // other bytes (even when they ask for the same), or another status. The first look
  // at a missing file is no change.
  bool Refresh();

  const QString& FileName() const { return fileName_; }
  TStatus Status() const { return status_; }
  // All None unless the status is Read.
  const TProgramWishes& Wishes() const { return wishes_; }
  // The bytes read; empty unless the status is Read.
  const QByteArray& Bytes() const { return bytes_; }

 private:
  struct TStamp {
    bool Exists = false;
    qint64 Size = -1;
    QDateTime Modified, StatusChanged;
    bool operator==(const TStamp&) const = default;
  };

  // A stamp younger than this at the read may not tell a later change.
  static constexpr qint64 kRecentMs = 2000;

  QString fileName_;
  bool looked_ = false;
  bool recent_ = false;
  TStamp stamp_;
  TStatus status_ = TStatus::Missing;
  QByteArray bytes_;
  TProgramWishes wishes_;
};
