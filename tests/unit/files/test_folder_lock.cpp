#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/folder_lock.h"
#include "support/file_bytes.h"
#include "support/qt_printers.h"
#include "support/temp_dir.h"

namespace {

using TState = TFolderLock::TState;

// flock locks belong to an open file, so two locks of one process exclude each other
// as two programs would.
TEST(FolderLock, KeepsASecondOutUntilTheFirstGoes) {
  TInTempDir dir;
  auto first = std::make_unique<TFolderLock>(QStringLiteral("tarnhof.lock"));
  ASSERT_EQ(first->State(), TState::Held) << first->Error();
  EXPECT_EQ(FileBytes(QStringLiteral("tarnhof.lock")), QByteArray::number(qint64(getpid())) + '\n');

  // The holder is named by the kernel, not by what the file says.
  ASSERT_TRUE(WriteBytes(QStringLiteral("tarnhof.lock"), "424242\n"));
  {
    const TFolderLock second(QStringLiteral("tarnhof.lock"));
    EXPECT_EQ(second.State(), TState::Busy);
    EXPECT_EQ(second.HolderPid(), qint64(getpid()));
  }
  // A refused one leaves the holder's file alone.
  EXPECT_EQ(FileBytes(QStringLiteral("tarnhof.lock")), QByteArray("424242\n"));

  first.reset();
  const TFolderLock third(QStringLiteral("tarnhof.lock"));
  EXPECT_EQ(third.State(), TState::Held) << third.Error();
  EXPECT_EQ(FileBytes(QStringLiteral("tarnhof.lock")), QByteArray::number(qint64(getpid())) + '\n');
}

// Held for the whole run, the lock keeps no descriptor open for writing: one would
// keep the folder's file system from being remounted read-only.
TEST(FolderLock, HoldsNoDescriptorOpenForWriting) {
  TInTempDir dir;
  const TFolderLock lock(QStringLiteral("tarnhof.lock"));
  ASSERT_EQ(lock.State(), TState::Held) << lock.Error();
  const QString target = QFileInfo(QStringLiteral("tarnhof.lock")).canonicalFilePath();
  int open = 0;
  for (const QString& fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    if (QFileInfo(QStringLiteral("/proc/self/fd/") + fd).symLinkTarget() != target) continue;
    ++open;
    const QByteArray info = FileBytes(QStringLiteral("/proc/self/fdinfo/") + fd);
    const int at = info.indexOf("flags:");
    ASSERT_GE(at, 0) << info.toStdString();
    const int accessMode = int(info.mid(at + 6, info.indexOf('\n', at) - at - 6).trimmed().toInt(nullptr, 8)) & O_ACCMODE;
    EXPECT_EQ(accessMode, O_RDONLY) << info.toStdString();
  }
  EXPECT_EQ(open, 1);
}

// What someone put under the lock file's name is neither followed nor waited on.
TEST(FolderLock, RefusesALinkAndAFifoUnderItsName) {
  TInTempDir dir;
  ASSERT_EQ(symlink("elsewhere.txt", "link.lock"), 0);
  const TFolderLock linked(QStringLiteral("link.lock"));
  EXPECT_EQ(linked.State(), TState::Unavailable);
  EXPECT_TRUE(linked.Error().startsWith(QStringLiteral("cannot open link.lock: "))) << linked.Error();
  EXPECT_FALSE(QFile::exists(QStringLiteral("elsewhere.txt")));

  ASSERT_EQ(mkfifo("fifo.lock", 0600), 0);
  const TFolderLock fifo(QStringLiteral("fifo.lock"));
  EXPECT_EQ(fifo.State(), TState::Unavailable);
  EXPECT_EQ(fifo.Error(), QStringLiteral("cannot use fifo.lock: not a regular file"));

  const TFolderLock missingFolder(QStringLiteral("no/such/folder/tarnhof.lock"));
  EXPECT_EQ(missingFolder.State(), TState::Unavailable);
  EXPECT_TRUE(missingFolder.Error().endsWith(QStringLiteral("No such file or directory"))) << missingFolder.Error();
}

}  // namespace
