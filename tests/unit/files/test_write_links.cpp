// Writes through links, on real files: a link that another user planted, or one in a
// folder that others may change, is not followed by a replacing write, an append or a
// download; the file it points to (root's, mode 0600) stays as it was and the refusal
// says why and what to do. A link that the program's user made in a folder of their
// own keeps working: the write lands on its target, which keeps its mode, and the link
// stays. Runs as root, which can give links and folders away (lchown).
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <unistd.h>

#include "core/ftp/ftp_task.h"
#include "core/support/file_writes.h"
#include "core/support/write_target.h"
#include "platform/files/posix_file_entries.h"
#include "platform/ftp/curl_transfer.h"
#include "support/file_bytes.h"
#include "support/planted_links.h"
#include "support/qt_printers.h"
#include "support/temp_dir.h"

namespace {

const QByteArray kSecret = "root's own file\n";

class FilesWriteLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links to another user";
    ASSERT_TRUE(MakeFolder(QStringLiteral("vault"), 0700));
    ASSERT_TRUE(MakeFile(Secret(), kSecret, 0600));
  }
  static QString Secret() { return QDir::current().absoluteFilePath(QStringLiteral("vault/secret")); }
  // The secret file is as it was, and nothing else was put beside it.
  static void ExpectSecretUntouched() {
    EXPECT_EQ(FileBytes(Secret()), kSecret);
    EXPECT_EQ(ModeOf(Secret()), 0600u);
    EXPECT_EQ(QDir(QStringLiteral("vault")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("secret")});
  }

  TInTempDir dir_;
  TPosixFileEntries entries_;
  ScopedFileEntries installed_{&entries_};
};

struct TLinkCase {
  const char* what;
  mode_t folderMode;
  uid_t folderOwner;
  uid_t linkOwner;
  const char* refusal;  // nullptr: the link is followed
};

TEST_F(FilesWriteLinks, ALinkIsFollowedOnlyWhenItsOwnerAndItsFolderAreTrusted) {
  const TLinkCase cases[] = {
      {"another user's link in an open folder", 0777, 0, kOtherUser, "is a link made by user 4242"},
      {"another user's link in a sticky folder", 01777, 0, kOtherUser, "is a link made by user 4242"},
      {"another user's link in a kept folder", 0755, 0, kOtherUser, "is a link made by user 4242"},
      {"root's link in an open folder", 0777, 0, 0, "a folder others may change"},
      {"root's link in a sticky folder", 01777, 0, 0, "a folder others may change"},
      {"root's link in a folder its group may write", 0775, 0, 0, "a folder others may change"},
      {"root's link in another user's folder", 0755, kOtherUser, 0, "a folder others may change"},
      {"root's link in a kept folder", 0755, 0, 0, nullptr},
  };
  int n = 0;
  for (const TLinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(MakeFile(Secret(), kSecret, 0600));
    const QString folder = QStringLiteral("f%1").arg(++n);
    const QString link = folder + QStringLiteral("/tarnhof.prom");
    ASSERT_TRUE(MakeFolder(folder, c.folderMode, c.folderOwner));
    ASSERT_TRUE(PlantLink(Secret(), link, c.linkOwner));
    QString replaceWhy, appendWhy;
    const bool replaced = ReplaceFileBytes(link, "metrics\n", &replaceWhy);
    const bool appended = AppendFileChecked(link, "line\r\n", true, &appendWhy);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    if (c.refusal) {
      EXPECT_FALSE(replaced);
      EXPECT_FALSE(appended);
      for (const QString& why : {replaceWhy, appendWhy}) {
        EXPECT_TRUE(why.startsWith(link + QStringLiteral(" is a link"))) << why;
        EXPECT_TRUE(why.contains(QLatin1String(c.refusal))) << why;
        EXPECT_TRUE(why.contains(QLatin1String("not followed; "))) << why;
        EXPECT_TRUE(why.contains(QLatin1String("name the file it points to instead"))) << why;
      }
      ExpectSecretUntouched();
    } else {
      EXPECT_TRUE(replaced) << replaceWhy;
      EXPECT_TRUE(appended) << appendWhy;
      EXPECT_EQ(FileBytes(Secret()), "metrics\nline\r\n");
      EXPECT_EQ(ModeOf(Secret()), 0600u);  // the target keeps its mode
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("tarnhof.prom")});
  }
}

// Every hop of a chain is held to the same rule; a planted link that points nowhere
// yet does not get its file made; a hard link is extended only in a kept folder.
TEST_F(FilesWriteLinks, ChainsDanglingLinksAndHardLinks) {
  ASSERT_TRUE(MakeFolder(QStringLiteral("kept"), 0755));
  ASSERT_TRUE(MakeFolder(QStringLiteral("open"), 01777));
  const QString abs = QDir::currentPath() + QLatin1Char('/');
  ASSERT_TRUE(PlantLink(Secret(), QStringLiteral("open/planted"), kOtherUser));
  ASSERT_TRUE(PlantLink(abs + QStringLiteral("open/planted"), QStringLiteral("kept/via-planted"), 0));
  ASSERT_TRUE(PlantLink(QStringLiteral("../vault/secret"), QStringLiteral("kept/direct"), 0));
  ASSERT_TRUE(PlantLink(QStringLiteral("direct"), QStringLiteral("kept/via-direct"), 0));
  ASSERT_TRUE(PlantLink(abs + QStringLiteral("vault/new"), QStringLiteral("open/dangling"), kOtherUser));
  ASSERT_EQ(::link(QFile::encodeName(Secret()).constData(), "open/hard"), 0);

  QString why;
  EXPECT_FALSE(ReplaceFileBytes(QStringLiteral("kept/via-planted"), "x", &why));
  EXPECT_TRUE(why.startsWith(abs + QStringLiteral("open/planted is a link made by user 4242"))) << why;
  EXPECT_FALSE(ReplaceFileBytes(QStringLiteral("open/dangling"), "x", &why));
  EXPECT_FALSE(AppendFileChecked(QStringLiteral("open/dangling"), "x", false, &why));
  EXPECT_FALSE(AppendFileChecked(QStringLiteral("open/hard"), "x", false, &why));
  EXPECT_TRUE(why.contains(QLatin1String("has 2 hard links and lies in"))) << why;
  ExpectSecretUntouched();
  // A replacement of the hard link's name renames a new file over the name: the other
  // name's file is not written.
  EXPECT_TRUE(ReplaceFileBytes(QStringLiteral("open/hard"), "own\n", &why)) << why;
  EXPECT_EQ(FileBytes(QStringLiteral("open/hard")), "own\n");
  ExpectSecretUntouched();

  // Two trusted hops, the second one relative to its folder.
  EXPECT_TRUE(ReplaceFileBytes(QStringLiteral("kept/via-direct"), "page\n", &why)) << why;
  EXPECT_EQ(FileBytes(Secret()), "page\n");
  EXPECT_TRUE(QFileInfo(QStringLiteral("kept/via-direct")).isSymLink());
  EXPECT_TRUE(QFileInfo(QStringLiteral("kept/direct")).isSymLink());
}

// A command file that the server sends is written as every other file: not through a
// planted link, and through the owner's link onto its target.
TEST_F(FilesWriteLinks, ADownloadTakesTheSameCheck) {
  ASSERT_TRUE(MakeFolder(QStringLiteral("open"), 0777));
  ASSERT_TRUE(MakeFolder(QStringLiteral("kept"), 0700));
  ASSERT_TRUE(PlantLink(Secret(), QStringLiteral("open/tarnhof.txt"), kOtherUser));
  ASSERT_TRUE(PlantLink(Secret(), QStringLiteral("kept/tarnhof.txt"), 0));
  {
    TCurlTransfer transfer;
    TCurlDownload download(QStringLiteral("open/tarnhof.txt"), QString(), transfer);
    EXPECT_TRUE(download.OpenFailure().contains(QLatin1String("is a link made by user 4242"))) << download.OpenFailure();
  }
  ExpectSecretUntouched();
  {
    TCurlTransfer transfer;
    TCurlDownload download(QStringLiteral("kept/tarnhof.txt"), QString(), transfer);
    ASSERT_TRUE(download.OpenFailure().isEmpty()) << download.OpenFailure();
    char bytes[] = "P5=\"1\"\r\n";
    ASSERT_EQ(CurlTransferWrite(bytes, 1, sizeof bytes - 1, &transfer), sizeof bytes - 1);
    EXPECT_EQ(download.Finish(CURLE_OK, QString()), FtpResult::Ok);
  }
  EXPECT_EQ(FileBytes(Secret()), "P5=\"1\"\r\n");
  EXPECT_TRUE(QFileInfo(QStringLiteral("kept/tarnhof.txt")).isSymLink());
}

// Without the system's entries installed nothing can be told of a link's owner, so no
// link is followed at all.
TEST(FilesWriteLinksUninstalled, NoLinkIsFollowedWhenItsOwnerCannotBeTold) {
  TInTempDir dir;
  ASSERT_TRUE(MakeFile(QStringLiteral("target"), "old", 0600));
  ASSERT_TRUE(QFile::link(QStringLiteral("target"), QStringLiteral("link")));
  QString why;
  EXPECT_FALSE(ReplaceFileBytes(QStringLiteral("link"), "new", &why));
  EXPECT_TRUE(why.contains(QLatin1String("who made it cannot be told here"))) << why;
  EXPECT_EQ(FileBytes(QStringLiteral("target")), "old");
}

}  // namespace
