// A set message's way into the command file: the remote control's memory, written at
// the next control cycle with that one pair replaced or added and every other pair
// kept, and the upload that publishing queues for it.
#include <gtest/gtest.h>

#include "core/app/publishing.h"
#include "core/commands/command_gate.h"
#include "core/commands/remote_control.h"
#include "core/support/runtime.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {

const QString kKey = QStringLiteral("Wq7-k3y-Zr4-s1gn!");

// The FTP worker as publishing sees it: the tasks queued.
class TQueueLink final : public IFtpLink {
 public:
  void AddTask(const QString& c, const QString& f, const QString& a) override {
    added << (c + QLatin1Char(' ') + f + QLatin1Char(' ') + a).trimmed();
  }
  QStringList added;
};

class CommandPair : public ::testing::Test {
 protected:
  std::unique_ptr<TPublishing> Make(TCommandGate* gate = nullptr) {
    const auto say = [this](const QString& text) { if (text != ".") trace.append(text); };
    remote = std::make_unique<TRemoteControl>(QStringLiteral("tmp.txt"), gate, true, TRemoteControl::THooks{say, {}});
    TPublishing::THooks hooks;
    hooks.AddTrace = say;
    return std::make_unique<TPublishing>(&link, QStringLiteral("ftp.example.net"), files, std::move(hooks),
                                         remote.get());
  }
  // A control cycle and the FTP tick after it: the tasks queued, the upload then done.
  QStringList Cycle(TPublishing& p) {
    link.added.clear();
    remote->Cycle(Clock().Now());
    p.PushCommandFile();
    const QStringList added = link.added;
    if (added.contains("put tmp.txt")) p.OnFtpResult("put", "tmp.txt", QString(), "ok");
    return added;
  }
  TInTempDir dir;
  TQueueLink link;
  std::unique_ptr<TRemoteControl> remote;
  TPublishing::TFiles files{{}, {}, {}, {}, {}, QStringLiteral("tmp.html"), QStringLiteral("tmp.txt")};
  QStringList trace;
};

TEST_F(CommandPair, ThePairIsReplacedOrAddedAndTheOthersKept) {
  auto p = Make();
  struct TCase {
    QByteArray Before;
    int Program;
    bool On;
    QByteArray After;
  };
  const QList<TCase> cases = {
      {"", 3, true, "P3=\"1\""},
      {"P1=\"0\" P3=\"0\" X=\"keep\"", 3, true, "P1=\"0\" P3=\"1\" X=\"keep\""},
      {"P1=\"0\"", 12, false, "P1=\"0\" P12=\"0\""},
      {"p3 = \"0\"", 3, true, "p3 = \"1\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Before.toStdString());
    ASSERT_TRUE(WriteBytes("tmp.txt", c.Before));
    Cycle(*p);  // the file as it stands: memory takes it
    EXPECT_TRUE(remote->SetProgram(c.Program, c.On));
    // Counted from memory before the file is written.
    EXPECT_EQ(remote->Wishes()[size_t(c.Program - 1)], c.On ? TProgramWish::On : TProgramWish::Off);
    EXPECT_EQ(Cycle(*p), QStringList{"put tmp.txt"});
    EXPECT_EQ(FileBytes("tmp.txt"), c.After);
  }
  // Asked again what the file asks already: not written, not uploaded again.
  EXPECT_TRUE(remote->SetProgram(3, true));
  EXPECT_TRUE(Cycle(*p).isEmpty());
}

TEST_F(CommandPair, ASignedFileIsSignedAgainFromWhatItAsks) {
  TCommandKey key;
  key.State = TCommandKey::TState::Valid;
  key.Utf8 = kKey.toUtf8();
  TCommandGate gate(std::move(key), QStringLiteral("tarnhof.seq"));
  auto p = Make(&gate);
  ASSERT_TRUE(WriteBytes("tmp.txt", SignCommandFile("P1=\"1\" P5=\"0\"", 100, Clock().Now() + 1, kKey.toUtf8())));
  Cycle(*p);
  EXPECT_TRUE(remote->SetProgram(5, true));
  EXPECT_EQ(Cycle(*p), QStringList{"put tmp.txt"});
  const TSignedCommand file = ReadSignedCommand(FileBytes("tmp.txt"), kKey.toUtf8());
  ASSERT_EQ(file.Fault, TSignatureFault::None) << FileBytes("tmp.txt").toStdString();
  EXPECT_GT(file.Seq, 100);
  EXPECT_EQ(file.Wishes[0], TProgramWish::On);
  EXPECT_EQ(file.Wishes[4], TProgramWish::On);
  EXPECT_TRUE(FileBytes("tmp.txt").contains("\nP1=\"1\" P5=\"1\"\n"));
}

TEST_F(CommandPair, AFileThatCannotBeWrittenIsSaidAndNothingUploaded) {
  auto p = Make();
  ASSERT_TRUE(QDir().mkdir("tmp.txt"));  // a folder where the file belongs
  EXPECT_FALSE(p->SendCommand("P3=\"1\""));
  EXPECT_TRUE(link.added.isEmpty());
  EXPECT_EQ(trace, QStringList{"cannot write the command file tmp.txt"});
  // The wish counts from memory all the same.
  EXPECT_EQ(remote->Wishes()[2], TProgramWish::On);
}

}  // namespace
