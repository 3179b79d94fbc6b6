// Times after 2038-01-19T03:14:07Z, where a signed 32-bit count of seconds ends (the
// time_t of a 32-bit system without its 64-bit forms, as Debian 12's armhf): a history
// whose lines go past it, the pictures and the page of a day in 2039, files stamped
// after it, and a signed command file that expires after it. These hold on every
// build; the armhf build runs them under qemu (`./run test-armhf`).
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>

#include "app_rig.h"
#include "core/commands/command_signature.h"
#include "core/history/data_lines.h"
#include "core/history/history_file.h"
#include "core/support/file_writes.h"
#include "core/support/text_files.h"
#include "core/support/write_target.h"
#include "platform/files/posix_file_entries.h"

namespace {

// The last second a signed 32-bit time_t holds, and the first it does not.
const QDateTime kLastOf32 = QDateTime::fromSecsSinceEpoch(0x7FFFFFFF, Qt::UTC);

TDateTime Local(int year, int month, int day, int hour, int minute) {
  return EncodeDateTime(year, month, day, hour, minute, 0, 0);
}

TEST(After2038, HistoryLinesPastTheEndOfThe32BitSecondsLoadInTheirOrder) {
  TInTempDir dir;
  TTestClock clock(Local(2039, 3, 2, 0, 0));
  TTestPump pump;
  ScopedServices services(&clock, &pump, nullptr);
  // Either side of the limit in local time, and a year on.
  const QDateTime before = kLastOf32.addSecs(-3600).toLocalTime(), after = kLastOf32.addSecs(3600).toLocalTime();
  const auto line = [](const QDateTime& t, const char* t1) {
    return "<list t=\"" + t.toString(QStringLiteral("yyyy-MM-dd_hh:mm")).toLatin1() + "\" T1=\"" + t1 + "\" />\r\n";
  };
  const QDateTime later(QDate(2039, 3, 1), QTime(12, 0));
  ASSERT_TRUE(WriteBytes(QStringLiteral("tarnhof.log"), line(before, "1.5") + line(after, "2.5") + line(later, "3.5")));
  TDataLines lines;
  lines.SetHeldSpan(0);
  ASSERT_EQ(LoadHistory(lines, QStringLiteral("tarnhof.log")), 3);
  const QDateTime wanted[] = {before, after, later};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const QDateTime back = ToQDateTime(lines.Time(i));
    EXPECT_EQ(back.date(), wanted[i].date());
    EXPECT_EQ(back.time().hour(), wanted[i].time().hour());
    EXPECT_EQ(back.time().minute(), wanted[i].time().minute());
    EXPECT_DOUBLE_EQ(lines.Line(i).Temp[1], 1.5 + i);
  }
  EXPECT_LT(lines.Time(0), lines.Time(1));
  EXPECT_GT(ToQDateTime(lines.Time(1)).toSecsSinceEpoch(), qint64(0x7FFFFFFF));
  EXPECT_DOUBLE_EQ(lines.LatestTime(), Local(2039, 3, 1, 12, 0));
}

// The program on a day in 2039: the pictures are drawn with that day in their titles,
// the page is written, and the files it wrote carry stamps of 2039 that read back.
TEST(After2038, PicturesAndPageOfADayIn2039) {
  TRecordingChart chart;
  TAppRig rig;
  rig.testClock.Set(Local(2039, 3, 1, 13, 30));
  rig.chart = &chart;
  rig.WriteConfig(QStringLiteral("<temperature T1=\"Kitchen\" />"));
  WriteBytes(QStringLiteral("tarnhof.log"), "<list t=\"2039-03-01_12:00\" T1=\"21.0\" />\r\n"
                                            "<list t=\"2039-03-01_13:05\" T1=\"21.5\" />\r\n");
  TMainCore& core = rig.Start();
  rig.Tick(10);
  EXPECT_EQ(chart.drawn.size(), 4) << chart.drawn.join(QLatin1Char(' ')).toStdString();
  for (const QString& title : chart.titles) EXPECT_TRUE(title.startsWith(QStringLiteral("2039-03-01 "))) << title.toStdString();
  ASSERT_TRUE(QFile::exists(core.PageFile));
  EXPECT_TRUE(FileBytes(core.PageFile).contains("2039-03-01")) << FileBytes(core.PageFile).toStdString();
  for (const QString& file : QStringList{core.PageFile, core.DayPicture}) {
    SCOPED_TRACE(file.toStdString());
    EXPECT_TRUE(SetStamp(file, Local(2039, 3, 1, 13, 0)));
    EXPECT_EQ(ToQDateTime(FileStampOf(file)).date(), QDate(2039, 3, 1));
  }
  // Within its limits nothing is drawn again: the stamps of 2039 read as recent.
  rig.Tick(10);
  EXPECT_EQ(chart.drawn.size(), 4);
  EXPECT_FALSE(core.CycleBusy);
}

// Files stamped after 2038 as the kernel reports them: a stat with a 32-bit time_t
// fails for them (EOVERFLOW), which would make them unknown to the write checks and
// leave them unwritable.
TEST(After2038, FilesStampedAfterTheLimitAreSeenAndWrittenAsAnyOther) {
  TInTempDir dir;
  TTestClock clock(Local(2039, 6, 1, 12, 0));
  TTestPump pump;
  ScopedServices services(&clock, &pump, nullptr);
  TPosixFileEntries entries;
  ScopedFileEntries installed(&entries);
  const QString page = QDir::current().absoluteFilePath(QStringLiteral("tarnhof.htm"));
  const QString log = QDir::current().absoluteFilePath(QStringLiteral("tarnhof.log"));
  ASSERT_TRUE(WriteBytes(page, "old page"));
  ASSERT_TRUE(WriteBytes(log, "<list t=\"2039-03-01_12:00\" T1=\"21.0\" />\r\n"));
  const QDateTime stamp(QDate(2039, 6, 1), QTime(8, 0), Qt::UTC);
  for (const QString& file : {page, log}) {
    SCOPED_TRACE(file.toStdString());
    ASSERT_TRUE(SetModified(file, stamp));
    EXPECT_EQ(QFileInfo(file).lastModified().toUTC(), stamp);
    const TFileEntry entry = entries.Entry(file, true);
    EXPECT_TRUE(entry.Known);
    EXPECT_TRUE(entry.Exists);
    EXPECT_FALSE(entry.IsLink);
    EXPECT_EQ(ToQDateTime(FileStampOf(file)).toUTC(), stamp);
  }
  QString why;
  EXPECT_TRUE(ReplaceFileBytes(page, "new page", &why)) << why.toStdString();
  EXPECT_EQ(FileBytes(page), QByteArray("new page"));
  EXPECT_TRUE(AppendFileChecked(log, "<list t=\"2039-06-01_09:00\" T1=\"22.0\" />\r\n", true, &why)) << why.toStdString();
  EXPECT_EQ(CountLines(FileBytes(log)), 2);
}

// A signed command file whose seq (the Unix time) and expiry are past the limit.
TEST(After2038, ACommandFileExpiringAfterTheLimitCountsUntilThen) {
  const QByteArray key = "after-2038-key-0123";
  const TDateTime now = Local(2038, 12, 30, 10, 0);
  const qint64 seq = ToQDateTime(now).toSecsSinceEpoch();  // as the signing takes it
  EXPECT_GT(seq, qint64(0x7FFFFFFF));
  EXPECT_EQ(QDateTime::fromSecsSinceEpoch(seq).date(), QDate(2038, 12, 30));
  const TDateTime expires = Local(2039, 1, 2, 18, 0);
  EXPECT_EQ(ExpiresText(expires), QStringLiteral("2039-01-02_18:00"));
  const TSignedCommand c = ReadSignedCommand(SignCommandFile("P3=\"1\"", seq, expires, key), key);
  ASSERT_EQ(c.Fault, TSignatureFault::None);
  EXPECT_EQ(c.Seq, seq);
  EXPECT_EQ(c.Expires, expires);
  EXPECT_LT(now, c.Expires);
  TDateTime read = 0;
  ASSERT_TRUE(ReadExpiresText(QStringLiteral("2106-02-07_06:28"), read));  // past 32 unsigned bits too
  EXPECT_EQ(read, Local(2106, 2, 7, 6, 28));
}

}  // namespace
