#include "core/commands/command_file.h"

#include <QFile>
#include <QFileInfo>

#include "core/support/text_files.h"

TCommandFile::TCommandFile(QString fileName) : fileName_(std::move(fileName)) {
  wishes_.fill(TProgramWish::None);
}

bool TCommandFile::Refresh() {
  const QFileInfo info(fileName_);
  // The status-change time moves with every write and every rename onto the name,
  // also when the writer sets the modification time back (to the server's, say).
  const TStamp stamp{info.exists(), info.exists() ? info.size() : -1,
                     info.exists() ? info.lastModified() : QDateTime(),
                     info.exists() ? info.metadataChangeTime() : QDateTime()};
  if (looked_ && stamp == stamp_ && !recent_) return false;
  looked_ = true;
  stamp_ = stamp;
  recent_ = false;

  TStatus status = TStatus::Read;
  QByteArray bytes;
  if (fileName_.isEmpty() || !stamp.Exists) {
    status = TStatus::Missing;
  } else if (!info.isFile()) {
    // A pipe or a device of that name would block the main thread in the read.
    status = TStatus::Unreadable;
  } else if (stamp.Size > kMaxBytes) {
    status = TStatus::TooLarge;
  } else {
    QFile file(fileName_);
    if (!file.open(QIODevice::ReadOnly)) {
      status = TStatus::Unreadable;
    } else {
      // The file may have grown since its status was taken: one byte more than the
      // limit tells.
      bytes = file.read(kMaxBytes + 1);
      if (file.error() != QFileDevice::NoError) status = TStatus::Unreadable;
      else if (bytes.size() > kMaxBytes) status = TStatus::TooLarge;
      // File times have a coarse grain: a file changed again soon after this read
      // could keep the stamp it has now. Until a read comes well after the stamp, the
      // bytes are read and compared at every look. The file times are the system's,
      // so they are compared with the system's time, not the program's clock.
      const qint64 age = stamp.StatusChanged.msecsTo(QDateTime::currentDateTime());
      recent_ = age < kRecentMs;
    }
    if (status != TStatus::Read) bytes.clear();
  }
  if (status == status_ && bytes == bytes_) return false;
  status_ = status;
  bytes_ = bytes;
  if (status == TStatus::Read) {
    wishes_ = ParseProgramWishes(DecodeTextFile(bytes_).Text);
  } else {
    wishes_.fill(TProgramWish::None);
  }
  return true;
}
