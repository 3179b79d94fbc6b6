// Hostile history lines and files under the address and undefined-behaviour
// sanitizers. Every line is also read by a plain reading of the field rules built from
// the general text readers, and both must agree on every field: the line reader's
// direct conversions must never differ from the general readers.
#include <gtest/gtest.h>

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
      TDataLine reference{QByteArray()};
      reference.Text = line;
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
    TDataLine reference{QByteArray()};
    reference.Text = line;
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
    TDataLine reference{QByteArray()};
    reference.Text = line;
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
    ASSERT_EQ(LoadHistory(lines, path), expected.size()) << n;
    for (int i = 0; i < lines.Count(); ++i) {
      ASSERT_EQ(lines[i]->Text, expected[i]) << n << " " << i;
      TDataLine reference{QByteArray()};
      reference.Text = expected[i];
      ReferenceRead(expected[i], reference);
      ASSERT_TRUE(Agree(*lines[i], reference)) << n << " " << i;
    }
  }
}

}  // namespace
