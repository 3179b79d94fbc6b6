// Whole text files: encoding detection on read, the five encodings on write, the
// replacement of a file through a temporary one, and appending.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "core/support/codepage.h"
#include "core/support/text_files.h"
#include "platform/files/posix_file_entries.h"
#include "support/file_bytes.h"
#include "support/qt_printers.h"
#include "support/temp_dir.h"

namespace {

const QString kPrivet = QString::fromUtf8("привет");  // in code page 1251

void Put(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray Get(const QString& name) { return FileBytes(name, "<missing>"); }

TEST(SupportTextFiles, ReadTextFileDetectsTheEncoding) {
  TInTempDir dir;
  const QByteArray cp = ToCp1251(kPrivet);
  const QByteArray utf8 = kPrivet.toUtf8();
  struct TCase {
    const char* Why;
    QByteArray Bytes;
    int Kind;
    QString Text;
  };
  const std::vector<TCase> cases = {
      {"UTF-8 mark", "\xEF\xBB\xBF" + utf8, 1, kPrivet},
      {"UTF-8 mark alone", "\xEF\xBB\xBF", 1, ""},
      {"a second UTF-8 mark is text outside the code page", "\xEF\xBB\xBF\xEF\xBB\xBF" "x", 1, "?x"},
      {"short mark, then a whole one", "\xEF\xBB\xEF\xBB\xBF" "x", 2, "?x"},
      {"short UTF-8 mark", "\xEF\xBB" "A", 2, "A"},
      {"UTF-16 low first", QByteArray("\xFF\xFE" "A\0B\0", 6), 3, "AB"},
      {"UTF-16 low first, odd byte lost", QByteArray("\xFF\xFE" "A\0B\0C", 7), 3, "AB"},
      {"UTF-16 high first", QByteArray("\xFE\xFF\x04\x3F\0x", 6), 4, QString::fromUtf8("пx")},
      {"no mark: code page 1251", cp, 0, kPrivet},
      {"empty file", "", 0, ""},
      {"XML declaring UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>" + utf8 + "</a>", 1,
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>" + kPrivet + "</a>"},
      {"XML declaring 1251, utf-8 mentioned later: falls back to the code page",
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>" + cp + " utf-8</a>", 1,
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>" + kPrivet + " utf-8</a>"},
      {"HTML with charset utf-8", "<html><meta charset=\"utf-8\">" + utf8, 1,
       "<html><meta charset=\"utf-8\">" + kPrivet},
      {"HTML whose charset comes after its first utf-8",
       "<html><!-- utf-8 --><meta charset=\"utf-8\">" + cp, 0,
       "<html><!-- utf-8 --><meta charset=\"utf-8\">" + kPrivet},
      {"utf-8 before the XML declaration", "utf-8 <?xml encoding " + cp, 0, "utf-8 <?xml encoding " + kPrivet},
      {"invalid UTF-8 after the mark: code page", "\xEF\xBB\xBF" + cp, 1, kPrivet},
      {"UTF-8 outside the code page becomes ?", "\xEF\xBB\xBF" + QString::fromUtf8("a中b").toUtf8(), 1, "a?b"},
  };
  for (const TCase& c : cases) {
    Put("t.txt", c.Bytes);
    const TTextFile got = ReadTextFile("t.txt");
    EXPECT_EQ(got.Kind, c.Kind) << c.Why;
    EXPECT_EQ(got.Text, c.Text) << c.Why;
  }
  const TTextFile missing = ReadTextFile("missing.txt");
  EXPECT_EQ(missing.Kind, 0);
  EXPECT_EQ(missing.Text, "");
  EXPECT_EQ(ReadTextFile(dir.Path("")).Text, "");  // a folder
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  EXPECT_EQ(ReadTextFile("pipe").Text, "");  // a pipe nobody writes: no read that blocks
  QByteArray bytes = "x";
  EXPECT_FALSE(ReadFileBytes("missing.txt", bytes));
  EXPECT_TRUE(bytes.isEmpty());
}

TEST(SupportTextFiles, WriteThenReadGivesKindAndText) {
  TInTempDir dir;
  const QString text = kPrivet + "\r\n\"T5\"=<21.6> \t" + QChar(0x2116) + "end";
  for (int kind = 0; kind <= 4; ++kind) {
    ASSERT_TRUE(WriteTextFile("w.txt", text, kind)) << kind;
    const TTextFile got = ReadTextFile("w.txt");
    EXPECT_EQ(got.Kind, kind);
    EXPECT_EQ(got.Text, text) << kind;
  }
  // The marks written.
  struct TCase {
    int Kind;
    QByteArray Bytes;
  };
  const std::vector<TCase> cases = {
      {0, "A\xEF"}, {1, "\xEF\xBB\xBF" "A\xD0\xBF"}, {2, "\xEF\xBB" "A\xD0\xBF"},
      {3, QByteArray("\xFF\xFE" "A\0\x3F\x04", 6)}, {4, QByteArray("\xFE\xFF\0A\x04\x3F", 6)},
      {7, ""}, {-1, ""},
  };
  for (const TCase& c : cases) {
    ASSERT_TRUE(WriteTextFile("m.txt", QString::fromUtf8("Aп"), c.Kind));
    EXPECT_EQ(Get("m.txt"), c.Bytes) << c.Kind;
  }
  // Outside the code page: '?' in the one-byte and UTF-8 forms, kept in UTF-16.
  const QString wide = QString::fromUtf8("a中🙂b");
  ASSERT_TRUE(WriteTextFile("u.txt", wide, 0));
  EXPECT_EQ(Get("u.txt"), "a??b");
  ASSERT_TRUE(WriteTextFile("u.txt", wide, 1));
  EXPECT_EQ(ReadTextFile("u.txt").Text, "a??b");
  ASSERT_TRUE(WriteTextFile("u.txt", wide, 3));
  EXPECT_EQ(ReadTextFile("u.txt").Text, wide);
  // A shorter text replaces a longer one completely.
  ASSERT_TRUE(WriteTextFile("u.txt", QString(5000, u'x'), 0));
  ASSERT_TRUE(WriteTextFile("u.txt", "y", 0));
  EXPECT_EQ(Get("u.txt"), "y");
  // Nothing but the file is left in the folder.
  EXPECT_EQ(QDir(".").entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{"m.txt", "u.txt", "w.txt"}));
}

TEST(SupportTextFiles, ReplacedFileKeepsItsModeAndLinks) {
  TInTempDir dir;
  TPosixFileEntries entries;  // tells who made the link
  ScopedFileEntries installed(&entries);
  QFile old("page.html");
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  ASSERT_EQ(::chmod("page.html", 0640), 0);
  ASSERT_TRUE(QFile::link("page.html", "link.html"));
  ASSERT_TRUE(WriteTextFile("link.html", "new", 0));
  struct stat st {};
  ASSERT_EQ(::stat("page.html", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Get("page.html"), "new");  // written through the link, which stays a link
  EXPECT_TRUE(QFileInfo("link.html").isSymLink());
}

// A write that runs out of room (the file size limit stands for a full disk, and binds
// root as well) must leave the old file whole and say that it failed.
TEST(SupportTextFiles, FailedWriteKeepsTheOldFile) {
  TInTempDir dir;
  const QByteArray old = "<list t=\"2024-05-01_13:05\" T5=\"21.6\" />\r\n";
  Put("page.html", old);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = WriteTextFile("page.html", QString(100000, u'x'), 1);
  const bool appended = AppendFileBytes("page.html", QByteArray(100000, 'y'));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_FALSE(appended);
  EXPECT_EQ(Get("page.html"), old);  // neither replaced nor torn
  EXPECT_EQ(QDir(".").entryList(QDir::Files | QDir::Hidden), (QStringList{"page.html"}));  // no leftovers
}

TEST(SupportTextFiles, WriteThatCannotStartReportsFailure) {
  TInTempDir dir;
  ASSERT_TRUE(QDir(".").mkdir("folder"));
  EXPECT_FALSE(WriteTextFile("folder", "x", 0));             // a folder of that name
  EXPECT_TRUE(QFileInfo("folder").isDir());
  EXPECT_FALSE(WriteTextFile("no/such/folder.txt", "x", 0));  // no folder to hold it
  EXPECT_FALSE(WriteTextFile("", "x", 0));
  EXPECT_FALSE(AppendFileBytes("folder", "x"));
  AppendFileText("folder", "x");  // silently nothing
}

TEST(SupportTextFiles, AppendCreatesAndGrows) {
  TInTempDir dir;
  AppendFileText("h.log", "line1\r\n");
  EXPECT_EQ(Get("h.log"), "line1\r\n");
  AppendFileText("h.log", QByteArray("\0\xFF", 2));
  EXPECT_EQ(Get("h.log"), QByteArray("line1\r\n\0\xFF", 9));
  EXPECT_TRUE(AppendFileBytes("empty.log", ""));  // nothing to add still creates the file
  EXPECT_TRUE(QFileInfo::exists("empty.log"));
  EXPECT_EQ(ReadFileRaw("h.log"), Get("h.log"));
  EXPECT_EQ(ReadFileRaw("missing"), "");
}

TEST(SupportTextFiles, FileStampOfMissingIsZero) {
  TInTempDir dir;
  EXPECT_EQ(FileStampOf("missing"), 0);
  Put("f", "x");
  const double stamp = FileStampOf("f");
  EXPECT_GT(stamp, 40000);  // after 2009
}

}  // namespace
