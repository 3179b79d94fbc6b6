// The command file as the control cycle looks at it: read again only when it has
// changed, decoded as every text file is, and nothing asked by a file larger than a
// command file can be.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <sys/stat.h>

#include "core/commands/command_file.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {

using TStatus = TCommandFile::TStatus;

TProgramWish Wish(const TCommandFile& f, int number) { return f.Wishes()[size_t(number - 1)]; }

bool SetModified(const QString& name, const QDateTime& when) {
  QFile f(name);
  return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

TEST(CommandFile, ChangesAreSeenOnceAndOnlyWhenTheBytesChange) {
  TInTempDir dir;
  TCommandFile file(QStringLiteral("tmp.txt"));
  EXPECT_FALSE(file.Refresh());  // missing from the start: no change
  EXPECT_EQ(file.Status(), TStatus::Missing);
  EXPECT_EQ(Wish(file, 3), TProgramWish::None);

  ASSERT_TRUE(WriteBytes("tmp.txt", "P3=\"1\""));
  EXPECT_TRUE(file.Refresh());
  EXPECT_EQ(file.Status(), TStatus::Read);
  EXPECT_EQ(Wish(file, 3), TProgramWish::On);
  EXPECT_FALSE(file.Refresh());
  EXPECT_FALSE(file.Refresh());

  // The same bytes written again, and a new modification time: the same file.
  ASSERT_TRUE(WriteBytes("tmp.txt", "P3=\"1\""));
  ASSERT_TRUE(SetModified("tmp.txt", QDateTime::currentDateTime().addSecs(-7200)));
  EXPECT_FALSE(file.Refresh());

  // Other bytes of the same size right after the last write, and other bytes asking
  // for the same: each is a change.
  ASSERT_TRUE(WriteBytes("tmp.txt", "P3=\"0\""));
  EXPECT_TRUE(file.Refresh());
  EXPECT_EQ(Wish(file, 3), TProgramWish::Off);
  ASSERT_TRUE(WriteBytes("tmp.txt", "P3=\"0\" "));
  EXPECT_TRUE(file.Refresh());
  EXPECT_EQ(Wish(file, 3), TProgramWish::Off);
  // Replaced by rename, as a download does, with the old modification time kept.
  const QDateTime stamp = QFileInfo(QStringLiteral("tmp.txt")).lastModified();
  ASSERT_TRUE(WriteBytes("new.txt", "P4=\"1\" "));
  ASSERT_TRUE(SetModified("new.txt", stamp));
  ASSERT_TRUE(QFile::remove("tmp.txt") && QFile::rename("new.txt", "tmp.txt"));
  EXPECT_TRUE(file.Refresh());
  EXPECT_EQ(Wish(file, 3), TProgramWish::None);
  EXPECT_EQ(Wish(file, 4), TProgramWish::On);

  ASSERT_TRUE(QFile::remove("tmp.txt"));
  EXPECT_TRUE(file.Refresh());
  EXPECT_EQ(file.Status(), TStatus::Missing);
  EXPECT_EQ(Wish(file, 4), TProgramWish::None);
  EXPECT_FALSE(file.Refresh());
}

TEST(CommandFile, SixtyFourKilobytesAtMost) {
  TInTempDir dir;
  TCommandFile file(QStringLiteral("tmp.txt"));
  const QByteArray command = "P2=\"1\"";
  const struct {
    qint64 size;
    TStatus status;
  } cases[] = {{TCommandFile::kMaxBytes, TStatus::Read},
               {TCommandFile::kMaxBytes + 1, TStatus::TooLarge},
               {3 << 20, TStatus::TooLarge},
               {command.size(), TStatus::Read}};
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteBytes("tmp.txt", command + QByteArray(int(c.size - command.size()), ' ')));
    file.Refresh();
    EXPECT_EQ(file.Status(), c.status) << c.size;
    EXPECT_EQ(Wish(file, 2), c.status == TStatus::Read ? TProgramWish::On : TProgramWish::None) << c.size;
  }
}

TEST(CommandFile, DecodedAsATextFile) {
  TInTempDir dir;
  const struct {
    const char* why;
    QByteArray bytes;
    TProgramWish p3;
  } cases[] = {
      {"code page 1251", "\xcf\xf0\xee\xe3\xf0\xe0\xec\xec\xe0 P3=\"1\"", TProgramWish::On},
      {"UTF-8 with its mark", "\xEF\xBB\xBFP3=\"0\"", TProgramWish::Off},
      {"UTF-16 low byte first", QByteArray("\xFF\xFEP\0003\000=\000\"\0001\000\"\000", 14), TProgramWish::On},
      {"UTF-16 high byte first", QByteArray("\xFE\xFF\000P\0003\000=\000\"\0000\000\"", 14), TProgramWish::Off},
  };
  for (const auto& c : cases) {
    TCommandFile file(QStringLiteral("tmp.txt"));
    ASSERT_TRUE(WriteBytes("tmp.txt", c.bytes));
    EXPECT_TRUE(file.Refresh()) << c.why;
    EXPECT_EQ(Wish(file, 3), c.p3) << c.why;
  }
}

// A folder or a pipe of the command file's name is not read: a pipe would block the
// control cycle until someone writes into it.
TEST(CommandFile, AFolderOrAPipeIsNotRead) {
  TInTempDir dir;
  TCommandFile file(QStringLiteral("tmp.txt"));
  ASSERT_TRUE(QDir().mkdir("tmp.txt"));
  EXPECT_TRUE(file.Refresh());
  EXPECT_EQ(file.Status(), TStatus::Unreadable);
  ASSERT_TRUE(QDir().rmdir("tmp.txt"));
  ASSERT_EQ(mkfifo("tmp.txt", 0600), 0);
  file.Refresh();
  EXPECT_EQ(file.Status(), TStatus::Unreadable);
  EXPECT_EQ(Wish(file, 1), TProgramWish::None);
}

}  // namespace
