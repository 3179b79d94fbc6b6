// Hostile history lines and files under the address and undefined-behaviour
// sanitizers. Every line is also read by a plain reading of the field rules built from
// the general text readers, and both must agree on every field: the line reader's
// direct conversions must never differ from the general readers.
#include <gtest/gtest.h>

#include "support/emulation.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/history/data_lines.h"
#include "core/history/history_file.h"
#include "core/support/codepage.h"
#include "core/support/runtime.h"
#include "core/support/text_files.h"
#include "core/support/text_forms.h"
#include "core/support/text_utils.h"
#include "support/history_reference.h"
#include "support/test_clock.h"

namespace {

::testing::AssertionResult Agree(const TDataLine& a, const TDataLine& b) {
  const QString differs = FirstDifference(a, b);
  if (differs.isEmpty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differs.toStdString();
}

const std::vector<QByteArray>& Seeds() {
  static const std::vector<QByteArray> seeds = {
      R"(<list t="2024-05-01_13:45" T1="21.5" T2="-3.0" A1="12.4" O3="1" P1="1" />)",
      R"(<list t="2024-05-01_13:45" />)",
      "<list t = \"01.05.2024 13:45\" T1 = 21.5 A2=\t7 O3 =1 P10= 4 />",
      R"(<list t="05/01/2024 1:45:59" T32="-0.04" A2="1,5" O12="255" P32="$FF" />)",
      R"(<list t="2024-05-01_13:45" T1="1 234,5" T2="2.5E-3" T3="+.5" T4="5." P2="0x1F" />)",
      R"(<list t="2024-05-01_13:45" T33="2" A3="1" O0="1" O13="1" P0="1" P33="1" O1="256" />)",
      R"(<list t="2024-02-30_24:61" T1="NAN" T2="INF" T3="1e400" T4="-0" T5="00000000000000000001.5" />)",
      R"(t=T1=A1=O1=P1="""""""T1"="")",
  };
  return seeds;
}

QByteArray Mutate(QByteArray s, std::mt19937& rng) {
  static const char kInserts[] = "\"=<> \t\r\n0123456789.,-+_:/tTAOPe$x";
  const int steps = 1 + int(rng() % 6);
  for (int k = 0; k < steps; ++k) {
    const qsizetype pos = s.isEmpty() ? 0 : qsizetype(rng() % quint32(s.size() + 1));
    switch (rng() % 7) {
      case 0:
        if (!s.isEmpty() && pos < s.size()) s[pos] = char(s[pos] ^ (1 << (rng() % 8)));
        break;
      case 1:
        s.truncate(pos);
        break;
      case 2:
        s.insert(pos, kInserts[rng() % (sizeof(kInserts) - 1)]);
        break;
      case 3:
        s.insert(pos, rng() % 2 ? '\0' : '\xFF');
        break;
      case 4:
        if (pos < s.size()) s.remove(pos, 1 + rng() % 8);
        break;
      case 5:
        s.insert(pos, QByteArray::number(quint64(rng()) * rng()));
        break;
      case 6: {
        const QByteArray& other = Seeds()[rng() % Seeds().size()];
        const qsizetype from = qsizetype(rng() % quint32(other.size()));
        s.insert(pos, other.mid(from, 1 + rng() % 20));
        break;
      }
    }
  }
  return s;
}

TEST(HistoryFuzz, MutatedLinesReadAsTheFieldRulesSay) {
  std::mt19937 rng(20240501);
  int checked = 0;
  for (const QByteArray& seed : Seeds()) {
    for (int n = 0; n < 600; ++n) {
      const QByteArray line = n == 0 ? seed : Mutate(seed, rng);
      const TDataLine fast(line);
      TDataLine reference;
      ReferenceRead(line, reference);
      ASSERT_TRUE(Agree(fast, reference)) << line.toPercentEncoding().constData();
      ++checked;
    }
  }
  EXPECT_GT(checked, 4000);
}

TEST(HistoryFuzz, RandomBytesNeverLeaveTheRecord) {
  std::mt19937 rng(7);
  for (int n = 0; n < 2000; ++n) {
    QByteArray line(qsizetype(rng() % 300), Qt::Uninitialized);
    for (char& c : line) c = char(rng() % 4 ? "tTAOP=\" 0123456789"[rng() % 18] : rng());
    const TDataLine fast(line);
    TDataLine reference;
    ReferenceRead(line, reference);
    ASSERT_TRUE(Agree(fast, reference)) << line.toPercentEncoding().constData();
  }
}

// Lines built to make a careless reader go over the same bytes again and again: each
// of them must still be read in one pass.
TEST(HistoryFuzz, LongHostileLinesAreRead) {
  const std::vector<QByteArray> lines = {
      QByteArray("t=") + QByteArray("T=a", 3).repeated(200000),
      QByteArray("t=\"") + QByteArray("T1=\"", 4).repeated(100000),
      QByteArray("t=") + QByteArray(500000, '1'),
      QByteArray("t=") + QByteArray("P1 ", 3).repeated(100000) + "=",
      QByteArray("t=") + QByteArray(300000, ' ') + QByteArray("T2=", 3).repeated(50000),
      QByteArray("t=\"") + QByteArray(400000, 'x') + "\" T1=\"" + QByteArray(400000, '7') + "\"",
  };
  for (const QByteArray& line : lines) {
    const TDataLine fast(line);
    TDataLine reference;
    ReferenceRead(line, reference);
    EXPECT_TRUE(Agree(fast, reference));
  }
}

// Whole files of mutated lines with random breaks and encodings: the loader takes
// exactly the lines a plain reading of the file gives, and reads each the same way.
TEST(HistoryFuzz, MutatedFilesLoadEveryReadableLine) {
  TTestPump pump;
  ScopedServices services(nullptr, &pump, nullptr);
  QTemporaryDir dir;
  std::mt19937 rng(99);
  static const char* const kBreaks[] = {"\r\n", "\r", "\n", "\r\n\r\n", "\n\r"};
  for (int n = 0; n < 150; ++n) {
    QByteArray body;
    const int count = int(rng() % 60);
    for (int i = 0; i < count; ++i)
      body += Mutate(Seeds()[rng() % Seeds().size()], rng) + kBreaks[rng() % 5];
    if (rng() % 3 == 0) body.chop(qsizetype(rng() % 3));
    QByteArray file = body;
    switch (rng() % 5) {
      case 0: file.prepend("\xEF\xBB\xBF"); break;
      case 1: file.prepend("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"); break;
      case 2: file.prepend("\xFF\xFE"); break;
      default: break;
    }
    const QString path = dir.filePath(QStringLiteral("f%1.log").arg(n));
    {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(file);
    }
    // The plain reading: decode, split at every break, keep lines with t=.
    const QByteArray text = ToCp1251(ReadTextFile(path).Text);
    QByteArrayList expected;
    QByteArray current;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const char c = text.at(i);
      if (c == '\r' || c == '\n') {
        if (current.contains("t=")) expected << current;
        current.clear();
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n') ++i;
      } else {
        current += c;
      }
    }
    if (current.contains("t=")) expected << current;

    TDataLines lines;
    lines.SetHeldSpan(0);
    ASSERT_EQ(LoadHistory(lines, path), expected.size()) << n;
    for (int i = 0; i < lines.Count(); ++i) {
      TDataLine reference;
      ReferenceRead(expected[i], reference);
      ASSERT_TRUE(Agree(lines.Line(i), reference)) << n << " " << i;
    }
  }
}

}  // namespace

// Long files of mutated lines, some out of time order: whatever the span and the most
// lines, the loader (which reads such a file from its end back) holds exactly the
// lines a plain reading of the whole file leaves from the last line older than the
// span on.
TEST(HistoryFuzz, LongMutatedFilesHoldWhatAWholeReadingLeaves) {
  if (SanitizerShadowShortUnderQemu())
    GTEST_SKIP() << "AddressSanitizer on 32-bit ARM under qemu-user cannot map its shadow for this test's large inputs";
  TTestClock clock(EncodeDateTime(2024, 5, 1, 0, 0, 0));
  TTestPump pump;
  ScopedServices services(&clock, &pump, nullptr);
  QTemporaryDir dir;
  std::mt19937 rng(4711);
  static const char* const kBreaks[] = {"\r\n", "\r", "\n", "\r\n\r\n", "\n\r"};
  const TDateTime spans[] = {0.5, 7, 30, 59.9, 400};
  const int mosts[] = {0, 5000, 100000};
  for (int n = 0; n < 5; ++n) {
    QByteArray body;
    const TDateTime start = clock.Now() - 60;
    for (int i = 0; body.size() < kHistorySeekAbove + (qint64(1) << 20) * (n + 1); ++i) {
      // Every 9000th line the clock steps back two weeks for a while.
      TDateTime t = start + i * kOneMinute;
      if (n % 2 && i % 9000 > 8000) t -= 14;
      QByteArray line = "<list t=\"" + FormatDateTime(QStringLiteral("yyyy-mm-dd_hh:nn"), t).toLatin1() + "\" T1=\"" +
                        QByteArray::number(i % 500 / 10.0, 'f', 1) + "\" O2=\"1\" P3=\"" + QByteArray::number(i % 4) + "\" />";
      if (rng() % 40 == 0) line = Mutate(line, rng);
      if (rng() % 400 == 0) line = Mutate(Seeds()[rng() % Seeds().size()], rng);
      body += line + kBreaks[rng() % 5];
    }
    if (rng() % 2) body.chop(1 + qsizetype(rng() % 2));
    const QString path = dir.filePath(QStringLiteral("long%1.log").arg(n));
    {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(body);
    }
    QByteArrayList all;
    QByteArray current;
    for (qsizetype i = 0; i <= body.size(); ++i) {
      const char c = i < body.size() ? body.at(i) : '\n';
      if (c == '\r' || c == '\n') {
        if (current.contains("t=")) all << current;
        current.clear();
        if (c == '\r' && i + 1 < body.size() && body.at(i + 1) == '\n') ++i;
      } else {
        current += c;
      }
    }
    const TDateTime span = spans[rng() % std::size(spans)];
    const int most = mosts[rng() % std::size(mosts)];
    qsizetype k = 0;
    for (qsizetype i = all.size() - 1; i > 0; --i) {
      TDataLine r;
      ReferenceRead(all[i], r);
      if (r.Time < clock.Now() - span) {
        k = i;
        break;
      }
    }
    if (most > 0 && all.size() - k > most) k = all.size() - most;

    TDataLines lines;
    lines.SetHeldSpan(span);
    lines.SetMostLines(most);
    ASSERT_EQ(LoadHistory(lines, path), all.size() - k) << n << " span " << span << " most " << most;
    for (int i = 0; i < lines.Count(); ++i) {
      TDataLine reference;
      ReferenceRead(all[k + i], reference);
      ASSERT_TRUE(Agree(lines.Line(i), reference)) << n << " " << i;
    }
  }
}
