// A set message's way into the command file: the remote control's write and upload,
// with that one pair replaced or added and every other pair kept.
#include <gtest/gtest.h>

#include "core/app/publishing.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {

class CommandPair : public ::testing::Test {
 protected:
  TPublishing Make(TPublishing::THooks hooks = {}) {
    hooks.ShowTransfer = [this](const QString& text) { transfers.append(text); };
    hooks.AddTrace = [this](const QString& text) { if (text != ".") trace.append(text); };
    return TPublishing(nullptr, QStringLiteral("ftp.example.net"), files, std::move(hooks));
  }
  TInTempDir dir;
  TPublishing::TFiles files{{}, {}, {}, {}, {}, QStringLiteral("tmp.html"), QStringLiteral("tmp.txt")};
  QStringList transfers, trace;
};

TEST_F(CommandPair, ThePairIsReplacedOrAddedAndTheOthersKept) {
  TPublishing p = Make();
  struct TCase {
    QByteArray Before;
    QString Name, Value;
    QByteArray After;
  };
  const QList<TCase> cases = {
      {"", "P3", "1", "P3=\"1\""},
      {"P1=\"0\" P3=\"0\" X=\"keep\"", "P3", "1", "P1=\"0\" P3=\"1\" X=\"keep\""},
      {"P1=\"0\"", "P12", "0", "P1=\"0\" P12=\"0\""},
      {"p3 = \"0\"", "P3", "1", "p3 = \"1\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Before.toStdString());
    ASSERT_TRUE(WriteBytes("tmp.txt", c.Before));
    transfers.clear();
    EXPECT_TRUE(p.SetCommandPair(c.Name, c.Value));
    EXPECT_EQ(FileBytes("tmp.txt"), c.After);
    EXPECT_EQ(transfers, QStringList{"put tmp.txt"});
  }
  // Asked again what the file asks already: not written, not uploaded again.
  transfers.clear();
  EXPECT_TRUE(p.SetCommandPair("P3", "1"));
  EXPECT_TRUE(transfers.isEmpty());
}

TEST_F(CommandPair, ASignedFileIsSignedAgainFromWhatItAsks) {
  TPublishing::THooks hooks;
  hooks.SignCommand = [](const QString& pairs) { return "signed:" + pairs.toUtf8(); };
  hooks.CommandPairs = [] { return QStringLiteral("P1=\"1\" P5=\"0\""); };
  TPublishing p = Make(hooks);
  ASSERT_TRUE(WriteBytes("tmp.txt", "seq and signature of an earlier file"));
  EXPECT_TRUE(p.SetCommandPair("P5", "1"));
  EXPECT_EQ(FileBytes("tmp.txt"), QByteArray("signed:P1=\"1\" P5=\"1\""));
  EXPECT_EQ(transfers, QStringList{"put tmp.txt"});
}

TEST_F(CommandPair, AFileThatCannotBeWrittenIsSaidAndNothingUploaded) {
  TPublishing p = Make();
  ASSERT_TRUE(QDir().mkdir("tmp.txt"));  // a folder where the file belongs
  EXPECT_FALSE(p.SetCommandPair("P3", "1"));
  EXPECT_TRUE(transfers.isEmpty());
  EXPECT_EQ(trace, QStringList{"cannot write the command file tmp.txt"});
}

}  // namespace
