// The history line written once per plot interval: attributes in group order with the
// interval averages (and their edge cases), the accumulators cleared, every channel of
// every group read back from the composed text, the line appended to the list and the
// file, and the appended file loaded again into the same records.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <array>
#include <random>

#include "core/app/history_writer.h"
#include "core/controller/raw_data.h"
#include "core/history/history_file.h"
#include "core/support/runtime.h"
#include "core/support/text_files.h"
#include "core/support/text_forms.h"
#include "support/file_bytes.h"
#include "support/no_ports.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

namespace {

void Set(TPoints& table, int number, const QString& value, std::initializer_list<double> samples = {}) {
  TPoint& p = *table.Item(number - 1);
  p.Value = value;
  for (double s : samples) p.Accumulate(s);
}

// A data set that never talks to the controller; loading pumps events, which the
// recording pump answers at once.
class HistoryWriter : public ::testing::Test {
 protected:
  HistoryWriter() : data_(ports_) {}

  void ExpectAccumulatorsCleared() {
    for (TPoints* table : {&data_.Temperatures, &data_.Analogs}) {
      for (int i = 0; i < table->Count(); ++i) {
        EXPECT_EQ(table->Item(i)->SampleCount, 0) << table->Item(i)->Identifier().toStdString();
        EXPECT_EQ(table->Item(i)->SampleSum, 0.0) << table->Item(i)->Identifier().toStdString();
      }
    }
  }

  TNoPorts ports_;
  const TDateTime time_ = EncodeDateTime(2024, 5, 1, 13, 45, 59, 0);
  // The history holds the lines of the last year and some: the clock stands by them.
  TTestClock clock_{time_ + 2};
  TTestPump pump_;
  ScopedServices services_{&clock_, &pump_, nullptr};
  TRawData data_;
};

TEST_F(HistoryWriter, AttributesInTableOrderWithAverages) {
  Set(data_.Temperatures, 2, QStringLiteral("-3.0"));
  Set(data_.Temperatures, 1, QStringLiteral("21.6"), {21.5, 21.57, 21.7});
  Set(data_.Temperatures, 3, QStringLiteral("0.0"), {2.0, 3.0});          // average appended last
  Set(data_.Temperatures, 4, QStringLiteral("NoData"), {5.0});            // no attribute at all
  Set(data_.Temperatures, 5, QStringLiteral("0"));
  Set(data_.Analogs, 1, QStringLiteral("12.4"), {12.0, 12.8});
  Set(data_.Outputs, 3, QStringLiteral("1"));
  Set(data_.Outputs, 4, QStringLiteral("0"));
  Set(data_.Programs, 1, QStringLiteral("1"));
  Set(data_.Programs, 10, QStringLiteral("2"));

  const QByteArray line = ComposeHistoryLine(data_, time_);
  EXPECT_EQ(line,
            QByteArray("<list t=\"2024-05-01_13:45\" T1=\"21.6\" T2=\"-3.0\" A1=\"12.4\" O3=\"1\" P1=\"1\""
                       " P10=\"2\" T3=\"2.5\" />"));
  ExpectAccumulatorsCleared();
  // Read back: same minute, same values; channels without attribute read 0.
  const TDataLine back(line);
  EXPECT_DOUBLE_EQ(back.Time, EncodeDateTime(2024, 5, 1, 13, 45, 0, 0));
  EXPECT_DOUBLE_EQ(back.Temp[1], 21.6);
  EXPECT_DOUBLE_EQ(back.Temp[2], -3.0);
  EXPECT_DOUBLE_EQ(back.Temp[3], 2.5);
  EXPECT_DOUBLE_EQ(back.Temp[4], 0);
  EXPECT_DOUBLE_EQ(back.Analog[1], 12.4);
  EXPECT_EQ(back.Output[3], 1);
  EXPECT_EQ(back.Output[4], 0);
  EXPECT_EQ(back.Prog[10], 2);

  // The next line of an interval without samples carries the latest values only.
  EXPECT_EQ(ComposeHistoryLine(data_, time_ + 1.0 / 24),
            QByteArray("<list t=\"2024-05-01_14:45\" T1=\"21.6\" T2=\"-3.0\" A1=\"12.4\" O3=\"1\" P1=\"1\""
                       " P10=\"2\" />"));
}

TEST_F(HistoryWriter, EmptyTablesGiveTheTimeOnly) {
  EXPECT_EQ(ComposeHistoryLine(data_, time_), QByteArray("<list t=\"2024-05-01_13:45\" />"));
}

TEST_F(HistoryWriter, AppendedToListAndFile) {
  TInTempDir dir;
  Set(data_.Temperatures, 1, QStringLiteral("20.0"), {20.0});
  ASSERT_TRUE(AppendHistoryLine(data_, time_, QStringLiteral("h.log")));
  ASSERT_TRUE(AppendHistoryLine(data_, time_ + 1.0 / 24, QStringLiteral("h.log")));
  EXPECT_EQ(FileBytes(QStringLiteral("h.log")),
            QByteArray("<list t=\"2024-05-01_13:45\" T1=\"20.0\" />\r\n<list t=\"2024-05-01_14:45\" T1=\"20.0\" />\r\n"));
  ASSERT_EQ(data_.Lines.Count(), 2);
  EXPECT_DOUBLE_EQ(data_.Lines.LatestTime(), EncodeDateTime(2024, 5, 1, 14, 45, 0, 0));

  // A folder where the file should be: the line is kept in memory, the write fails.
  ASSERT_TRUE(QDir().mkdir(QStringLiteral("blocked.log")));
  EXPECT_FALSE(AppendHistoryLine(data_, time_ + 2.0 / 24, QStringLiteral("blocked.log")));
  EXPECT_EQ(data_.Lines.Count(), 3);
}

TEST_F(HistoryWriter, ComposesTheLineInGroupOrderWithAverages) {
  Set(data_.Temperatures, 1, QStringLiteral("21.7"), {21.4, 21.6});  // average 21.5 replaces it
  Set(data_.Temperatures, 2, QStringLiteral("-3.0"));                // no samples: the value
  Set(data_.Temperatures, 3, QStringLiteral("0.0"), {2.0, 3.0});     // average, after programs
  Set(data_.Temperatures, 4, QStringLiteral("NoData"), {5.0});       // no attribute at all
  Set(data_.Temperatures, 5, QStringLiteral("4.5"), {4.0, -4.0});    // sum 0: the value
  Set(data_.Temperatures, 32, QStringLiteral("-0.1"), {-0.04});      // average rounds to -0.0
  Set(data_.Analogs, 1, QStringLiteral("12.4"));
  Set(data_.Analogs, 2, QStringLiteral("0"), {1.25, 1.3});           // average 1.275 -> 1.3
  Set(data_.Outputs, 1, QStringLiteral("0"));
  Set(data_.Outputs, 3, QStringLiteral("1"));
  Set(data_.Outputs, 12, QStringLiteral("1"));
  Set(data_.Programs, 1, QStringLiteral("1"));
  Set(data_.Programs, 2, QStringLiteral("0"));
  Set(data_.Programs, 10, QStringLiteral("3"));

  const TDateTime t = EncodeDateTime(2024, 5, 1, 13, 45, 59);  // seconds are dropped
  EXPECT_EQ(ComposeHistoryLine(data_, t),
            QByteArray("<list t=\"2024-05-01_13:45\" T1=\"21.5\" T2=\"-3.0\" T5=\"4.5\" "
                       "T32=\"-0.0\" A1=\"12.4\" O3=\"1\" O12=\"1\" P1=\"1\" P10=\"3\" "
                       "T3=\"2.5\" A2=\"1.3\" />"));
  ExpectAccumulatorsCleared();

  // The next interval has no samples: the latest values as they stand.
  EXPECT_EQ(ComposeHistoryLine(data_, t + 1),
            QByteArray("<list t=\"2024-05-02_13:45\" T1=\"21.7\" T2=\"-3.0\" T5=\"4.5\" "
                       "T32=\"-0.1\" A1=\"12.4\" O3=\"1\" O12=\"1\" P1=\"1\" P10=\"3\" />"));
}

// Every channel of every group with a seeded random reading, written and read back:
// the same time to the minute, the same values, and 0 for channels written without an
// attribute.
TEST_F(HistoryWriter, ReadingBackAWrittenLineGivesItsValues) {
  std::mt19937 rng(4101);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    TRawData data(ports_);
    std::array<double, 33> temp{};
    std::array<double, 3> analog{};
    std::array<int, 13> output{};
    std::array<int, 33> prog{};
    for (int i = 1; i <= 32; ++i) {
      const int tenths = int(rng() % 2001) - 1000;  // -100.0 .. 100.0, 0 included
      temp[i] = tenths / 10.0;
      data.Temperatures.Item(i - 1)->Value = FloatToOneDecimal(0, temp[i]).trimmed();
      if (rng() % 3 == 0) {  // samples whose average is the value written
        data.Temperatures.Item(i - 1)->Accumulate(temp[i] - 0.5);
        data.Temperatures.Item(i - 1)->Accumulate(temp[i] + 0.5);
        data.Temperatures.Item(i - 1)->Value = QStringLiteral("0.0");
      }
      prog[i] = int(rng() % 4);
      data.Programs.Item(i - 1)->Value = QString::number(prog[i]);
    }
    for (int i = 1; i <= 2; ++i) {
      analog[i] = int(rng() % 10000) / 10.0;
      data.Analogs.Item(i - 1)->Value = FloatToOneDecimal(0, analog[i]).trimmed();
    }
    for (int i = 1; i <= 12; ++i) {
      output[i] = int(rng() % 2);
      data.Outputs.Item(i - 1)->Value = QString::number(output[i]);
    }
    const TDateTime t = EncodeDateTime(2020 + round % 10, 1 + round % 12, 1 + round % 28,
                                       round % 24, (round * 7) % 60, round % 60);
    const TDataLine back(ComposeHistoryLine(data, t));
    EXPECT_DOUBLE_EQ(back.Time, EncodeDateTime(2020 + round % 10, 1 + round % 12,
                                               1 + round % 28, round % 24, (round * 7) % 60, 0));
    // Averages of samples t-0.5 and t+0.5 can be t-0.05 off in binary; one decimal
    // brings them back to t.
    for (int i = 1; i <= 32; ++i) EXPECT_DOUBLE_EQ(back.Temp[i], temp[i]) << "T" << i;
    for (int i = 1; i <= 2; ++i) EXPECT_DOUBLE_EQ(back.Analog[i], analog[i]) << "A" << i;
    for (int i = 1; i <= 12; ++i) EXPECT_EQ(back.Output[i], output[i]) << "O" << i;
    for (int i = 1; i <= 32; ++i) EXPECT_EQ(back.Prog[i], prog[i]) << "P" << i;
  }
}

// Appended lines go to the end of the list and of the file, each with CR LF; the file
// is created by the first line, and loading it again gives the same records.
TEST_F(HistoryWriter, AppendedLinesLoadAgain) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = dir.filePath(QStringLiteral("tarnhof.log"));
  QByteArray expectedFile;
  for (int h = 0; h < 30; ++h) {
    Set(data_.Temperatures, 1, QString::number(h) + QStringLiteral(".5"), {h + 0.25, h + 0.75});
    Set(data_.Outputs, 2, h % 2 ? QStringLiteral("1") : QStringLiteral("0"));
    const TDateTime t = EncodeDateTime(2024, 5, 1 + h / 24, h % 24, 0, 0);
    ASSERT_TRUE(AppendHistoryLine(data_, t, name));
    ASSERT_EQ(data_.Lines.Count(), h + 1);
    EXPECT_DOUBLE_EQ(data_.Lines.LatestTime(), t);
    expectedFile += "<list t=\"" + (DateToText(t) + QLatin1Char('_') + TimeToText(t)).toLatin1() + "\" T1=\"" +
                    QByteArray::number(h) + ".5\"" + (h % 2 ? " O2=\"1\"" : "") + " />\r\n";
  }
  EXPECT_EQ(ReadFileRaw(name), expectedFile);

  TDataLines loaded;
  ASSERT_EQ(LoadHistory(loaded, name), 30);
  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    const TDataLine a = data_.Lines.Line(i);
    const TDataLine b = loaded.Line(i);
    EXPECT_EQ(a.Time, b.Time);
    EXPECT_EQ(a.Temp, b.Temp);
    EXPECT_EQ(a.Analog, b.Analog);
    EXPECT_EQ(a.Output, b.Output);
    EXPECT_EQ(a.Prog, b.Prog);
    EXPECT_DOUBLE_EQ(b.Temp[1], i + 0.5);
    EXPECT_EQ(b.Output[2], i % 2);
  }
}

}  // namespace
