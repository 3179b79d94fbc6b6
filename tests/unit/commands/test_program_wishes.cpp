// The wishes of a command file read in one pass, against the pair reader they must
// agree with: the value of each program's first pair, "0" and "1" only.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

#include "core/commands/program_wishes.h"
#include "core/support/text_utils.h"
#include "support/qt_printers.h"

namespace {

// What the pair reader makes of the text for program `position` (0 for P1).
TProgramWish ByPairReader(const QString& text, int position) {
  const QString v = GetQuotedValue(text, QStringLiteral("P%1").arg(position + 1));
  if (v == QLatin1String("0")) return TProgramWish::Off;
  if (v == QLatin1String("1")) return TProgramWish::On;
  return TProgramWish::None;
}

QString Show(const TProgramWishes& w) {
  QString s;
  for (TProgramWish x : w) s += x == TProgramWish::None ? QLatin1Char('.') : QLatin1Char(char(x));
  return s;
}

// Every program's wish as the pair reader would give it.
void ExpectAsThePairReader(const QString& text, const char* why) {
  TProgramWishes expected;
  for (int i = 0; i < kCommandPrograms; ++i) expected[size_t(i)] = ByPairReader(text, i);
  EXPECT_EQ(Show(ParseProgramWishes(text)), Show(expected)) << why << ": " << text.toStdString();
}

// P1..P32 as the wish string Show gives, from a few programs' wishes.
QString Wishes(std::initializer_list<std::pair<int, char>> set) {
  QString s(kCommandPrograms, QLatin1Char('.'));
  for (const auto& [number, state] : set) s[number - 1] = QLatin1Char(state);
  return s;
}

TEST(CommandWishes, TrickyFilesReadAsThePairReaderReadsThem) {
  const struct {
    const char* why;
    QString text;
    QString wishes;  // as Show writes them: '.' none, '0', '1'
  } cases[] = {
      {"plain lines", "P1=\"0\"\r\nP2=\"1\"\r\n", Wishes({{1, '0'}, {2, '1'}})},
      {"small letters", "p3=\"1\"", Wishes({{3, '1'}})},
      {"first pair wins", "P3=\"1\" P3=\"0\"", Wishes({{3, '1'}})},
      {"first pair wins in any case", "p3=\"0\" P3=\"1\"", Wishes({{3, '0'}})},
      {"a first pair that asks nothing still wins", "P3=\"on\" P3=\"1\"", Wishes({})},
      {"blanks in the value", "P3=\"1 \" P5=\" 0\"", Wishes({})},
      {"blanks and breaks around =", "P3 \t=\r\n \"1\"", Wishes({{3, '1'}})},
      {"pairs without blanks between", "P1=\"1\"P2=\"0\"P32=\"1\"", Wishes({{1, '1'}, {2, '0'}, {32, '1'}})},
      {"leading zero is another name", "P03=\"1\" P0=\"1\"", Wishes({})},
      {"beyond 32", "P33=\"1\" P100=\"0\" P320=\"1\"", Wishes({})},
      {"P1 and P10 apart", "P10=\"1\" P1=\"0\" P11=\"1\"", Wishes({{1, '0'}, {10, '1'}, {11, '1'}})},
      {"a longer word is another name", "XP3=\"1\" P3X=\"1\"", Wishes({})},
      {"a comma is part of the word", "P2=\"0\",P3=\"1\"", Wishes({{2, '0'}})},
      {"a quote ends the word before", "x\"P3=\"1\"", Wishes({{3, '1'}})},
      {"quotes before any = are text", "\"P3\" P4=\"1\"", Wishes({{4, '1'}})},
      {"two equals signs", "P3==\"1\" P4 = = \"1\"", Wishes({})},
      {"text between = and the quote", "P3=x\"1\"", Wishes({})},
      {"unquoted", "P5=1 P3=0", Wishes({})},
      {"never closed", "P3=\"1", Wishes({})},
      {"closed, then one never closed", "P2=\"1\" P3=\"1", Wishes({{2, '1'}})},
      {"a pair inside a value", "a=\"P3=\"\"1\"\"\" P4=\"0\"", Wishes({{4, '0'}})},
      {"doubled quotes are no 1", "P3=\"\"\"1\"\"\" P4=\"\"", Wishes({})},
      {"= inside a value", "a=\"x=y\" P3=\"1\"", Wishes({{3, '1'}})},
      {"controls and NULs around", QString::fromLatin1("\x01P3\x00=\x1f\"1\"", 9), Wishes({{3, '1'}})},
      {"NUL inside the value", QString::fromLatin1("P3=\"1\x00\"", 7), Wishes({})},
      {"other channels", "O1=\"1\" T3=\"0\" V1=\"1\" S1=\"0\" v3=\"1\"", Wishes({})},
      {"an XML-like line", "<cmd P7=\"1\" P8='0' />", Wishes({{7, '1'}})},
      {"Cyrillic before the name", QString::fromUtf8("Программа P9=\"1\""), Wishes({{9, '1'}})},
      {"Cyrillic Р is not P", QString::fromUtf8("Р3=\"1\""), Wishes({})},
      {"letters that grow in upper case", QString::fromUtf8("ßP3=\"1\" ﬀ P4=\"0\" ŉP5=\"1\""), Wishes({{4, '0'}})},
      {"a dotless i", QString::fromUtf8("ıP3=\"1\""), Wishes({})},
      {"full-width letters", QString::fromUtf8("Ｐ3=\"1\" ｐ4=\"1\""), Wishes({})},
      {"an empty name", "=\"1\" P2=\"1\"", Wishes({{2, '1'}})},
      {"empty text", "", Wishes({})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(ParseProgramWishes(c.text)), c.wishes) << c.why;
    ExpectAsThePairReader(c.text, c.why);
  }
}

// Files made of the pieces the readers care about, thousands of them: every one reads
// the same in one pass as with the pair reader.
TEST(CommandWishes, RandomFilesReadAsThePairReaderReadsThem) {
  const QStringList pieces = {
      "P", "p", "1", "3", "0", "2", "=", "\"", "\"\"", " ", "\t", "\r\n", QString(QChar(0)), "x",
      ",", "<", "/>", QString::fromUtf8("ß"), QString::fromUtf8("ı"), QString::fromUtf8("Я"),
      "P1=\"1\"", "p12=\"0\"", " P32 = \"1\"", "P3=\"", "=\"", "P10=\"0\" ",
  };
  QRandomGenerator random(8036);
  for (int n = 0; n < 4000; ++n) {
    QString text;
    const int count = int(random.bounded(1, 40));
    for (int k = 0; k < count; ++k) text += pieces[int(random.bounded(qsizetype(pieces.size())))];
    ExpectAsThePairReader(text, "random");
    if (HasFailure()) break;
  }
}

// The 64 KB a command file may hold: a file of them in the worst form the reader knows
// (many pairs, each named after a program) reads the same too.
TEST(CommandWishes, AFullFileOfPairsReadsAsThePairReaderReadsIt) {
  QString text;
  QRandomGenerator random(13);
  while (text.size() < 64 * 1024 - 16)
    text += QStringLiteral("p%1=\"%2\" ").arg(random.bounded(1, 40)).arg(random.bounded(0, 3));
  ExpectAsThePairReader(text, "full");
}

}  // namespace
