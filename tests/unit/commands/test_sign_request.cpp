// What --sign-command makes of its options: the file it signs, its seq and expiry by
// default and as given, and the requests it refuses with a reason.
#include <gtest/gtest.h>

#include <QDateTime>

#include "core/commands/command_gate.h"
#include "core/commands/sign_request.h"
#include "core/support/text_forms.h"
#include "support/temp_dir.h"

namespace {

const QByteArray kKey = "0123456789abcdef";

TCommandGate Gate() {
  TCommandKey key;
  key.State = TCommandKey::TState::Valid;
  key.Utf8 = kKey;
  return TCommandGate(std::move(key), QStringLiteral("tarnhof.seq"));
}

// 2 January 2027 18:00:30 local time.
const TDateTime kNow = EncodeDateTime(2027, 1, 2, 18, 0, 30);

TEST(SignRequest, ExpiresAsASpanOrATime) {
  const struct {
    const char* text;
    TDateTime expires;  // 0: refused
  } cases[] = {
      {"24h", kNow + 1},
      {"90m", kNow + 90.0 / 1440},
      {"7d", kNow + 7},
      {"600s", kNow + 600.0 / 86400},
      {"2027-03-01_06:30", EncodeDateTime(2027, 3, 1, 6, 30, 0)},
      {"24", 0},
      {"h", 0},
      {"24H", 0},
      {"-1h", 0},
      {"1.5h", 0},
      {" 24h", 0},
      {"99999999999999h", 0},
      {"2027-03-01 06:30", 0},
      {"tomorrow", 0},
  };
  for (const auto& c : cases) {
    TDateTime expires = 0;
    const bool read = ReadExpiresOption(QLatin1String(c.text), kNow, expires);
    EXPECT_EQ(read, c.expires != 0) << c.text;
    if (read) {
      EXPECT_NEAR(expires, c.expires, 1e-9) << c.text;
    }
  }
}

TEST(SignRequest, DefaultsToTheUnixTimeAndADay) {
  TInTempDir dir;
  const TCommandGate gate = Gate();
  QString error;
  const QByteArray file = SignRequest({QStringLiteral("P3=\"1\" P5=\"0\""), QString(), QString()}, gate, kNow, error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  const TSignedCommand c = ReadSignedCommand(file, kKey);
  ASSERT_EQ(c.Fault, TSignatureFault::None);
  EXPECT_EQ(c.Seq, ToQDateTime(kNow).toSecsSinceEpoch());
  EXPECT_EQ(ExpiresText(c.Expires), QStringLiteral("2027-01-03_18:00"));
  EXPECT_EQ(c.Wishes[2], TProgramWish::On);
  EXPECT_EQ(c.Wishes[4], TProgramWish::Off);
}

// With a seq state in the folder the default seq is above the highest applied, and a
// seq given that is not is said to be refused there.
TEST(SignRequest, SeqAboveTheHighestApplied) {
  TInTempDir dir;
  const qint64 unix = ToQDateTime(kNow).toSecsSinceEpoch();
  ASSERT_TRUE(TSeqState(QStringLiteral("tarnhof.seq")).Record(unix + 1000, TSeqState::DigestOf("x")));
  const TCommandGate gate = Gate();
  QString error, warning;
  QByteArray file = SignRequest({QStringLiteral("P3=\"1\""), QString(), QString()}, gate, kNow, error, &warning);
  EXPECT_EQ(ReadSignedCommand(file, kKey).Seq, unix + 1001);
  EXPECT_TRUE(warning.isEmpty());
  // Two in a row get two seqs.
  file = SignRequest({QStringLiteral("P3=\"1\""), QString(), QString()}, gate, kNow, error, &warning);
  EXPECT_EQ(ReadSignedCommand(file, kKey).Seq, unix + 1002);
  file = SignRequest({QStringLiteral("P3=\"1\""), QStringLiteral("2h"), QStringLiteral("42")}, gate, kNow, error,
                     &warning);
  const TSignedCommand c = ReadSignedCommand(file, kKey);
  EXPECT_EQ(c.Seq, 42);
  EXPECT_EQ(ExpiresText(c.Expires), QStringLiteral("2027-01-02_20:00"));
  EXPECT_TRUE(warning.startsWith(QStringLiteral("seq 42 is not above %1").arg(unix + 1000))) << warning.toStdString();
}

TEST(SignRequest, RequestsThatCannotMakeAGoodFileAreRefused) {
  TInTempDir dir;
  const TCommandGate gate = Gate();
  const struct {
    const char *pairs, *expires, *seq, *error;
  } cases[] = {
      {"P3=1", "", "", "the commands ask nothing of any program"},
      {"P3=\"on\"", "", "", "the commands ask nothing of any program"},
      {"", "", "", "the commands ask nothing of any program"},
      {"P3=\"1\" P4=\"", "", "", "a value in the commands is never closed"},
      {"P3=\"1\" sig=\"00\"", "", "", "the commands hold sig"},
      {"seq=\"9\" P3=\"1\"", "", "", "the commands hold seq"},
      {"P3=\"1\" EXPIRES = \"2030-01-01_00:00\"", "", "", "the commands hold expires"},
      {"P3=\"1\"", "soon", "", "--expires takes a span"},
      {"P3=\"1\"", "0h", "", "--expires 2027-01-02_18:00 is not in the future"},
      {"P3=\"1\"", "20s", "", "--expires 2027-01-02_18:00 is not in the future"},
      {"P3=\"1\"", "2027-01-01_00:00", "", "--expires 2027-01-01_00:00 is not in the future"},
      {"P3=\"1\"", "", "-1", "--seq takes a decimal number"},
      {"P3=\"1\"", "", "1e9", "--seq takes a decimal number"},
  };
  for (const auto& c : cases) {
    QString error;
    const QByteArray file = SignRequest(
        {QLatin1String(c.pairs), QLatin1String(c.expires), QLatin1String(c.seq)}, gate, kNow, error);
    EXPECT_TRUE(file.isEmpty()) << c.pairs;
    EXPECT_TRUE(error.startsWith(QLatin1String(c.error))) << c.pairs << ": " << error.toStdString();
  }
}

}  // namespace
