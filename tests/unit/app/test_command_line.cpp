// The executable's options.
#include <gtest/gtest.h>

#include <vector>

#include "core/app/command_line.h"

namespace {

QStringList Args(const std::vector<const char*>& list) {
  QStringList out;
  for (const char* a : list) out << QString::fromUtf8(a);
  return out;
}

TEST(AppCommandLine, OptionsAreRead) {
  const TCommandLine none = ParseCommandLine({});
  EXPECT_FALSE(none.Headless);
  EXPECT_EQ(none.CycleMs, 10000);
  EXPECT_TRUE(none.Dir.isEmpty());
  EXPECT_TRUE(none.Error.isEmpty());

  const TCommandLine all = ParseCommandLine(Args({"--headless", "--dir", "/tmp/haus", "--cycle-ms", "250"}));
  EXPECT_TRUE(all.Headless);
  EXPECT_EQ(all.Dir, QStringLiteral("/tmp/haus"));
  EXPECT_EQ(all.CycleMs, 250);
  EXPECT_TRUE(all.Error.isEmpty());

  const TCommandLine inlined = ParseCommandLine(Args({"--dir=/srv/t f", "--cycle-ms=1000"}));
  EXPECT_EQ(inlined.Dir, QStringLiteral("/srv/t f"));
  EXPECT_EQ(inlined.CycleMs, 1000);
  EXPECT_TRUE(ParseCommandLine(Args({"-h"})).Help);
  EXPECT_TRUE(ParseCommandLine(Args({"--help"})).Help);
  EXPECT_TRUE(ParseCommandLine(Args({"--version"})).Version);
  EXPECT_FALSE(none.CheckConfig);
  const TCommandLine check = ParseCommandLine(Args({"--check-config", "--dir", "/srv/haus"}));
  EXPECT_TRUE(check.CheckConfig);
  EXPECT_EQ(check.Dir, QStringLiteral("/srv/haus"));
  EXPECT_TRUE(check.Error.isEmpty());
  EXPECT_FALSE(none.TestAlert);
  const TCommandLine test = ParseCommandLine(Args({"--test-alert", "--dir", "/srv/haus"}));
  EXPECT_TRUE(test.TestAlert);
  EXPECT_FALSE(test.CheckConfig);
  EXPECT_EQ(test.Dir, QStringLiteral("/srv/haus"));
  EXPECT_FALSE(none.SetCredentials || none.ForgetCredentials);
  const TCommandLine set = ParseCommandLine(Args({"--set-credentials", "--dir", "/var/lib/tarnhof"}));
  EXPECT_TRUE(set.SetCredentials && !set.ForgetCredentials && set.Error.isEmpty());
  EXPECT_EQ(set.Dir, QStringLiteral("/var/lib/tarnhof"));
  const TCommandLine forget = ParseCommandLine(Args({"--forget-credentials"}));
  EXPECT_TRUE(forget.ForgetCredentials && !forget.SetCredentials && forget.Error.isEmpty());
  EXPECT_TRUE(none.Picture.isEmpty());
  for (const char* period : {"day", "week", "month", "year"})
    EXPECT_EQ(ParseCommandLine(Args({"--picture", period})).Picture, QString::fromLatin1(period));
}

TEST(AppCommandLine, BadArgumentsSayWhy) {
  const struct {
    std::vector<const char*> args;
    const char* says;
  } cases[] = {
      {{"--dir"}, "--dir needs a value"},
      {{"--dir="}, "--dir needs a folder"},
      {{"--cycle-ms", "abc"}, "--cycle-ms takes milliseconds"},
      {{"--cycle-ms", "5"}, "--cycle-ms takes milliseconds"},
      {{"--cycle-ms", "1.5"}, "--cycle-ms takes milliseconds"},
      {{"--headless=yes"}, "unknown option \"--headless=yes\""},
      {{"--check-config=tarnhof.xml"}, "unknown option \"--check-config=tarnhof.xml\""},
      {{"--test-alert=mail"}, "unknown option \"--test-alert=mail\""},
      {{"--picture", "yearly"}, "--picture takes day, week, month or year"},
      {{"--picture"}, "--picture needs a value"},
      {{"--frobnicate"}, "unknown option \"--frobnicate\""},
      {{"tarnhof.xml"}, "unknown option \"tarnhof.xml\""},
      {{"--set-credentials", "--forget-credentials"}, "--set-credentials and --forget-credentials go one at a time"},
      {{"--set-credentials=anna"}, "unknown option \"--set-credentials=anna\""},
  };
  for (const auto& c : cases) {
    const TCommandLine line = ParseCommandLine(Args(c.args));
    EXPECT_TRUE(line.Error.startsWith(QString::fromUtf8(c.says))) << line.Error.toStdString();
  }
}

// --clock-rate alone speeds up the timers: the cycle's 10 s and the tick's second of
// the program's clock in real milliseconds; --cycle-ms stays real milliseconds.
TEST(AppCommandLine, TheClockRateScalesTheTimers) {
  const struct {
    std::vector<const char*> args;
    int cycleMs, tickMs;
  } cases[] = {
      {{}, 10000, 1000},
      {{"--clock-rate", "10"}, 1000, 100},
      {{"--clock-rate", "300"}, 33, 3},
      {{"--clock-rate", "1000"}, 10, 1},
      {{"--cycle-ms", "300", "--clock-rate", "10"}, 300, 100},
      {{"--clock-rate", "1000", "--cycle-ms", "250"}, 250, 1},
  };
  for (const auto& c : cases) {
    const TCommandLine line = ParseCommandLine(Args(c.args));
    ASSERT_TRUE(line.Error.isEmpty()) << line.Error.toStdString();
    EXPECT_EQ(CycleTimerMs(line), c.cycleMs);
    EXPECT_EQ(TickTimerMs(line), c.tickMs);
  }
}

TEST(AppCommandLine, HelpNamesEveryOption) {
  const QString help = CommandLineHelp(QStringLiteral("tarnhof"));
  for (const char* option : {"--headless", "--dir FOLDER", "--cycle-ms", "--help", "--version", "tarnhof.xml",
                             "--picture", "--check-config [--dir FOLDER]", "--test-alert [--dir FOLDER]", "--set-credentials",
                             "--forget-credentials"})
    EXPECT_TRUE(help.contains(QString::fromUtf8(option))) << option;
}

}  // namespace
