// The owner of the command file on a test clock: local wishes counted from memory and
// written once a cycle, the seq kept near the clock and under its ceiling, a download
// that never overwrites a change not yet uploaded, the store's copy of the highest seq,
// and the keys refused (weak, lost).
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "core/commands/command_gate.h"
#include "core/commands/remote_control.h"
#include "core/commands/sign_request.h"
#include "core/settings/settings_store.h"
#include "core/support/runtime.h"
#include "core/support/text_forms.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

namespace {

const QByteArray kKey = "Wq7-k3y-Zr4-s1gn!";
const QString kFile = QStringLiteral("tmp.txt");
const QString kSeq = QStringLiteral("tarnhof.seq");

class TStore final : public ISettingsStore {
 public:
  QString ReadSetting(const QString& name) override { return values.value(name); }
  bool WriteSetting(const QString& name, const QString& text) override {
    values[name] = text;
    return true;
  }
  QMap<QString, QString> values;
};

TCommandKey ValidKey() {
  TCommandKey key;
  key.State = TCommandKey::TState::Valid;
  key.Utf8 = kKey;
  return key;
}

qint64 Seconds(TDateTime t) { return ToQDateTime(t).toSecsSinceEpoch(); }

TProgramWish Wish(bool on) { return on ? TProgramWish::On : TProgramWish::Off; }

class RemoteControl : public ::testing::Test {
 protected:
  TInTempDir dir;
  // On a whole second, so that "within this second" is plain.
  TTestClock clock{FromQDateTime(QDateTime::fromSecsSinceEpoch(1767300000))};
  ScopedServices services{&clock, nullptr, nullptr};
  QStringList said;
  TRemoteControl::THooks Hooks() {
    return {[this](const QString& text) { said << text; }, [this] { ++taken; }};
  }
  int taken = 0;
};

// A burst of wishes between two cycles is one file; every wish counts from memory at
// once, before anything is written.
TEST_F(RemoteControl, ABurstWithinACycleIsOneFileWithOneSeq) {
  TCommandGate gate(ValidKey(), kSeq);
  TRemoteControl remote(kFile, &gate, false, Hooks());
  remote.Cycle(clock.Now());
  bool last[8] = {};
  for (int round = 0; round < 4; ++round)
    for (int p = 1; p <= 8; ++p) {
      last[p - 1] = (p + round) % 2 == 0;
      remote.SetProgram(p, last[p - 1]);
    }
  EXPECT_EQ(taken, 32);
  EXPECT_FALSE(QFile::exists(kFile));
  for (int p = 1; p <= 8; ++p) EXPECT_EQ(remote.Wishes()[size_t(p - 1)], Wish(last[p - 1])) << p;
  const TRemoteControl::TLook look = remote.Cycle(clock.Now());
  const TSignedCommand file = ReadSignedCommand(FileBytes(kFile), kKey);
  ASSERT_EQ(file.Fault, TSignatureFault::None);
  EXPECT_EQ(file.Seq, Seconds(clock.Now()));
  for (int p = 1; p <= 8; ++p) EXPECT_EQ(file.Wishes[size_t(p - 1)], Wish(last[p - 1])) << p;
  // Written here and applied: no upload waits, so the file decides again, and counts.
  EXPECT_TRUE(look.FromFile);
  EXPECT_EQ(look.Said, QStringLiteral("command file seq %1 counts until %2")
                           .arg(file.Seq)
                           .arg(ExpiresText(file.Expires)));
  EXPECT_EQ(gate.HighestSeq(), file.Seq);
}

// Cycles faster than the clock's seconds, each with a new wish: the seqs run at most
// kMaxLeadSeconds ahead; the writes then wait, memory counts, and the write goes out
// once the clock has moved on.
TEST_F(RemoteControl, TheSeqStaysWithinAFewSecondsOfTheClock) {
  TCommandGate gate(ValidKey(), kSeq);
  TRemoteControl remote(kFile, &gate, false, Hooks());
  const qint64 start = Seconds(clock.Now());
  qint64 highest = 0;
  for (int cycle = 0; cycle < 40; ++cycle) {
    remote.SetProgram(3, cycle % 2 == 0);
    remote.Cycle(clock.Now());
    EXPECT_EQ(remote.Wishes()[2], Wish(cycle % 2 == 0));
    highest = std::max(highest, ReadSignedCommand(FileBytes(kFile), kKey).Seq);
    EXPECT_LE(highest, Seconds(clock.Now()) + TRemoteControl::kMaxLeadSeconds) << cycle;
    clock.AdvanceMs(100);  // ten cycles a second
  }
  EXPECT_GE(highest, start + 3);
  // The last wish is written by the first cycle whose second lets it.
  remote.SetProgram(7, true);
  clock.AdvanceMs(3000);
  remote.Cycle(clock.Now());
  const TSignedCommand file = ReadSignedCommand(FileBytes(kFile), kKey);
  EXPECT_EQ(file.Wishes[6], TProgramWish::On);
  EXPECT_LE(file.Seq, Seconds(clock.Now()) + TRemoteControl::kMaxLeadSeconds);
}

// The server's older file that a fetch renames over the local one while a local wish
// is on its way: it never counts, it is replaced by the local bytes and uploaded
// again, and no new fetch starts until the server has the local file.
TEST_F(RemoteControl, ADownloadNeverOverwritesAWishNotYetUploaded) {
  const QByteArray server = "P3=\"1\" P5=\"1\"";
  ASSERT_TRUE(WriteBytes(kFile, server));
  TRemoteControl remote(kFile, nullptr, true, Hooks());
  remote.Cycle(clock.Now());
  ASSERT_TRUE(remote.TakeFetch());  // a fetch of the server's file is under way
  remote.SetProgram(3, false);
  remote.SetProgram(5, false);
  EXPECT_TRUE(remote.Unsent());
  remote.Cycle(clock.Now());
  const QByteArray ours = FileBytes(kFile);
  EXPECT_EQ(ours, QByteArray("P3=\"0\" P5=\"0\""));
  EXPECT_FALSE(remote.TakeUpload());  // not while the fetch may still overwrite it
  EXPECT_FALSE(remote.TakeFetch());

  // The fetch renames the server's file over the local one; a cycle comes before its
  // result is collected.
  ASSERT_TRUE(WriteBytes(kFile, server));
  remote.Cycle(clock.Now());
  EXPECT_EQ(remote.Wishes()[2], TProgramWish::Off);
  EXPECT_EQ(remote.Wishes()[4], TProgramWish::Off);
  remote.Downloaded(true);
  EXPECT_EQ(FileBytes(kFile), ours);
  EXPECT_EQ(said.filter(QStringLiteral("tmp.txt from the server is older than the wishes made here")).size(), 1);

  // The upload: a failure keeps it due, and fetches wait until one succeeds.
  ASSERT_TRUE(remote.TakeUpload());
  EXPECT_FALSE(remote.TakeFetch());
  remote.Uploaded(false);
  EXPECT_FALSE(remote.TakeFetch());
  ASSERT_TRUE(remote.TakeUpload());
  remote.Uploaded(true);
  EXPECT_FALSE(remote.Unsent());
  EXPECT_TRUE(remote.TakeFetch());
  // The server's file is now the local one: it decides again, and asks the same.
  remote.Downloaded(true);
  const TRemoteControl::TLook look = remote.Cycle(clock.Now());
  EXPECT_TRUE(look.FromFile);
  EXPECT_EQ(remote.Wishes()[2], TProgramWish::Off);
  EXPECT_EQ(remote.Wishes()[4], TProgramWish::Off);
}

// A wish written but not yet uploaded when the program ends (a power cut during an
// outage of the server): after the restart it is uploaded before the server's older
// file may be fetched, and it counts meanwhile.
TEST_F(RemoteControl, AWishNotYetUploadedSurvivesARestart) {
  TStore store;
  {
    TRemoteControl remote(kFile, nullptr, true, Hooks(), &store);
    remote.Cycle(clock.Now());
    remote.SetProgram(3, false);
    remote.Cycle(clock.Now());
    ASSERT_TRUE(remote.TakeUpload());
    remote.Uploaded(false);  // the server is down
  }
  const QByteArray ours = FileBytes(kFile);
  {
    TRemoteControl remote(kFile, nullptr, true, Hooks(), &store);
    EXPECT_FALSE(remote.TakeFetch());
    remote.Cycle(clock.Now());
    EXPECT_EQ(remote.Wishes()[2], TProgramWish::Off);
    ASSERT_TRUE(remote.TakeUpload());
    remote.Uploaded(true);
    EXPECT_TRUE(remote.TakeFetch());
    remote.Downloaded(true);
  }
  EXPECT_EQ(FileBytes(kFile), ours);
  // Uploaded: the next start fetches as usual.
  TRemoteControl remote(kFile, nullptr, true, Hooks(), &store);
  EXPECT_FALSE(remote.Unsent());
  EXPECT_TRUE(remote.TakeFetch());
}

// Once the local file is on the server, a newer one from there counts and becomes
// memory: the next local wish keeps its pairs.
TEST_F(RemoteControl, AServerFileAfterTheUploadCountsAndIsKept) {
  TRemoteControl remote(kFile, nullptr, true, Hooks());
  remote.Cycle(clock.Now());
  remote.SetProgram(3, true);
  remote.Cycle(clock.Now());
  ASSERT_TRUE(remote.TakeUpload());
  remote.Uploaded(true);
  ASSERT_TRUE(remote.TakeFetch());
  ASSERT_TRUE(WriteBytes(kFile, "P3=\"1\" P9=\"0\""));
  remote.Downloaded(true);
  remote.Cycle(clock.Now());
  EXPECT_EQ(remote.Wishes()[8], TProgramWish::Off);
  remote.SetProgram(4, true);
  remote.Cycle(clock.Now());
  EXPECT_EQ(FileBytes(kFile), QByteArray("P3=\"1\" P9=\"0\" P4=\"1\""));
}

// The ceiling: a file above it is refused, one at it counts, and no seq above it is
// signed, by the program or by --sign-command.
TEST_F(RemoteControl, TheSeqHasACeiling) {
  TCommandGate gate(ValidKey(), kSeq);
  TCommandFile file(kFile);
  const TDateTime expires = clock.Now() + 1;
  ASSERT_TRUE(WriteBytes(kFile, SignCommandFile("P3=\"1\"", kMaxCommandSeq + 1, expires, kKey)));
  file.Refresh();
  EXPECT_EQ(gate.Check(file, clock.Now()),
            QStringLiteral("command file refused: seq is above 1000000000000000, the highest a command file may have"));
  QString error;
  EXPECT_TRUE(SignRequest({QStringLiteral("P3=\"1\""), QString(), QStringLiteral("1000000000000001")}, gate,
                          clock.Now(), error)
                  .isEmpty());
  EXPECT_EQ(error, QStringLiteral("--seq takes a decimal number from 0 to 1000000000000000, not \"1000000000000001\""));

  ASSERT_TRUE(WriteBytes(kFile, SignCommandFile("P3=\"1\"", kMaxCommandSeq, expires, kKey)));
  file.Refresh();
  EXPECT_TRUE(gate.Check(file, clock.Now()).startsWith(QStringLiteral("command file seq 1000000000000000 counts")));
  EXPECT_TRUE(gate.Sign(QStringLiteral("P3=\"0\""), clock.Now()).isEmpty());
  error.clear();
  EXPECT_TRUE(SignRequest({QStringLiteral("P3=\"0\""), QString(), QString()}, gate, clock.Now(), error).isEmpty());
  EXPECT_TRUE(error.startsWith(QStringLiteral("no seq is left: 1000000000000000"))) << error.toStdString();

  // A state from before the ceiling that holds a higher seq is damaged.
  ASSERT_TRUE(WriteBytes(kSeq, "seq=\"999999999999999999\" sha256=\"" + QByteArray(64, 'a') + "\"\n"));
  TCommandGate old(ValidKey(), kSeq);
  EXPECT_TRUE(old.StartupProblem().contains(QStringLiteral("its seq is above 1000000000000000")))
      << old.StartupProblem().toStdString();
}

// The highest seq is kept beside the key too: with the state file removed, an older
// unexpired file is still a replay; without the store's copy it would count again.
TEST_F(RemoteControl, TheStoresCopyOfTheHighestSeqOutlivesTheStateFile) {
  TStore store;
  const TDateTime expires = clock.Now() + 1;
  const QByteArray older = SignCommandFile("P3=\"0\"", 150, expires, kKey);
  const QByteArray newer = SignCommandFile("P3=\"1\"", 200, expires, kKey);
  {
    TCommandGate gate(ValidKey(), kSeq, &store);
    TCommandFile file(kFile);
    ASSERT_TRUE(WriteBytes(kFile, newer));
    file.Refresh();
    ASSERT_TRUE(gate.Check(file, clock.Now()).startsWith(QStringLiteral("command file seq 200 counts")));
  }
  ASSERT_TRUE(QFile::remove(kSeq));
  for (const bool withStore : {true, false}) {
    SCOPED_TRACE(withStore);
    TCommandGate gate(ValidKey(), kSeq, withStore ? &store : nullptr);
    TCommandFile file(kFile);
    ASSERT_TRUE(WriteBytes(kFile, older));
    file.Refresh();
    const QString said = gate.Check(file, clock.Now());
    if (withStore) {
      EXPECT_EQ(said, QStringLiteral("command file refused: replayed: seq 150 is below 200, the highest applied"));
      EXPECT_EQ(gate.NextSeq(clock.Now()), Seconds(clock.Now()));
      ASSERT_TRUE(WriteBytes(kFile, newer));
      file.Refresh();
      EXPECT_TRUE(gate.Check(file, clock.Now()).startsWith(QStringLiteral("command file seq 200 counts")));
    } else {
      EXPECT_TRUE(said.startsWith(QStringLiteral("command file seq 150 counts")));
    }
    ASSERT_TRUE(QFile::remove(kSeq));  // the applied seq was written back to it
  }
}

// Keys with few different characters are refused wherever they come from; every key
// openssl rand -hex 32 (and -hex 16) makes is taken.
TEST(CommandKeys, WeakKeysAreRefusedAndOpensslKeysTaken) {
  TInTempDir dir;
  const auto obtain = [](const QString& given, TStore& store) {
    return ObtainCommandKey([given](const QString& name) { return name == QLatin1String("key") ? given : QString(); },
                            store, "000", {}, QStringLiteral("tarnhof.xml"));
  };
  const struct {
    const char* key;
    bool taken;
  } cases[] = {
      {"aaaaaaaaaaaaaaaa", false},
      {"abababababababab", false},
      {"abcdeabcdeabcdeabcde", false},             // five different
      {"aaaaaaaaaaaaaaaaaaaaaaaaabcdefgh", false},  // one of them more than half
      {"abcdefabcdefabcd", true},
      {"Wq7-k3y-Zr4-s1gn!", true},
      {"correct horse battery staple", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    TStore store;
    const TCommandKey key = obtain(QString::fromLatin1(c.key), store);
    EXPECT_EQ(key.State, c.taken ? TCommandKey::TState::Valid : TCommandKey::TState::Refused);
    if (c.taken) continue;
    EXPECT_EQ(key.Reason, QStringLiteral("the key is too weak"));
    EXPECT_TRUE(key.Problem.startsWith(QStringLiteral("The key in the ftp section of tarnhof.xml is too weak: ")));
    EXPECT_TRUE(key.Problem.contains(QStringLiteral("openssl rand -hex 32")));
    EXPECT_FALSE(key.Problem.contains(QString::fromLatin1(c.key)));
    EXPECT_TRUE(store.values.value(QStringLiteral("key")).isEmpty());
  }
  for (const int bytes : {32, 16}) {
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("rand"), QStringLiteral("-hex"), QString::number(bytes * 500)});
    if (!openssl.waitForStarted(10000)) GTEST_SKIP() << "openssl cannot be started";
    ASSERT_TRUE(openssl.waitForFinished(30000));
    const QByteArray hex = openssl.readAllStandardOutput().trimmed();
    ASSERT_EQ(hex.size(), bytes * 1000);
    // Each piece of 2 * bytes digits is what openssl rand -hex <bytes> prints.
    for (qsizetype at = 0; at < hex.size(); at += 2 * bytes) {
      TStore store;
      const QString key = QString::fromLatin1(hex.mid(at, 2 * bytes));
      ASSERT_EQ(obtain(key, store).State, TCommandKey::TState::Valid) << key.toStdString();
    }
  }
}

// Once signing was used here, no key is a lost key: every file is refused and start-up
// says how to store it again. key="off" is the owner's way back to unsigned files.
TEST(CommandKeys, ALostKeyIsRefusedOnceSigningWasUsed) {
  TInTempDir dir;
  const auto obtain = [](const QString& given, TStore& store) {
    return ObtainCommandKey([given](const QString& name) { return name == QLatin1String("key") ? given : QString(); },
                            store, "000", {}, QStringLiteral("tarnhof.xml"), kSeq);
  };
  TStore store;
  EXPECT_EQ(obtain(QString(), store).State, TCommandKey::TState::None);
  ASSERT_EQ(obtain(QString::fromLatin1(kKey), store).State, TCommandKey::TState::Valid);
  EXPECT_EQ(store.values.value(QStringLiteral("keyused")), QStringLiteral("1"));
  // The stored copy lost (another machine identity makes it unreadable).
  store.values.remove(QStringLiteral("key"));
  const TCommandKey lost = obtain(QString(), store);
  EXPECT_EQ(lost.State, TCommandKey::TState::Refused);
  EXPECT_TRUE(lost.Lost);
  EXPECT_EQ(lost.Reason, QStringLiteral("the command key is lost"));
  EXPECT_TRUE(lost.Problem.startsWith(QStringLiteral("The command key is lost: ")));
  EXPECT_TRUE(lost.Problem.contains(QStringLiteral("key=\"ask\"")));
  // The seq state alone tells it too (a fresh settings store).
  TStore fresh;
  ASSERT_TRUE(WriteBytes(kSeq, "seq=\"1\" sha256=\"" + QByteArray(64, 'a') + "\"\n"));
  EXPECT_TRUE(obtain(QString(), fresh).Lost);
  // key="off": no key; unsigned files count again, also once key="off" is taken out
  // of the configuration (the seq state stays for when signing comes back).
  EXPECT_EQ(obtain(QStringLiteral("off"), store).State, TCommandKey::TState::None);
  EXPECT_EQ(store.values.value(QStringLiteral("keyused")), QStringLiteral("off"));
  EXPECT_EQ(obtain(QString(), store).State, TCommandKey::TState::None);
  EXPECT_TRUE(QFile::exists(kSeq));
  // A key again: signing is on again, and losing it is a lost key again.
  ASSERT_EQ(obtain(QString::fromLatin1(kKey), store).State, TCommandKey::TState::Valid);
  store.values.remove(QStringLiteral("key"));
  EXPECT_TRUE(obtain(QString(), store).Lost);
}

}  // namespace
