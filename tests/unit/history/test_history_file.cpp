// Loading the history file: line breaks, skipped and hostile lines, encodings, the
// pieces the file is read in, and the look at pending events every 24 lines.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "core/history/data_lines.h"
#include "core/history/history_file.h"
#include "core/support/runtime.h"
#include "core/support/text_forms.h"
#include "support/test_clock.h"

namespace {

class HistoryFile : public ::testing::Test {
 protected:
  QString Write(const QByteArray& bytes, const QString& name = QStringLiteral("tarnhof.log")) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_EQ(f.write(bytes), bytes.size());
    return path;
  }
  static QByteArrayList Texts(const TDataLines& lines) {
    QByteArrayList texts;
    for (int i = 0; i < lines.Count(); ++i) texts << lines[i]->Text;
    return texts;
  }

  QTemporaryDir dir_;
  TTestPump pump_;
  ScopedServices services_{nullptr, &pump_, nullptr};
};

// A line as the program writes it, for hour h.
QByteArray Line(int h) {
  return QByteArray("<list t=\"2024-05-01_") + QByteArray::number(h).rightJustified(2, '0') +
         ":00\" T1=\"" + QByteArray::number(h) + ".5\" O2=\"1\" />";
}

QByteArray Utf16Le(const QByteArray& ascii) {
  QByteArray out("\xFF\xFE");
  for (char c : ascii) out.append(c).append('\0');
  return out;
}

TEST_F(HistoryFile, TakesTheLinesThatCanBeRead) {
  const QByteArray a = Line(1), b = Line(2), c = Line(3);
  const QByteArray garbage("\x01\xFF t=\x00\"\"\"=\"T99=\"P=\"\xFE", 18);
  struct TCase {
    const char* Name;
    QByteArray Bytes;
    QByteArrayList Expected;
  };
  const std::vector<TCase> cases = {
      {"empty file", "", {}},
      {"CR LF", a + "\r\n" + b + "\r\n", {a, b}},
      {"LF", a + "\n" + b + "\n", {a, b}},
      {"CR", a + "\r" + b + "\r", {a, b}},
      {"mixed breaks, no break at the end", a + "\r\n" + b + "\r" + c + "\n" + a, {a, b, c, a}},
      {"blank lines and lines without t= are skipped",
       "\r\n\r\n" + a + "\r\nnoise\r\n<list T1=\"5\" />\r\nT=1\r\n\r\n" + b, {a, b}},
      {"a truncated last line is kept", a + "\r\n<list t=\"2024-05-01_13:45\" T1=\"2",
       {a, "<list t=\"2024-05-01_13:45\" T1=\"2"}},
      {"hostile lines are kept as they are",
       a + "\r\n" + garbage + "\r\nt=\r\n" + QByteArray(100000, '"') + "t=\r\n" + b,
       {a, garbage, "t=", QByteArray(100000, '"') + "t=", b}},
      {"code page bytes pass unchanged", "<list t=\"2024-05-01_13:45\" \xE3\xF0=\"1\" />",
       {"<list t=\"2024-05-01_13:45\" \xE3\xF0=\"1\" />"}},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + a + "\r\n" + b + "\r\n", {a, b}},
      {"UTF-16 byte-order mark", Utf16Le(a + "\r\n" + b + "\r\n"), {a, b}},
      {"XML declaration naming UTF-8",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + a + "\r\n" + b, {a, b}},
      // The declaration line holds "t=" (charse-t=) and is taken like any other; the
      // file is decoded as UTF-8, so the UTF-8 letters reach the line in code page 1251.
      {"declaration further down",
       a + "\r\n<HTML charset=utf-8>\r\n" + b + " \xD0\xB3\xD1\x80",
       {a, "<HTML charset=utf-8>", b + " \xE3\xF0"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDataLines lines;
    EXPECT_EQ(LoadHistory(lines, Write(c.Bytes)), c.Expected.size());
    EXPECT_EQ(Texts(lines), c.Expected);
  }
}

TEST_F(HistoryFile, ParsesWhatItLoads) {
  TDataLines lines;
  LoadHistory(lines, Write(Utf16Le(Line(7) + "\r\n" + Line(23))));
  ASSERT_EQ(lines.Count(), 2);
  EXPECT_DOUBLE_EQ(lines[0]->Time, EncodeDateTime(2024, 5, 1, 7, 0, 0));
  EXPECT_DOUBLE_EQ(lines[0]->Temp[1], 7.5);
  EXPECT_EQ(lines[0]->Output[2], 1);
  EXPECT_DOUBLE_EQ(lines.LatestTime(), EncodeDateTime(2024, 5, 1, 23, 0, 0));
}

TEST_F(HistoryFile, MissingOrUnreadableFileAddsNothing) {
  TDataLines lines;
  lines.Add(new TDataLine(Line(1)));
  EXPECT_EQ(LoadHistory(lines, dir_.filePath("missing.log")), 0);
  EXPECT_EQ(LoadHistory(lines, dir_.path()), 0);  // a folder
  EXPECT_EQ(lines.Count(), 1);
  EXPECT_EQ(pump_.Passes(), 0);
}

TEST_F(HistoryFile, AddsAfterTheLinesAlreadyThere) {
  TDataLines lines;
  lines.Add(new TDataLine(Line(1)));
  EXPECT_EQ(LoadHistory(lines, Write(Line(2) + "\r\n" + Line(3) + "\r\n")), 2);
  EXPECT_EQ(Texts(lines), QByteArrayList({Line(1), Line(2), Line(3)}));
  // A decoded file drops only what it parsed itself before it starts again.
  EXPECT_EQ(LoadHistory(lines, Write(Line(4) + "\r\n<?xml x?>\r\n" + Line(5))), 2);
  EXPECT_EQ(Texts(lines), QByteArrayList({Line(1), Line(2), Line(3), Line(4), Line(5)}));
}

TEST_F(HistoryFile, LooksAtPendingEventsEvery24Lines) {
  struct TCase {
    int Lines;
    bool Readable;  // lines with t= or without
    int ExpectedCalls;
  };
  const std::vector<TCase> cases = {
      {1, true, 1}, {24, true, 1}, {25, true, 2}, {49, true, 3}, {25, false, 2}, {48, false, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Lines << (c.Readable ? " lines" : " skipped lines"));
    QByteArray bytes;
    for (int i = 0; i < c.Lines; ++i) bytes += (c.Readable ? Line(i % 24) : "noise") + "\r\n";
    pump_.bounds.clear();
    TDataLines lines;
    LoadHistory(lines, Write(bytes));
    EXPECT_EQ(lines.Count(), c.Readable ? c.Lines : 0);
    EXPECT_EQ(pump_.Passes(), c.ExpectedCalls);
  }
}

// The file is read in pieces: a CR LF split between two pieces is one break, and a
// line split between them is one line.
TEST_F(HistoryFile, LinesAndBreaksAcrossPieces) {
  const qint64 piece = kHistoryReadChunk;
  const auto value = [](int i) { return " T2=\"" + QByteArray::number(i) + ".25\""; };
  QByteArray bytes;
  // Lines 0..10 of about 60 000 bytes, then line 11 ends with its CR as the last byte
  // of the first piece.
  for (int i = 0; i < 11; ++i) bytes += Line(i) + QByteArray(60000, ' ') + value(i) + "\r\n";
  QByteArray line11 = Line(11) + value(11);
  line11 += QByteArray(piece - 1 - bytes.size() - line11.size(), ' ');
  bytes += line11 + "\r\n";
  ASSERT_EQ(bytes.at(piece - 1), '\r');
  ASSERT_EQ(bytes.at(piece), '\n');
  for (int i = 12; i < 23; ++i) bytes += Line(i) + QByteArray(60000, ' ') + value(i) + "\r\n";
  // Line 23 has its value cut by the end of the second piece.
  QByteArray line23 = Line(23);
  // value() starts with a blank: T2="23 begins one byte after it.
  line23 += QByteArray(2 * piece - 4 - bytes.size() - line23.size(), ' ') + value(23);
  bytes += line23 + "\r\n";
  ASSERT_EQ(bytes.mid(2 * piece - 3, 6), QByteArray("T2=\"23"));

  // 24 lines: one break taken for two would make a 25th line and a second look at
  // pending events.
  TDataLines lines;
  pump_.bounds.clear();
  EXPECT_EQ(LoadHistory(lines, Write(bytes)), 24);
  EXPECT_EQ(pump_.Passes(), 1);
  ASSERT_EQ(lines.Count(), 24);
  for (int i = 0; i < 24; ++i) {
    EXPECT_DOUBLE_EQ(lines[i]->Temp[1], i + 0.5) << i;
    EXPECT_DOUBLE_EQ(lines[i]->Temp[2], i + 0.25) << i;
    EXPECT_FALSE(lines[i]->Text.contains('\r') || lines[i]->Text.contains('\n')) << i;
  }
}

}  // namespace
