// Loading the history file: line breaks, skipped and hostile lines, encodings, the
// pieces the file is read in, the look at pending events every 24 lines, and a long
// file read from its end back to the lines the history holds.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "core/history/data_lines.h"
#include "core/history/history_file.h"
#include "core/support/runtime.h"
#include "core/support/text_forms.h"
#include "support/history_reference.h"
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
  // Empty when the lines held are the records of `texts`, one by one; else the first
  // difference.
  static std::string Differs(const TDataLines& lines, const QByteArrayList& texts) {
    if (lines.Count() != texts.size())
      return "held " + std::to_string(lines.Count()) + " lines, expected " + std::to_string(texts.size());
    for (int i = 0; i < lines.Count(); ++i) {
      const QString d = FirstDifference(lines.Line(i), TDataLine(texts[i]));
      if (!d.isEmpty()) return "line " + std::to_string(i) + ": " + d.toStdString();
    }
    return std::string();
  }

  QTemporaryDir dir_;
  // The lines of the tests are of 2024-05-01: the clock stands at the end of that day.
  TTestClock clock_{EncodeDateTime(2024, 5, 1, 23, 59, 0)};
  TTestPump pump_;
  ScopedServices services_{&clock_, &pump_, nullptr};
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

QByteArray Utf16Be(const QByteArray& ascii) {
  QByteArray out("\xFE\xFF");
  for (char c : ascii) out.append('\0').append(c);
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
      {"code page bytes are data", "<list t=\"2024-05-01_13:45\" \xE3\xF0=\"1\" T1=\"2\xE3\" T2=\"4\" />",
       {"<list t=\"2024-05-01_13:45\" T2=\"4\" />"}},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + a + "\r\n" + b + "\r\n", {a, b}},
      {"UTF-16 byte-order mark", Utf16Le(a + "\r\n" + b + "\r\n"), {a, b}},
      {"UTF-16 high byte first", Utf16Be(a + "\r\n" + b), {a, b}},
      // Units that are no ASCII character become bytes of the code page, which no
      // field reads: the readings around them are read.
      {"UTF-16 letters and a character beyond the first plane",
       Utf16Le("<list t=\"2024-05-01_13:45\" ") + QByteArray("\x33\x04\x3D\xD8\x00\xDE", 6) +
           Utf16Le("T1=\"5\" T2=\"6\" />").mid(2),
       {"<list t=\"2024-05-01_13:45\" ?T1=\"5\" T2=\"6\" />"}},
      {"UTF-16 with an odd last byte", Utf16Le(a) + "\x41", {a}},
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
    // Every line: a line without time would end the held span (see LongHistoryFile).
    TDataLines lines;
    lines.SetHeldSpan(0);
    EXPECT_EQ(LoadHistory(lines, Write(c.Bytes)), c.Expected.size());
    EXPECT_EQ(Differs(lines, c.Expected), "");
  }
}

TEST_F(HistoryFile, ParsesWhatItLoads) {
  TDataLines lines;
  LoadHistory(lines, Write(Utf16Le(Line(7) + "\r\n" + Line(23))));
  ASSERT_EQ(lines.Count(), 2);
  EXPECT_DOUBLE_EQ(lines.Time(0), EncodeDateTime(2024, 5, 1, 7, 0, 0));
  EXPECT_DOUBLE_EQ(lines.Line(0).Temp[1], 7.5);
  EXPECT_EQ(lines.Line(0).Output[2], 1);
  EXPECT_DOUBLE_EQ(lines.LatestTime(), EncodeDateTime(2024, 5, 1, 23, 0, 0));
}

TEST_F(HistoryFile, MissingOrUnreadableFileAddsNothing) {
  TDataLines lines;
  lines.Add(TDataLine(Line(1)));
  EXPECT_EQ(LoadHistory(lines, dir_.filePath("missing.log")), 0);
  EXPECT_EQ(LoadHistory(lines, dir_.path()), 0);  // a folder
  EXPECT_EQ(lines.Count(), 1);
  EXPECT_EQ(pump_.Passes(), 0);
}

TEST_F(HistoryFile, AddsAfterTheLinesAlreadyThere) {
  TDataLines lines;
  lines.Add(TDataLine(Line(1)));
  EXPECT_EQ(LoadHistory(lines, Write(Line(2) + "\r\n" + Line(3) + "\r\n")), 2);
  EXPECT_EQ(Differs(lines, {Line(1), Line(2), Line(3)}), "");
  EXPECT_EQ(LoadHistory(lines, Write(Line(4) + "\r\n<?xml x?>\r\n" + Line(5))), 2);
  EXPECT_EQ(Differs(lines, {Line(1), Line(2), Line(3), Line(4), Line(5)}), "");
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
    EXPECT_DOUBLE_EQ(lines.Line(i).Temp[1], i + 0.5) << i;
    EXPECT_DOUBLE_EQ(lines.Line(i).Temp[2], i + 0.25) << i;
  }
}

}  // namespace

// A long history: the lines held are those a read of the whole file would leave (the
// newest back to the last line older than the span), whether the file is read from its
// end back or from its start; only the part held is read.
class LongHistoryFile : public HistoryFile {
 protected:
  static constexpr TDateTime kHour = 1.0 / 24;

  // An hourly line of 34 channels with outputs and programs, as the program writes it.
  static QByteArray HourLine(TDateTime t, int i) {
    QByteArray s = "<list t=\"" + FormatDateTime(QStringLiteral("yyyy-mm-dd_hh:nn"), t).toLatin1() + '"';
    for (int c = 1; c <= 34; ++c) {
      const int tenths = (i * 7 + c * 131) % 900 - 300;
      if (tenths == 0) continue;
      s += (c <= 32 ? " T" : " A") + QByteArray::number(c <= 32 ? c : c - 32) + "=\"" +
           QByteArray::number(tenths / 10.0, 'f', 1) + '"';
    }
    return s + (i % 3 ? " O1=\"1\" P4=\"2\" />" : " />");
  }

  // What the history holds of `text` (split as the loader splits, every byte a
  // character): the records from the last line older than `from` on, at most `most`.
  static QByteArrayList Held(const QByteArray& text, TDateTime from, int most) {
    QByteArrayList all;
    QByteArray current;
    for (qsizetype i = 0; i <= text.size(); ++i) {
      const char c = i < text.size() ? text.at(i) : '\n';
      if (c == '\r' || c == '\n') {
        if (current.contains("t=") && current.size() <= kLongestHistoryLine) all << current;
        current.clear();
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n') ++i;
      } else {
        current += c;
      }
    }
    qsizetype k = 0;
    for (qsizetype i = all.size() - 1; i > 0; --i) {
      if (TDataLine(all[i]).Time < from) {
        k = i;
        break;
      }
    }
    if (most > 0 && all.size() - k > most) k = all.size() - most;
    return all.mid(k);
  }
};

TEST_F(LongHistoryFile, HoldsWhatTheWholeFileWouldLeave) {
  const TDateTime now = clock_.Now();
  const TDateTime from = now - TDataLines::kDefaultHeldSpan;
  // Three years of hourly lines, oldest first.
  QByteArrayList years;
  for (int h = 3 * 8760; h >= 0; --h) years << HourLine(now - h * kHour, h);
  const QByteArray crlf = years.join("\r\n") + "\r\n";

  struct TCase {
    const char* Name;
    QByteArray Bytes;
    int Most = TDataLines::kDefaultMostLines;
  };
  std::vector<TCase> cases;
  cases.push_back({"in time order", crlf});
  cases.push_back({"LF breaks, no break at the end", years.join("\n")});
  cases.push_back({"CR breaks", years.join("\r")});
  cases.push_back({"a UTF-8 mark", "\xEF\xBB\xBF" + crlf});
  cases.push_back({"at most 1000 lines", crlf, 1000});
  {
    // The clock was set back a year and a half while the program ran: a line older
    // than the span comes after newer ones, and the held lines start there.
    QByteArrayList back = years.mid(0, 2 * 8760);
    for (int h = 0; h < 400; ++h) back << HourLine(now - 500 + h * kHour, h);
    back += years.mid(2 * 8760 + 400);
    cases.push_back({"clock set back", back.join("\r\n")});
  }
  {
    // Hostile lines around the first line held: lines too long to be lines (their
    // times would count), lines without time, empty lines and every kind of break.
    const int first = 3 * 8760 - int(TDataLines::kDefaultHeldSpan * 24);
    const QByteArray tooLong = "<list t=\"2024-05-01_00:00\" " + QByteArray(kLongestHistoryLine, 'x');
    QByteArray bytes = years.mid(0, first - 2).join("\n") + "\r\n" + tooLong + "\r\n";
    bytes += years[first - 2] + "\r\r\n\n" + years[first - 1] + "\n\r" + tooLong + "\r\nnoise t\r\n" +
             years.mid(first).join("\r");
    cases.push_back({"hostile lines around the first held", bytes});
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_GT(c.Bytes.size(), kHistorySeekAbove);
    const QByteArray body = c.Bytes.startsWith("\xEF\xBB\xBF") ? c.Bytes.mid(3) : c.Bytes;
    const QByteArrayList expected = Held(body, from, c.Most);
    ASSERT_GE(expected.size(), std::min(c.Most, 8000));
    ASSERT_LT(expected.size(), 3 * 8760 / 2);

    TDataLines lines;
    lines.SetMostLines(c.Most);
    pump_.bounds.clear();
    EXPECT_EQ(LoadHistory(lines, Write(c.Bytes)), expected.size());
    EXPECT_EQ(Differs(lines, expected), "");
    // Read from the end: events are looked at for the lines read only, twice at most.
    EXPECT_LT(pump_.Passes(), 3 * expected.size() / 24 + 3);
    EXPECT_GT(pump_.Passes(), expected.size() / 24 - 1);
  }

  // Read from its start (a file of UTF-16 is), a file leaves the same lines, and never
  // holds much more than them while it is read.
  QByteArray utf16("\xFF\xFE");
  for (char ch : crlf) utf16.append(ch).append('\0');
  TDataLines lines;
  int most = 0;
  pump_.onPass = [&](int) { most = std::max(most, lines.Count()); };
  EXPECT_EQ(LoadHistory(lines, Write(utf16)), Held(crlf, from, 0).size());
  EXPECT_EQ(Differs(lines, Held(crlf, from, 0)), "");
  EXPECT_LE(most, lines.Count() + 1);
  pump_.onPass = nullptr;

  // Lines held before the load that are older than the file's: they go too.
  TDataLines before;
  before.Add(TDataLine(HourLine(from - 10, 1)));
  EXPECT_EQ(LoadHistory(before, Write(crlf)), Held(crlf, from, 0).size());
  EXPECT_EQ(Differs(before, Held(crlf, from, 0)), "");
}
