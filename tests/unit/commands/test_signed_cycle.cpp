// Signed command files in the running program: the key taken at start-up as the FTP
// password is, and the control cycle against the simulator switching only for a file
// that is signed with that key, unexpired and no replay, saying every refusal once per
// file with its reason; the remote-control dialog signing the file it writes.
#include <gtest/gtest.h>

#include <QDir>

#include "core/commands/command_signature.h"
#include "core/commands/seq_state.h"
#include "core/support/text_forms.h"
#include "support/sim_process.h"
#include "core/commands/remote_control.h"
#include "support/scripted_delivery.h"
#include "unit/app/app_rig.h"

namespace {

const QString kKey = QStringLiteral("Wq7-k3y-Zr4-s1gn!");
const QString kOtherKey = QStringLiteral("Wq7-k3y-Zr4-s1gn?");

int Count(const QStringList& texts, const QString& text) { return int(texts.count(text)); }

bool AnyContains(const QStringList& list, const QString& part) {
  for (const QString& s : list)
    if (s.contains(part)) return true;
  return false;
}

// `signedPart` with its signature under the key.
QByteArray WithSignature(const QByteArray& signedPart) {
  return signedPart + "sig=\"" + CommandSignature(signedPart, kKey.toUtf8()) + "\"\n";
}

QString Refused(const QString& reason) { return QStringLiteral("command file refused: ") + reason; }

// The program against the simulator (over a ports folder link com5) with the key in
// its configuration, on a clock that runs ten times as fast as real time (a key press
// takes a second of it) and jumps between ticks.
class SignedCycleSim : public ::testing::Test {
 protected:
  void Start(const QStringList& simArgs, const QString& ftp = QStringLiteral("<ftp key=\"%1\" />").arg(kKey)) {
    clock_.SetRate(10);
    sim_ = std::make_unique<TSimProcess>(QStringList{QStringLiteral("--no-pace")} + simArgs);
    ASSERT_FALSE(sim_->Path().isEmpty());
    ASSERT_TRUE(QFile::link(sim_->Path(), QStringLiteral("ports/com5")));
    rig_.WriteConfig(ftp);
    rig_.Start();
  }
  // The program ends and starts again in the same folder, with the same settings.
  void Restart() {
    rig_.core.reset();
    rig_.Start();
  }
  void Tick(double seconds = 10) {
    clock_.JumpSeconds(seconds);
    rig_.core->tmMainTimer();
  }
  // A signed file of `pairs`, valid for `minutes` from now on the program's clock.
  QByteArray Good(qint64 seq, const QByteArray& pairs, double minutes = 60, const QString& key = kKey) {
    return SignCommandFile(pairs, seq, clock_.Now() + minutes / 1440, key.toUtf8());
  }
  void Write(const QByteArray& bytes) { ASSERT_TRUE(WriteBytes(rig_.core->CommandFile, bytes)); }
  QString Program(int number) { return sim_->Command(QStringLiteral("get P%1").arg(number)); }
  QString Keys() {
    for (const QString& p : sim_->Command(QStringLiteral("stats")).split(QLatin1Char(' ')))
      if (p.startsWith(QLatin1String("keys="))) return p.mid(5);
    return QString();
  }
  QStringList Texts() const { return rig_.view.Texts(); }

  TRunningClock clock_;
  TAppRig rig_{&clock_, nullptr};
  std::unique_ptr<TSimProcess> sim_;
};

TEST_F(SignedCycleSim, OnlyAGoodFileSwitchesAndEveryOtherIsSaidOnceWithItsReason) {
  Start({QStringLiteral("--set"), QStringLiteral("P3=0")});
  EXPECT_FALSE(AnyContains(Texts(), QStringLiteral("not signed")));
  Write(Good(100, "P3=\"1\""));
  Tick();
  ASSERT_EQ(Program(3), QStringLiteral("1")) << Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(Texts().filter(QStringLiteral("command file seq 100 counts until")).size(), 1);
  // A later file asking the same: it counts, and nothing is pressed.
  Write(Good(200, "P3=\"1\""));
  Tick();
  const QString keys = Keys();

  QByteArray altered = Good(201, "P3=\"1\"");
  altered[altered.indexOf("P3=\"1\"") + 4] = '0';
  QByteArray upper = Good(202, "P3=\"0\"");
  const qsizetype digits = upper.lastIndexOf("sig=\"") + 5;
  upper.replace(digits, 64, upper.mid(digits, 64).toUpper());
  const TDateTime past = clock_.Now() - 2.0 / 1440;
  const struct {
    const char* why;
    QByteArray file;
    QString said;
  } cases[] = {
      {"unsigned", "P3=\"0\"\r\n", Refused(QStringLiteral("not signed"))},
      {"one byte changed", altered, Refused(QStringLiteral("signature does not match"))},
      {"the wrong key", Good(203, "P3=\"0\"", 60, kOtherKey), Refused(QStringLiteral("signature does not match"))},
      {"a lower seq after a higher one", Good(150, "P3=\"0\""),
       Refused(QStringLiteral("replayed: seq 150 is below 200, the highest applied"))},
      {"the same seq with other bytes", Good(200, "P3=\"0\""),
       Refused(QStringLiteral("seq 200 was applied with other bytes"))},
      {"expired", SignCommandFile("P3=\"0\"", 204, past, kKey.toUtf8()),
       Refused(QStringLiteral("expired at ") + ExpiresText(past))},
      {"sig not last", Good(205, "P3=\"0\"") + "P9=\"1\"\n", Refused(QStringLiteral("sig is not the last pair"))},
      {"uppercase hex", upper, Refused(QStringLiteral("the signature is not 64 lowercase hex digits in quotes"))},
      {"over 64 KB", Good(206, "P3=\"0\"" + QByteArray(70000, ' ')), Refused(QStringLiteral("larger than 64 KB"))},
      {"no seq", WithSignature("expires=\"2099-01-01_00:00\"\nP3=\"0\"\n"),
       Refused(QStringLiteral("seq is missing or not a decimal number"))},
      {"expires not in the history's form", WithSignature("seq=\"208\"\nexpires=\"2099-01-01 00:00\"\nP3=\"0\"\n"),
       Refused(QStringLiteral("expires is missing or not a time yyyy-mm-dd_hh:nn"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const int before = Count(Texts(), c.said);
    Write(c.file);
    for (int tick = 0; tick < 3; ++tick) Tick();
    EXPECT_EQ(Count(Texts(), c.said), before + 1) << Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Program(3), QStringLiteral("1"));
    EXPECT_EQ(Keys(), keys);
  }
  // Nothing of it held the program up: the next good file switches at once.
  Write(Good(400, "P3=\"0\""));
  Tick();
  EXPECT_EQ(Program(3), QStringLiteral("0"));

  // The highest seq survives a restart: an older file is still a replay, and the one
  // applied last still counts (its programs are as it asks: nothing is pressed).
  const QByteArray last = FileBytes(rig_.core->CommandFile);
  Restart();
  Write(Good(350, "P3=\"1\""));
  for (int tick = 0; tick < 2; ++tick) Tick();
  EXPECT_EQ(Program(3), QStringLiteral("0"));
  EXPECT_EQ(Count(Texts(), Refused(QStringLiteral("replayed: seq 350 is below 400, the highest applied"))), 1);
  const QString keysAfter = Keys();
  Write(last);
  Tick();
  EXPECT_EQ(Keys(), keysAfter);
  EXPECT_TRUE(AnyContains(Texts().mid(Texts().size() - 1), QStringLiteral("command file seq 400 counts until")))
      << Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(rig_.core->CycleBusy);
}

// A file that stays on the server is the desired state: it counts at every tick, so a
// program switched back at the controller is switched again. Once it has expired it
// asks nothing; that is said once, and the programs keep what they have, also when
// the clock is set back.
TEST_F(SignedCycleSim, AStandingFileCountsUntilItExpiresAndThenSwitchesNothing) {
  Start({QStringLiteral("--set"), QStringLiteral("P3=0")});
  Write(Good(500, "P3=\"1\"", 10));
  Tick();
  ASSERT_EQ(Program(3), QStringLiteral("1"));
  sim_->Command(QStringLiteral("set P3=0"));
  Tick();
  Tick();
  ASSERT_EQ(Program(3), QStringLiteral("1"));

  sim_->Command(QStringLiteral("set P3=0"));
  const QString keys = Keys();
  Tick(660);
  for (int tick = 0; tick < 3; ++tick) Tick();
  EXPECT_EQ(Program(3), QStringLiteral("0"));
  EXPECT_EQ(Keys(), keys);
  EXPECT_EQ(Texts().filter(QStringLiteral("command file refused: expired at ")).size(), 1)
      << Texts().join(QLatin1Char('|')).toStdString();
  // The clock set back before the expiry (the end of daylight saving time): the file
  // stays expired.
  Tick(-900);
  Tick();
  EXPECT_EQ(Program(3), QStringLiteral("0"));
  EXPECT_EQ(Keys(), keys);
  EXPECT_EQ(Texts().filter(QStringLiteral("command file seq 500 counts")).size(), 1);
}

// The "Remote control" dialog writes a signed file, which the next cycle applies; a
// second command right after the first gets a higher seq, so it counts too.
TEST_F(SignedCycleSim, TheRemoteControlDialogSignsTheFileItWrites) {
  Start({QStringLiteral("--set"), QStringLiteral("P3=0")});
  rig_.view.inputAnswers = QStringList{QStringLiteral("P3=\"1\""), QStringLiteral("Y")};
  rig_.core->Se1Click();
  const TSignedCommand first = ReadSignedCommand(FileBytes(rig_.core->CommandFile), kKey.toUtf8());
  ASSERT_EQ(first.Fault, TSignatureFault::None) << FileBytes(rig_.core->CommandFile).toStdString();
  EXPECT_NEAR(double(first.Seq), double(ToQDateTime(clock_.Now()).toSecsSinceEpoch()), 5);
  EXPECT_NEAR(first.Expires, clock_.Now() + 1, 2.0 / 1440);
  Tick();
  EXPECT_EQ(Program(3), QStringLiteral("1"));

  rig_.view.inputAnswers = QStringList{QStringLiteral("P3=\"0\""), QStringLiteral("Y")};
  rig_.core->Se1Click();
  const TSignedCommand second = ReadSignedCommand(FileBytes(rig_.core->CommandFile), kKey.toUtf8());
  ASSERT_EQ(second.Fault, TSignatureFault::None);
  EXPECT_GT(second.Seq, first.Seq);
  Tick();
  EXPECT_EQ(Program(3), QStringLiteral("0"));
  EXPECT_FALSE(AnyContains(Texts(), QStringLiteral("refused")));
}

// Without a key the file counts as it always has, signed or not.
TEST_F(SignedCycleSim, WithoutAKeyAPlainFileSwitches) {
  Start({QStringLiteral("--set"), QStringLiteral("P3=0")}, QStringLiteral("<ftp />"));
  Write("P3=\"1\"");
  Tick();
  EXPECT_EQ(Program(3), QStringLiteral("1"));
  EXPECT_FALSE(QFile::exists(QStringLiteral("tarnhof.seq")));
}

// The key is kept as the FTP password: from the configuration, else the store, else
// asked for once (key="ask"); a short one is refused at start and every command file
// with it. It never shows in a message or the trace.
TEST(SignedStartup, TheKeyIsKeptAsThePasswordIs) {
  TMemoryStore store;
  const auto run = [&](const QString& ftp, const QString& answer = QString()) {
    auto rig = std::make_unique<TAppRig>();
    rig->WriteConfig(ftp);
    rig->answers[QStringLiteral("key")] = answer;
    rig->store = store;
    rig->Start();
    store = rig->store;
    return rig;
  };
  const auto leaks = [&](const TAppRig& rig) {
    for (const QString& text : rig.view.traces + rig.messages.Shown() + store.values.values())
      if (text.contains(kKey.left(8))) return true;
    return false;
  };
  const QString notSigned = QStringLiteral("commands not signed");

  // From the configuration: used and stored encoded, nobody asked, nothing said.
  auto first = run(QStringLiteral("<ftp key=\"%1\" />").arg(kKey));
  EXPECT_TRUE(first->asked.isEmpty());
  EXPECT_FALSE(store.values.value(QStringLiteral("key")).isEmpty());
  EXPECT_TRUE(first->messages.Shown().isEmpty());
  WriteBytes(first->core->CommandFile, SignCommandFile("P3=\"1\"", 1, RealNow() + 1, kKey.toUtf8()));
  first->Tick(10);
  EXPECT_TRUE(AnyContains(first->view.Texts(), QStringLiteral("command file seq 1 counts")));
  EXPECT_FALSE(leaks(*first));

  // Left out of the configuration: the stored key, over a change of host too.
  auto second = run(QStringLiteral("<ftp host=\"ftp.example.net\" user=\"anna\" pw=\"x\" />"));
  EXPECT_TRUE(second->asked.isEmpty());
  EXPECT_FALSE(AnyContains(second->view.Texts(), notSigned));
  WriteBytes(second->core->CommandFile, "P3=\"1\"");
  second->Tick(10);
  EXPECT_EQ(second->view.Texts().count(Refused(QStringLiteral("not signed"))), 1);
  EXPECT_FALSE(leaks(*second));

  // key="off": the stored key goes, and with a host start-up says the commands are
  // not signed, once.
  auto third = run(QStringLiteral("<ftp host=\"ftp.example.net\" key=\"off\" />"));
  EXPECT_TRUE(store.values.value(QStringLiteral("key")).isEmpty());
  EXPECT_EQ(third->view.Texts().filter(notSigned).size(), 1);
  third->Tick(10);
  third->Tick(10);
  EXPECT_EQ(third->view.Texts().filter(notSigned).size(), 1);

  // key="ask" with none stored: asked for once with hidden typing; a short answer is
  // refused, not stored, and every command file is refused with the reason.
  auto fourth = run(QStringLiteral("<ftp key=\"ask\" />"), QStringLiteral("short"));
  EXPECT_EQ(fourth->asked, QStringList{QStringLiteral("Input key: hidden")});
  EXPECT_TRUE(store.values.value(QStringLiteral("key")).isEmpty());
  ASSERT_EQ(fourth->messages.Shown().size(), 1);
  EXPECT_TRUE(fourth->messages.Shown()[0].startsWith(
      QStringLiteral("The key entered has 5 characters; a key needs at least 16.")));
  WriteBytes(fourth->core->CommandFile, "P3=\"1\"");
  fourth->Tick(10);
  EXPECT_EQ(fourth->view.Texts().count(Refused(QStringLiteral("the key is too short"))), 1);
  auto fifth = run(QStringLiteral("<ftp key=\"ask\" />"), kKey);
  EXPECT_EQ(fifth->asked, QStringList{QStringLiteral("Input key: hidden")});
  EXPECT_FALSE(store.values.value(QStringLiteral("key")).isEmpty());
  EXPECT_FALSE(leaks(*fifth));

  // A short key in the configuration: refused at start with the reason, not stored
  // over the good one.
  const QString stored = store.values.value(QStringLiteral("key"));
  auto sixth = run(QStringLiteral("<ftp key=\"tooshort\" />"));
  ASSERT_EQ(sixth->messages.Shown().size(), 1);
  EXPECT_EQ(sixth->messages.Shown()[0],
            QStringLiteral("The key in the ftp section of tarnhof.xml has 8 characters; a key needs at least 16. "
                           "Every command file is refused until the key is mended."));
  EXPECT_EQ(store.values.value(QStringLiteral("key")), stored);
  EXPECT_TRUE(sixth->view.Texts().contains(sixth->messages.Shown()[0]));
}

// A damaged seq state refuses every signed file, says so at start, and is read again
// when it has been mended or removed.
TEST(SignedStartup, ADamagedSeqStateRefusesUntilItIsRemoved) {
  TAppRig rig;
  rig.WriteConfig(QStringLiteral("<ftp key=\"%1\" />").arg(kKey));
  ASSERT_TRUE(WriteBytes(QStringLiteral("tarnhof.seq"), "seq=\"12"));
  TMainCore& core = rig.Start();
  ASSERT_EQ(rig.messages.Shown().size(), 1);
  EXPECT_TRUE(rig.messages.Shown()[0].startsWith(QStringLiteral("The seq state tarnhof.seq is damaged")));
  WriteBytes(core.CommandFile, SignCommandFile("P3=\"1\"", 20, RealNow() + 1, kKey.toUtf8()));
  rig.Tick(10);
  rig.Tick(10);
  EXPECT_EQ(rig.view.Texts().filter(QStringLiteral("command file refused: the seq state tarnhof.seq is damaged")).size(),
            1);
  ASSERT_TRUE(QFile::remove(QStringLiteral("tarnhof.seq")));
  rig.Tick(10);
  EXPECT_EQ(rig.view.Texts().filter(QStringLiteral("command file seq 20 counts until")).size(), 1)
      << rig.view.Texts().join(QLatin1Char('|')).toStdString();
  TSeqState state(QStringLiteral("tarnhof.seq"));
  ASSERT_TRUE(state.Load());
  EXPECT_EQ(state.Seq(), 20);
}

}  // namespace

namespace {

// Signing was used here (the store's mark), and the key is gone from the configuration
// and the store: an unsigned file switches nothing, start-up says so, and the alert
// tells the owner how to store the key again.
TEST(SignedStartup, ALostKeyRefusesUnsignedFilesAndAnAlertSaysHowToStoreItAgain) {
  TAppRig rig;
  rig.WriteConfig(QStringLiteral("<ftp />"));
  rig.store.values[QStringLiteral("keyused")] = QStringLiteral("1");
  auto delivery = std::make_unique<TScriptedDelivery>(QStringLiteral("mail"));
  const auto attempts = delivery->State();
  auto shared = std::make_shared<std::unique_ptr<IAlertDelivery>>(std::move(delivery));
  rig.makeAlertDeliveries = [shared](const TMailSettings&, const TWebhookSettings&) {
    std::vector<std::unique_ptr<IAlertDelivery>> list;
    list.push_back(std::move(*shared));
    return list;
  };
  TMainCore& core = rig.Start();
  ASSERT_EQ(rig.messages.Shown().size(), 1);
  EXPECT_TRUE(rig.messages.Shown()[0].startsWith(QStringLiteral("The command key is lost: ")));
  WriteBytes(core.CommandFile, "P3=\"1\"");
  rig.Tick(10);
  EXPECT_EQ(rig.view.Texts().count(Refused(QStringLiteral("the command key is lost"))), 1)
      << rig.view.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(core.Remote->Wishes()[2], TProgramWish::None);
  core.tmFtpTimer();
  bool told = false;
  for (const TAlertMessage& m : attempts->Attempts)
    if (m.Event.Alert.startsWith(QStringLiteral("The command key is lost")) && m.Event.Alert.contains(QStringLiteral("key=\"ask\"")))
      told = true;
  EXPECT_TRUE(told);
}

}  // namespace
