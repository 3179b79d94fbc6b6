// Reading one history line into its fixed record, and its time alone.
#include <gtest/gtest.h>

#include <vector>

#include "core/history/data_lines.h"
#include "core/support/text_forms.h"

namespace {

struct TReading {
  char Letter;  // T, A, O, P
  int Index;
  double Value;
};

struct TLineCase {
  const char* Name;
  QByteArray Text;
  TDateTime Time;
  std::vector<TReading> Readings;  // every other field must read 0
};

TDateTime At(int y, int m, int d, int h, int n) { return EncodeDateTime(y, m, d, h, n, 0); }

// The whole record, field by field: what the case names and 0 everywhere else, slot 0
// of every array included. A write beside the field meant shows up here.
void ExpectRecord(const TDataLine& line, const TLineCase& c) {
  TDataLine expected;
  for (const TReading& r : c.Readings) {
    switch (r.Letter) {
      case 'T': expected.Temp.at(r.Index) = r.Value; break;
      case 'A': expected.Analog.at(r.Index) = r.Value; break;
      case 'O': expected.Output.at(r.Index) = quint8(r.Value); break;
      case 'P': expected.Prog.at(r.Index) = quint8(r.Value); break;
    }
  }
  EXPECT_DOUBLE_EQ(line.Time, c.Time);
  for (int i = 0; i <= TDataLine::kTempCount; ++i)
    EXPECT_DOUBLE_EQ(line.Temp[i], expected.Temp[i]) << "T" << i;
  for (int i = 0; i <= TDataLine::kAnalogCount; ++i)
    EXPECT_DOUBLE_EQ(line.Analog[i], expected.Analog[i]) << "A" << i;
  for (int i = 0; i <= TDataLine::kOutputCount; ++i)
    EXPECT_EQ(line.Output[i], expected.Output[i]) << "O" << i;
  for (int i = 0; i <= TDataLine::kProgCount; ++i)
    EXPECT_EQ(line.Prog[i], expected.Prog[i]) << "P" << i;
}

TEST(DataLine, ReadsTheFieldsOfALine) {
  const TDateTime t = At(2024, 5, 1, 13, 45);
  const std::vector<TLineCase> cases = {
      {"time only", R"(<list t="2024-05-01_13:45" />)", t, {}},
      {"the writer's form",
       R"(<list t="2024-05-01_13:45" T1="21.5" T2="-3.0" A1="12.4" O3="1" P1="1" />)",
       t,
       {{'T', 1, 21.5}, {'T', 2, -3.0}, {'A', 1, 12.4}, {'O', 3, 1}, {'P', 1, 1}}},
      {"last channel of each group",
       R"(<list t="2024-05-01_13:45" T32="-40.2" A2="99.9" O12="1" P32="255" />)",
       t,
       {{'T', 32, -40.2}, {'A', 2, 99.9}, {'O', 12, 1}, {'P', 32, 255}}},
      {"blanks around the equals sign, unquoted values",
       "<list t = \"2024-05-01_13:45\" T1 = 21.5 A2=\t7 O3 =1 P10= 4 />",
       t,
       {{'T', 1, 21.5}, {'A', 2, 7}, {'O', 3, 1}, {'P', 10, 4}}},
      {"line break around the equals sign", "<list t=\"2024-05-01_13:45\" T4\r\n=\r\n\"8.5\" />",
       t, {{'T', 4, 8.5}}},
      {"dotted date is day.month.year", R"(<list t="01.05.2024 13:45" T1="1.5" />)", t,
       {{'T', 1, 1.5}}},
      {"slashed date is month/day/year", R"(<list t="05/01/2024 13:45" />)", t, {}},
      {"seconds are read too", R"(<list t="2024-05-01_13:45:30" />)",
       EncodeDateTime(2024, 5, 1, 13, 45, 30), {}},
      {"a repeated name keeps the later value",
       R"(<list t="2024-05-01_13:45" T1="21.5" O2="1" T1="19.0" O2="0" />)", t,
       {{'T', 1, 19.0}}},
      {"comma and blanks in numbers", R"(<list t="2024-05-01_13:45" A1="12,4" T3="1 234.5" T4="2.5e1" />)",
       t, {{'A', 1, 12.4}, {'T', 3, 1234.5}, {'T', 4, 25.0}}},
      {"leading zeros in the channel number", R"(<list t="2024-05-01_13:45" T01="5" P007="3" />)",
       t, {{'T', 1, 5}, {'P', 7, 3}}},
      {"no time", R"(<list T1="5" />)", 0, {{'T', 1, 5}}},
      {"unreadable time", R"(<list t="yesterday" T1="5" />)", 0, {{'T', 1, 5}}},
      {"impossible date", R"(<list t="2024-02-30_13:45" />)", 0, {}},
      {"unreadable readings store 0",
       R"(<list t="2024-05-01_13:45" T1="21.5" T1="warm" O1="1" O1="on" T2="" />)", t, {}},
      {"a value never closed is empty", R"(<list t="2024-05-01_13:45" T1="21.5 />)", t, {}},
      {"digits to the end of the line", R"(<list t="2024-05-01_13:45" T5)", t, {}},
      {"letter without a number", R"(<list t="2024-05-01_13:45" T="4" P="1" />)", t, {}},
      // Indexes outside the record and byte values outside 0..255 are ignored; the
      // earlier value of a channel stays.
      {"indexes outside the record",
       R"(<list t="2024-05-01_13:45" T0="1" T33="2" A0="3" A3="4" O0="1" O13="1" P0="5" P33="6" T4294967297="7" />)",
       t, {}},
      {"byte values outside 0..255",
       R"(<list t="2024-05-01_13:45" O1="1" O1="256" P2="7" P2="-1" P3="1000" P4="255" />)", t,
       {{'O', 1, 1}, {'P', 2, 7}, {'P', 4, 255}}},
      {"numbers of every form the integer reader knows",
       R"(<list t="2024-05-01_13:45" P1="$1F" P2=" 12" P3="1.0" />)", t,
       {{'P', 1, 31}, {'P', 2, 12}}},
  };
  for (const TLineCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectRecord(TDataLine(c.Text), c);
    EXPECT_DOUBLE_EQ(ReadLineTime(c.Text.constData(), c.Text.size()), c.Time);
  }
}

// The time alone is the record's time for any text: a later t wins, a t inside a
// value or a word counts, NUL bytes are data.
TEST(DataLine, TimeAloneIsTheRecordsTime) {
  const QByteArray texts[] = {
      QByteArray("x\0y t=\"1\"", 9),
      QByteArray(),
      "<list t=\"2024-05-01_13:45\" t=\"2024-05-02_13:45\" />",
      "<list t=\"2024-05-01_13:45\" T1=\"t=2024-05-03\" />",
      "<list t=\"2024-05-01_13:45\" P1=\"1\" at=\"2024-05-04_10:00\" />",
      "<list t=\"2024-05-01_13:45\" list />",
      "<list t=\"2024-05-01_13:45 />",
      "t=\"2024-05-01_13:45\"\"t\"",
      "t",
  };
  for (const QByteArray& text : texts) {
    const TDateTime record = TDataLine(text).Time;
    EXPECT_EQ(ReadLineTime(text.constData(), text.size()), record) << text.constData();
  }
  EXPECT_EQ(TDataLine(QByteArray()).Time, 0.0);
  EXPECT_DOUBLE_EQ(ReadLineTime(texts[4].constData(), texts[4].size()), At(2024, 5, 4, 10, 0));
}

}  // namespace
