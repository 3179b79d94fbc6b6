// NAME="value" pairs, numbered history fields, search and replace, words and padding.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "core/support/text_utils.h"
#include "support/qt_printers.h"

namespace {

struct TGetCase {
  const char* Why;
  QString Text;
  QString Name;
  QString Expected;
};

TEST(SupportTextUtils, GetQuotedValueTable) {
  const QString commands = QStringLiteral("P1=\"0\"\r\nP2=\"1\"\r\n");
  const std::vector<TGetCase> cases = {
      {"first line", commands, "P1", "0"},
      {"second line", commands, "P2", "1"},
      {"small letters", commands, "p2", "1"},
      {"missing name", commands, "P3", ""},
      {"blanks around =", "a  =  \"x\"", "a", "x"},
      {"line breaks around =", "a\r\n=\r\n\"x\"", "A", "x"},
      {"tab before the name", "\ta=\"x\"", "a", "x"},
      {"second pair right after the first quote", "a=\"1\"b=\"2\"", "b", "2"},
      {"xb is another word", "xb=\"1\" b=\"2\"", "b", "2"},
      {"xb asked, found", "xb=\"1\" b=\"2\"", "xb", "1"},
      {"a comma belongs to the word", "x=\"1\",b=\"2\"", "b", ""},
      {"doubled quotes read single", "v=\"say \"\"hi\"\"\"", "v", "say \"hi\""},
      {"empty value", "v=\"\" w=\"2\"", "v", ""},
      {"pair after an empty value", "v=\"\" w=\"2\"", "w", "2"},
      {"empty name", "a=\"1\"", "", ""},
      {"no equals sign", "a \"1\"", "a", ""},
      {"quote before any = is ordinary text", "\"x\" a=\"1\"", "a", "1"},
      {"first pair wins", "a=\"1\" a=\"2\"", "a", "1"},
      {"value never closed", "a=\"open", "a", ""},
      {"closed pair before an open one", "a=\"1\" b=\"open", "a", "1"},
      {"= inside a value", "a=\"x=y\" b=\"2\"", "b", "2"},
      {"Cyrillic names fold", QString::fromUtf8("имя=\"1\""), QString::fromUtf8("ИМЯ"), "1"},
      {"history line", "<list t=\"2024-05-01_13:05\" T5=\"21.6\" />", "T5", "21.6"},
      {"history time", "<list t=\"2024-05-01_13:05\" T5=\"21.6\" />", "t", "2024-05-01_13:05"},
  };
  for (const TGetCase& c : cases) EXPECT_EQ(GetQuotedValue(c.Text, c.Name), c.Expected) << c.Why;
}

TEST(SupportTextUtils, SetQuotedValueReplacesInPlaceOrAppends) {
  struct TCase {
    const char* Why;
    QString Text, Name, Value, Expected;
  };
  const std::vector<TCase> cases = {
      {"empty text", "", "T5", "21.6", " T5=\"21.6\""},
      {"replaced in place", "<list t=\"x\" T5=\"1\" />", "t5", "2", "<list t=\"x\" T5=\"2\" />"},
      {"appended, case kept", "<list", "Ab", "v", "<list Ab=\"v\""},
      {"quotes doubled", "", "v", "say \"hi\"", " v=\"say \"\"hi\"\"\""},
      {"spacing around = kept", "a = \"1\" b=\"2\"", "a", "33", "a = \"33\" b=\"2\""},
      {"an open value counts as none", "a=\"open", "a", "1", "a=\"open a=\"1\""},
  };
  for (const TCase& c : cases) EXPECT_EQ(SetQuotedValue(c.Text, c.Name, c.Value), c.Expected) << c.Why;

  // Two calls for one name leave a single pair with the last value; doubled quotes
  // read back single.
  QString line = SetQuotedValue(QString(), "P1", "0");
  line = SetQuotedValue(line, "P1", "x\"y");
  EXPECT_EQ(line, " P1=\"x\"\"y\"");
  EXPECT_EQ(GetQuotedValue(line, "p1"), "x\"y");
  EXPECT_EQ(QuotePositions(line), (QList<int>{5, 10}));
}

TEST(SupportTextUtils, QuotePositionsPairsAndOpenValue) {
  EXPECT_EQ(QuotePositions("a=\"1\" b=\"22\""), (QList<int>{3, 5, 9, 12}));
  EXPECT_EQ(QuotePositions("\"x\" a=\"\"\"\""), (QList<int>{7, 10}));  // a value of one quote
  EXPECT_EQ(QuotePositions("a=\"open"), (QList<int>{3}));
  EXPECT_EQ(QuotePositions("no pairs \"here\""), (QList<int>{}));
}

TEST(SupportTextUtils, ReadNumberedValueTable) {
  struct TCase {
    const char* Why;
    QByteArray Text;
    int Start;
    int Number;
    QByteArray Value;
  };
  const std::vector<TCase> cases = {
      {"digits, blanks, =, blanks, quoted", "T12  =  \"21.5\" x", 2, 12, "21.5"},
      {"time field started at =", "t=\"2024-05-01_13:05\"", 2, -1, "2024-05-01_13:05"},
      {"bare value ends at a blank", "A1=3.25 T1=\"1\"", 2, 1, "3.25"},
      {"bare value ends at a control byte", "A1=3.25\r\n", 2, 1, "3.25"},
      {"bare value to the end", "A1=3.25", 2, 1, "3.25"},
      {"digits to the end of the line", "T12", 2, -1, ""},
      {"no = after the digits", "T12 x=\"1\"", 2, 12, ""},
      {"unclosed quote", "T1=\"abc", 2, 1, ""},
      {"empty quoted value", "T1=\"\"", 2, 1, ""},
      {"no doubled-quote escape", "T1=\"a\"\"b\"", 2, 1, "a"},
      {"nothing after =", "T1=   ", 2, 1, ""},
      {"number too large for an int", "T99999999999=\"v\"", 2, -1, "v"},
      {"start beyond the end", "T1", 5, -1, ""},
      {"start before the text", "T1=\"v\"", 0, -1, ""},
      {"empty text", "", 1, -1, ""},
      {"long bare value cut to 255 bytes", "A1=" + QByteArray(300, '7'), 2, 1, QByteArray(255, '7')},
      {"long quoted value cut to 255 bytes", "A1=\"" + QByteArray(300, '7') + "\"", 2, 1,
       QByteArray(255, '7')},
      {"long unclosed quoted value", "A1=\"" + QByteArray(300, '7'), 2, 1, ""},
  };
  for (const TCase& c : cases) {
    const TNumberedValue v = ReadNumberedValue(c.Text, c.Start);
    EXPECT_EQ(v.Number, c.Number) << c.Why;
    EXPECT_EQ(v.Value, c.Value) << c.Why;
  }
}

TEST(SupportTextUtils, SearchAndReplaceTable) {
  EXPECT_EQ(PosFrom("ab", "xabab", 1), 2);
  EXPECT_EQ(PosFrom("ab", "xabab", 3), 4);
  EXPECT_EQ(PosFrom("ab", "xabab", 5), 0);
  EXPECT_EQ(PosFrom("", "xabab", 1), 0);
  EXPECT_EQ(PosFrom("ab", "xabab", 99), 0);

  EXPECT_EQ(BytePosIgnoreCase("<?XML", "  <?xml version"), 3);
  EXPECT_EQ(BytePosIgnoreCase("utf-8", "charset=UTF-8"), 9);
  EXPECT_EQ(BytePosIgnoreCase("\xC0", "\xE0"), 0);  // only a-z fold
  EXPECT_EQ(BytePosIgnoreCase("aab", "aaab"), 2);  // steps back after a partial match
  EXPECT_EQ(BytePosIgnoreCase("", "abc"), 0);
  EXPECT_EQ(BytePosIgnoreCase("abcd", "abc"), 0);

  EXPECT_TRUE(StartsWith("", "abc"));
  EXPECT_TRUE(EndsWith("", ""));
  EXPECT_TRUE(StartsWith(QString(""), QString()));  // an empty prefix of a null text
  EXPECT_TRUE(EndsWith(QString(""), QString()));
  EXPECT_TRUE(StartsWith(QString(), QString()));
  EXPECT_FALSE(StartsWith("a", QString()));
  EXPECT_FALSE(StartsWith("abcd", "abc"));
  EXPECT_FALSE(EndsWith("C", "abc"));
  EXPECT_TRUE(EndsWith("bc", "abc"));

  struct TCase {
    QString Text, Find, Repl, Expected;
  };
  const std::vector<TCase> all = {
      {"\r\n\r\n\r\n\r\n", "\r\n\r\n\r\n", "\r\n\r\n", "\r\n\r\n\r\n"},
      {"aaa", "a", "aa", "aaaaaa"},  // the replacement is not searched again
      {"a,b,,c", ",", "", "abc"},
      {"abc", "", "x", "abc"},
      {"1.5", ".", ",", "1,5"},
      {"Aa", "a", "b", "Ab"},
  };
  for (const TCase& c : all) EXPECT_EQ(ReplaceAll(c.Text, c.Find, c.Repl), c.Expected) << c.Text;

  const std::vector<TCase> spans = {
      {"a<b>c<d e>f", "<", " ", "a c f"},
      {"a<b>c<d", "<", " ", "a c<d"},
      {"debug2024-05-01(0).log", "(", "(7)", "debug2024-05-01(7).log"},
      {"x(1)y(2)", "(", "(3)", "x(3)y(3)"},
      {"no marks", "<", " ", "no marks"},
      {"<<a>>", "<", "_", "_>"},
  };
  for (const TCase& c : spans) {
    const QString end = c.Find == "<" ? ">" : ")";
    EXPECT_EQ(ReplaceSpans(c.Text, c.Find, end, c.Repl), c.Expected) << c.Text;
  }
  EXPECT_EQ(ReplaceSpans("a-b-c", "-", "", "+"), "a+b+c");  // no end mark: ReplaceAll
  EXPECT_EQ(ReplaceSpans("a<b>", "", ">", "+"), "a<b>");    // no start mark: nothing found
}

TEST(SupportTextUtils, WordsBlanksAndNumbers) {
  EXPECT_EQ(CollapseBlanks("  a\t\r\n b  "), " a b ");
  EXPECT_EQ(CollapseBlanks(QString(QChar(0)) + "x"), " x");
  EXPECT_EQ(CollapseBlanks(""), "");

  EXPECT_EQ(SplitText("a,,b,", u','), (QStringList{"a", "b", ""}));
  EXPECT_EQ(SplitText(",a", u','), (QStringList{"a"}));
  EXPECT_EQ(SplitText("", u','), (QStringList{}));
  EXPECT_EQ(SplitText(",", u','), (QStringList{""}));
  EXPECT_EQ(SplitText("abc", u','), (QStringList{"abc"}));

  EXPECT_EQ(PadLeft("5", 2, '0'), "05");
  EXPECT_EQ(PadLeft("123", 2, '0'), "123");
  EXPECT_EQ(PadLeft("1.5", 6, ' '), "   1.5");
  EXPECT_EQ(PadLeft("x", -3, ' '), "x");

  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-42), "-42");
  EXPECT_EQ(IntToText(std::numeric_limits<qint64>::min()), "-9223372036854775808");
  EXPECT_EQ(IntToText(1234567), "1234567");
}

}  // namespace
