// The highest seq applied, as it is kept between runs: read back as written, a file
// that cannot be the state's is damaged, and a write that fails leaves the old state.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/commands/seq_state.h"
#include "core/support/file_writes.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {

const QByteArray kDigest = TSeqState::DigestOf("some file");

TEST(SeqState, WrittenStateReadsBackInTheNextRun) {
  TInTempDir dir;
  TSeqState first(QStringLiteral("tarnhof.seq"));
  ASSERT_TRUE(first.Load());  // missing: nothing applied yet
  EXPECT_FALSE(first.Any());
  EXPECT_FALSE(first.Damaged());
  ASSERT_TRUE(first.Record(1767300000, kDigest));
  EXPECT_EQ(FileBytes(QStringLiteral("tarnhof.seq")), "seq=\"1767300000\" sha256=\"" + kDigest + "\"\n");

  TSeqState second(QStringLiteral("tarnhof.seq"));
  ASSERT_TRUE(second.Load());
  EXPECT_TRUE(second.Any());
  EXPECT_EQ(second.Seq(), 1767300000);
  EXPECT_EQ(second.Digest(), kDigest);
  EXPECT_EQ(kDigest.size(), 64);
}

TEST(SeqState, AFileThatIsNoStateIsDamaged) {
  TInTempDir dir;
  const QByteArray good = "seq=\"5\" sha256=\"" + kDigest + "\"\n";
  const struct {
    const char* why;
    QByteArray bytes;
  } cases[] = {
      {"empty", ""},
      {"no digest", "seq=\"5\"\n"},
      {"no seq", "sha256=\"" + kDigest + "\"\n"},
      {"a short digest", "seq=\"5\" sha256=\"" + kDigest.left(63) + "\"\n"},
      {"a seq that is no number", "seq=\"five\" sha256=\"" + kDigest + "\"\n"},
      {"cut short", good.left(20)},
      {"far too large", good + QByteArray(8192, ' ')},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteBytes("tarnhof.seq", c.bytes));
    TSeqState state(QStringLiteral("tarnhof.seq"));
    QString why;
    EXPECT_FALSE(state.Load(&why)) << c.why;
    EXPECT_TRUE(state.Damaged()) << c.why;
    EXPECT_FALSE(why.isEmpty()) << c.why;
  }
  ASSERT_TRUE(QFile::remove("tarnhof.seq") && QDir().mkdir("tarnhof.seq"));
  TSeqState folder(QStringLiteral("tarnhof.seq"));
  EXPECT_FALSE(folder.Load());
  EXPECT_TRUE(folder.Damaged());
}

TEST(SeqState, AFailedWriteKeepsTheOldState) {
  TInTempDir dir;
  TSeqState state(QStringLiteral("tarnhof.seq"));
  ASSERT_TRUE(state.Record(10, kDigest));
  const QByteArray before = FileBytes(QStringLiteral("tarnhof.seq"));
  {
    TFileWriterScope full([](QFileDevice&, const char*, qint64, QString& error) -> qint64 {
      error = QStringLiteral("No space left on device");
      return -1;
    });
    QString why;
    EXPECT_FALSE(state.Record(11, TSeqState::DigestOf("other"), &why));
    EXPECT_EQ(why, QStringLiteral("No space left on device"));
  }
  EXPECT_EQ(state.Seq(), 10);
  EXPECT_EQ(state.Digest(), kDigest);
  EXPECT_EQ(FileBytes(QStringLiteral("tarnhof.seq")), before);
  EXPECT_EQ(QDir().entryList(QDir::Files), QStringList{QStringLiteral("tarnhof.seq")});
}

}  // namespace
