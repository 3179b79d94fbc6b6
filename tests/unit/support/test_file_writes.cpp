// Replacing writes and appends, checked to the last byte: a write that fails part-way
// (injected, and on a real full file system) leaves the old file whole and says why;
// appends start on a line of their own; pipes and devices are refused; the leftovers
// of a killed replacing write are removed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "core/history/data_lines.h"
#include "core/history/history_file.h"
#include "core/support/file_writes.h"
#include "core/support/text_files.h"
#include "support/qt_printers.h"
#include "support/temp_dir.h"

namespace {

void Put(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray Get(const QString& name) {
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll();
}

QStringList Entries() { return QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name); }

// A writer that takes `accept` bytes in all, then fails as a full disk does.
TFileWriter FailAfter(qint64 accept) {
  auto left = std::make_shared<qint64>(accept);
  return [left](QFileDevice& file, const char* data, qint64 size, QString& error) -> qint64 {
    if (*left <= 0) {
      error = QStringLiteral("No space left on device");
      return -1;
    }
    const qint64 n = file.write(data, std::min(size, *left));
    *left -= n;
    return n;
  };
}

TEST(SupportFileWrites, AFailedWriteLeavesTheOldFileWholeAndSaysWhy) {
  TInTempDir dir;
  const QByteArray old = "<html>old page</html>";
  const QByteArray fresh(5000, 'n');
  for (const qint64 accept : {qint64(0), qint64(1), qint64(4096), qint64(4999)}) {
    SCOPED_TRACE(accept);
    Put("tmp.html", old);
    TFileWriterScope full(FailAfter(accept));
    QString why;
    EXPECT_FALSE(ReplaceFileBytes("tmp.html", fresh, &why));
    EXPECT_EQ(why, QString("No space left on device"));
    EXPECT_EQ(Get("tmp.html"), old);
    EXPECT_EQ(Entries().filter("tmp.html"), QStringList{"tmp.html"});  // no temporary file stays

    why.clear();
    EXPECT_FALSE(WriteTextFile("tmp.html", "text", 1, &why));
    EXPECT_EQ(why, QString("No space left on device"));
    EXPECT_EQ(Get("tmp.html"), old);

    // An append cut short is cut back: the file keeps its old length.
    Put("h.log", "line\r\n");
    why.clear();
    EXPECT_FALSE(AppendFileChecked("h.log", fresh, true, &why));
    EXPECT_EQ(why, QString("No space left on device"));
    EXPECT_EQ(Get("h.log"), QByteArray("line\r\n"));
  }
  // With room again the same write goes through.
  EXPECT_TRUE(ReplaceFileBytes("tmp.html", fresh));
  EXPECT_EQ(Get("tmp.html"), fresh);
}

TEST(SupportFileWrites, WritesOnARealFullFileSystem) {
  QTemporaryDir mount;
  ASSERT_TRUE(mount.isValid());
  const int rc = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tarnhof-test", mount.path()});
  if (rc != 0) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root); the injected failures cover it";
  struct TUnmount {
    QString path;
    ~TUnmount() { QProcess::execute("umount", {path}); }
  } unmount{mount.path()};
  const QString page = mount.filePath("tmp.html");
  const QString log = mount.filePath("tarnhof.log");
  const QByteArray old(20000, 'o');
  Put(page, old);
  Put(log, "<list t=\"2026-01-01_10:00\" T1=\"20.0\" />\r\n");
  const qint64 logSize = QFileInfo(log).size();
  // Fill what is left.
  {
    QFile filler(mount.filePath("filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(1024, 'f');
    while (filler.write(block) == block.size()) {
    }
  }
  QString why;
  EXPECT_FALSE(ReplaceFileBytes(page, QByteArray(30000, 'n'), &why));
  EXPECT_EQ(why, QString("No space left on device"));
  EXPECT_EQ(Get(page), old);
  EXPECT_FALSE(AppendFileChecked(log, QByteArray(8000, 'x'), true, &why));
  EXPECT_EQ(QFileInfo(log).size(), logSize);
  EXPECT_EQ(QDir(mount.path()).entryList(QDir::Files).size(), 3);  // nothing left over

  ASSERT_TRUE(QFile::remove(mount.filePath("filler")));
  EXPECT_TRUE(ReplaceFileBytes(page, QByteArray(30000, 'n'), &why));
  EXPECT_EQ(Get(page), QByteArray(30000, 'n'));
}

TEST(SupportFileWrites, AnAppendedLineNeverGluesOntoALineWithoutBreak) {
  TInTempDir dir;
  const struct {
    QByteArray before, after;
  } cases[] = {
      {"", "L\r\n"},
      {"A\r\n", "A\r\nL\r\n"},
      {"A\n", "A\nL\r\n"},
      {"A\r", "A\rL\r\n"},
      {"<list t=\"x\" T1=\"22.5\" />", "<list t=\"x\" T1=\"22.5\" />\r\nL\r\n"},
  };
  for (const auto& c : cases) {
    Put("h.log", c.before);
    EXPECT_TRUE(AppendFileChecked("h.log", "L\r\n", true));
    EXPECT_EQ(Get("h.log"), c.after) << c.before.toStdString();
  }
  // A missing file is created; raw appends add bytes only.
  QFile::remove("h.log");
  EXPECT_TRUE(AppendFileChecked("h.log", "L\r\n", true));
  EXPECT_EQ(Get("h.log"), QByteArray("L\r\n"));
  Put("raw", "A");
  EXPECT_TRUE(AppendFileBytes("raw", "B"));
  EXPECT_EQ(Get("raw"), QByteArray("AB"));
}

TEST(SupportFileWrites, PipesDevicesAndFoldersAreRefusedWithoutBlocking) {
  TInTempDir dir;
  ASSERT_EQ(mkfifo("fifo.log", 0600), 0);
  ASSERT_TRUE(QFile::link("/dev/zero", "zero.log"));
  ASSERT_TRUE(QDir().mkdir("folder.log"));
  for (const char* name : {"fifo.log", "zero.log", "folder.log"}) {
    SCOPED_TRACE(name);
    QString why;
    EXPECT_FALSE(AppendFileChecked(name, "L\r\n", true, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(ReplaceFileBytes(name, "x", &why));
    TDataLines lines;
    QString problem;
    EXPECT_EQ(LoadHistory(lines, name, &problem), 0);
    EXPECT_TRUE(problem.startsWith(QString("history ") + name + " not read: ")) << problem;
    EXPECT_EQ(lines.Count(), 0);
  }
  EXPECT_TRUE(QFileInfo("zero.log").isSymLink());
}

TEST(SupportFileWrites, StaleReplacementsOfOurOwnAreRemoved) {
  TInTempDir dir;
  for (const char* name : {"tmp.html", "tmp.html.Ab12Cd", "tmp.html.zzzzzz", "tmp.html.bak", "tmp.html.Ab12Cd.x",
                           "tmp.html.Ab1-Cd", "other.html.Ab12Cd", "day.gif.QwErTy"})
    Put(name, "x");
  ASSERT_TRUE(QDir().mkdir("tmp.html.ABCDEF"));
  EXPECT_EQ(RemoveStaleReplacements("tmp.html"), 2);
  EXPECT_EQ(RemoveStaleReplacements("day.gif"), 1);
  QStringList left = Entries(), expected{"other.html.Ab12Cd", "tmp.html", "tmp.html.ABCDEF", "tmp.html.Ab12Cd.x",
                                         "tmp.html.Ab1-Cd", "tmp.html.bak"};
  left.sort();
  expected.sort();
  EXPECT_EQ(left, expected);
}

}  // namespace
