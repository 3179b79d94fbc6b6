/*
 * Checks how simulator values are set and read back by name, singly and from a scenario text.
 * SetValue parses one name and value into TValues and reports a refusal through its error text,
 * while GetValue turns the stored value back into text. LoadScenario takes a series of such
 * assignments and must leave the values alone when one line is bad.
 */
#include <gtest/gtest.h>

#include "sim_values.h"

namespace {

TEST(SimValues, SetAndGetBack) {
  sim::TValues values;
  // The third column differs where the text is normalised: blanks are trimmed, and -1 for an
  // analog input comes back as the 16-bit word 65535. Names match in either case.
  struct {
    const char* name;
    const char* value;
    const char* back;
  } const cases[] = {
      {"T5", "21.57", "21.57"}, {"t32", "-0.5", "-0.5"}, {"T1", " 20 ", "20"},
      {"O12", "1", "1"},        {"A2", "65535", "65535"}, {"A1", "-1", "65535"},
      {"P32", "1", "1"},        {"P2", "7", "7"},         {"VERSION", "1.90", "1.90"},
      {"S1", "Дача", "Дача"},   {"menu", "5", "5"},        {"MENU", "0", "0"},
  };
  for (const auto& c : cases) {
    QString error;
    ASSERT_TRUE(sim::SetValue(values, QString::fromUtf8(c.name), QString::fromUtf8(c.value), &error))
        << c.name << "=" << c.value << ": " << error.toStdString();
    EXPECT_EQ(sim::GetValue(values, QString::fromUtf8(c.name)), QString::fromUtf8(c.back)) << c.name;
  }
  ASSERT_TRUE(sim::SetValue(values, QStringLiteral("T5"), QStringLiteral("none")));
  // A sensor without a reading gives an empty string; an empty optional is kept for unknown names,
  // such as X1 in the next test.
  EXPECT_EQ(sim::GetValue(values, QStringLiteral("T5")), QString());
  EXPECT_FALSE(values.temperatures[4].has_value());
}

TEST(SimValues, RefusesBadNamesAndValuesAndKeepsTheOldOnes) {
  sim::TValues values;
  values.programs[0] = 1;
  // Many rows sit just past a limit, such as T33, O13 or P1=256. 400 degrees would be 40000
  // hundredths, more than a qint16 can hold.
  struct {
    const char* name;
    const char* value;
  } const cases[] = {
      {"T0", "1"},     {"T33", "1"},   {"T05", "1"},  {"T5", "warm"}, {"T5", "400"},
      {"O13", "1"},    {"O1", "2"},    {"A3", "1"},   {"A1", "65536"}, {"P1", "256"},
      {"P1", "-1"},    {"P1", "on"},   {"MENU", "65"}, {"MENU", "x"},  {"X1", "1"},
      {"", "1"},
  };
  for (const auto& c : cases) {
    QString error;
    EXPECT_FALSE(sim::SetValue(values, QString::fromUtf8(c.name), QString::fromUtf8(c.value), &error))
        << c.name << "=" << c.value;
    EXPECT_FALSE(error.isEmpty());
  }
  EXPECT_EQ(values.programs[0], 1);
  EXPECT_FALSE(sim::GetValue(values, QStringLiteral("X1")));
}

TEST(SimValues, ScenarioLinesWithCommentsAllOrNothing) {
  sim::TValues values;
  QString error;
  // The text mixes both line endings, an empty line and an indented comment, none of which may
  // disturb the assignments.
  ASSERT_TRUE(sim::LoadScenario(values,
                                QStringLiteral("# a winter evening\r\nT1=-7.25\n\n  # inside\nT2=21.5\r\n"
                                               "O3=1\nS2=Мороз\n"),
                                &error))
      << error.toStdString();
  EXPECT_EQ(values.temperatures[0], qint16(-725));
  EXPECT_EQ(values.temperatures[1], qint16(2150));
  EXPECT_TRUE(values.outputs[2]);
  EXPECT_EQ(values.idleLine2, QStringLiteral("Мороз"));

  sim::TValues other;
  // T1 and P1 are valid, but the third line has no assignment, so neither may be kept. The error
  // counts lines from 1.
  EXPECT_FALSE(sim::LoadScenario(other, QStringLiteral("T1=20\nP1=1\nnonsense\n"), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("line 3"))) << error.toStdString();
  EXPECT_FALSE(other.temperatures[0].has_value());
  EXPECT_EQ(other.programs[0], 0);
}

}  // namespace
