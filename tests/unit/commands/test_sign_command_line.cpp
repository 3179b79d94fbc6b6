// The options of the signing tool on the command line.
#include <gtest/gtest.h>

#include "core/app/command_line.h"

namespace {

TEST(SignCommandLine, OptionsAreReadWithTheirValues) {
  TCommandLine line = ParseCommandLine({QStringLiteral("--sign-command"), QStringLiteral("P3=\"1\" P5=\"0\""),
                                        QStringLiteral("--expires"), QStringLiteral("12h"), QStringLiteral("--seq=42"),
                                        QStringLiteral("--dir"), QStringLiteral("/tmp")});
  EXPECT_TRUE(line.Error.isEmpty()) << line.Error.toStdString();
  EXPECT_TRUE(line.SignCommand);
  EXPECT_EQ(line.SignPairs, QStringLiteral("P3=\"1\" P5=\"0\""));
  EXPECT_EQ(line.SignExpires, QStringLiteral("12h"));
  EXPECT_EQ(line.SignSeq, QStringLiteral("42"));
  EXPECT_EQ(line.Dir, QStringLiteral("/tmp"));

  line = ParseCommandLine({QStringLiteral("--sign-command=P3=\"1\"")});
  EXPECT_TRUE(line.SignCommand);
  EXPECT_EQ(line.SignPairs, QStringLiteral("P3=\"1\""));

  EXPECT_FALSE(ParseCommandLine({QStringLiteral("--headless")}).SignCommand);
}

TEST(SignCommandLine, MisusedOptionsSayWhy) {
  const struct {
    QStringList args;
    const char* error;
  } cases[] = {
      {{QStringLiteral("--sign-command")}, "--sign-command needs a value"},
      {{QStringLiteral("--sign-command"), QStringLiteral("P3=\"1\""), QStringLiteral("--seq")}, "--seq needs a value"},
      {{QStringLiteral("--expires"), QStringLiteral("12h")}, "--expires and --seq go with --sign-command"},
      {{QStringLiteral("--headless"), QStringLiteral("--seq"), QStringLiteral("4")},
       "--expires and --seq go with --sign-command"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseCommandLine(c.args).Error, QLatin1String(c.error)) << c.args.join(' ').toStdString();
  EXPECT_TRUE(CommandLineHelp(QStringLiteral("tarnhof")).contains(QStringLiteral("--sign-command")));
}

}  // namespace
