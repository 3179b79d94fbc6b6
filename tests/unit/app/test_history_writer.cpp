// The history line written once per plot interval: attributes in table order, the
// interval averages, the accumulators cleared, the line read back, and the file.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "core/app/history_writer.h"
#include "core/controller/raw_data.h"
#include "core/support/text_files.h"
#include "core/support/text_forms.h"
#include "platform/serial/posix_port_system.h"
#include "unit/app/app_rig.h"

namespace {

class AppHistoryWriter : public ::testing::Test {
 protected:
  QTemporaryDir ports_;
  TPosixPortSystem system_{TPortOptions{ports_.path(), QString()}};
  TRawData data_{system_};
  const TDateTime time_ = EncodeDateTime(2024, 5, 1, 13, 45, 59, 0);

  void Set(TPoints& table, int number, const QString& value, std::initializer_list<double> samples = {}) {
    TPoint& p = *table[number - 1];
    p.Value = value;
    for (double s : samples) p.Accumulate(s);
  }
};

TEST_F(AppHistoryWriter, AttributesInTableOrderWithAverages) {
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
  for (TPoints* table : {&data_.Temperatures, &data_.Analogs}) {
    for (int i = 0; i < table->Count(); ++i) {
      EXPECT_EQ((*table)[i]->SampleCount, 0);
      EXPECT_EQ((*table)[i]->SampleSum, 0);
    }
  }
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

TEST_F(AppHistoryWriter, EmptyTablesGiveTheTimeOnly) {
  EXPECT_EQ(ComposeHistoryLine(data_, time_), QByteArray("<list t=\"2024-05-01_13:45\" />"));
}

TEST_F(AppHistoryWriter, AppendedToListAndFile) {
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

}  // namespace
