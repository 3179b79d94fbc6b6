// The activity log: its file name rule, flushes of pending text, and what happens when
// the file cannot be written.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <thread>
#include <vector>

#include "core/support/activity_log.h"
#include "core/support/byte_helpers.h"
#include "core/support/text_forms.h"
#include "support/file_bytes.h"
#include "support/qt_printers.h"
#include "support/test_clock.h"
#include "support/temp_dir.h"

namespace {

// A failed ASSERT leaves only this function, so the calling test would still go on.
void Touch(const QString& name) {
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

QByteArray Get(const QString& name) { return FileBytes(name, "<missing>"); }

class SupportActivityLog : public ::testing::Test {
 protected:
  // The order matters: the folder is entered before the other members are built, and services_
  // takes the address of clock_. Destruction runs in reverse, so services_ goes before the clock
  // it points to.
  TInTempDir dir_;
  TTestClock clock_{EncodeDateTime(2024, 5, 1, 10, 0, 0)};
  ScopedServices services_{&clock_, nullptr, nullptr};
};

TEST_F(SupportActivityLog, FileNameTakesTheFirstFreeNumber) {
  struct TCase {
    const char* Why;
    QStringList Present;
    QString Base;
    QString Expected;
  };
  // The date comes from the fixture's clock. With numbers 0 and 2 on disk the expected name has 1,
  // the lowest one free.
  const std::vector<TCase> cases = {
      {"none present", {}, "debug", "debug2024-05-01(0).log"},
      {"0 and 1 present", {"debug2024-05-01(0).log", "debug2024-05-01(1).log"}, "debug",
       "debug2024-05-01(2).log"},
      {"a gap is not filled", {"debug2024-05-01(0).log", "debug2024-05-01(2).log"}, "debug",
       "debug2024-05-01(1).log"},
      {"another day does not count", {"debug2024-04-30(0).log"}, "debug", "debug2024-05-01(0).log"},
      {"a parenthesised part of the base is renumbered too", {"log(x)2024-05-01(0).log"}, "log(x)",
       "log(1)2024-05-01(1).log"},
  };
  for (const TCase& c : cases) {
    // The cases share one folder, so files left by the case before would take up numbers in this
    // one.
    for (const QString& name : QDir(".").entryList(QDir::Files)) QFile::remove(name);
    for (const QString& name : c.Present) Touch(name);
    EXPECT_EQ(TLogFile::ChooseFileName(c.Base), c.Expected) << c.Why;
  }
  // An empty base falls back to the program's own name, and files with another base do not affect
  // its number.
  EXPECT_EQ(TLogFile::ChooseFileName(""), ExeBaseName() + "2024-05-01(0).log");
}

TEST_F(SupportActivityLog, NothingAddedNoFile) {
  {
    TLogFile log("debug");
    EXPECT_EQ(log.FileName(), "debug2024-05-01(0).log");
    log.Flush();
    log.Flush();
  }
  // The name was fixed when the log was built, but neither the two flushes nor the destructor may
  // create a file without text.
  EXPECT_TRUE(QDir(".").entryList(QDir::Files).isEmpty());
}

TEST_F(SupportActivityLog, FlushAppendsPendingTextFromAnyThread) {
  TLogFile log("debug");
  log.Add("first\r\n");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&log, t] {
      for (int i = 0; i < 100; ++i) log.Add(QByteArray::number(t) + "\r\n");
    });
  // The threads hold the log by reference and must be done before the flush, or the count below
  // would not be settled.
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(QFileInfo::exists(log.FileName()));  // nothing on disk before a flush
  log.Flush();
  EXPECT_TRUE(log.Pending().isEmpty());
  const QByteArray file = Get(log.FileName());
  EXPECT_TRUE(file.startsWith("first\r\n"));
  // One line from before the threads plus 4 times 100 from them; an Add lost between threads would
  // make it fewer.
  EXPECT_EQ(file.count("\r\n"), 401);
  log.Add("more");
  log.Flush();
  // The line break before "more" belongs to the earlier text, so this also shows that the second
  // flush appended and did not overwrite.
  EXPECT_TRUE(Get(log.FileName()).endsWith("\r\nmore"));
}

TEST_F(SupportActivityLog, TimerFlushesInTheEventLoop) {
  // Declared before the log, so it outlives it: the log is both built and destroyed with these
  // services in place of the fixture's.
  ScopedServices realClock{nullptr, nullptr, nullptr};
  TLogFile log("debug");
  log.Add("tick");
  // The flush timer runs once a second; wait for it through the event loop.
  // The timer itself wakes the loop each second; five ticks is plenty.
  for (int i = 0; i < 5 && !QFileInfo::exists(log.FileName()); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  EXPECT_EQ(Get(log.FileName()), "tick");
}

TEST_F(SupportActivityLog, FailedAppendKeepsTheText) {
  TLogFile log("debug");
  ASSERT_TRUE(QDir(".").mkdir(log.FileName()));  // a folder where the file should go
  log.Add("kept");
  // A folder cannot be opened as a file, so the text must stay pending; the next flush then writes
  // it ahead of what was added since.
  log.Flush();
  EXPECT_EQ(log.Pending(), "kept");
  ASSERT_TRUE(QDir(".").rmdir(log.FileName()));
  log.Add(" and more");
  log.Flush();
  EXPECT_EQ(Get(log.FileName()), "kept and more");
  EXPECT_TRUE(log.Pending().isEmpty());
}

TEST_F(SupportActivityLog, PendingTextIsWrittenAtTheEnd) {
  QString name;
  {
    TLogFile log("debug");
    // The name has to be copied, as the log is gone when the file is read. No Flush is called, so
    // the destructor does the writing.
    name = log.FileName();
    log.Add("last words");
  }
  EXPECT_EQ(Get(name), "last words");
}

TEST_F(SupportActivityLog, PendingTextIsBounded) {
  TLogFile log("debug");
  ASSERT_TRUE(QDir(".").mkdir(log.FileName()));
  const QByteArray chunk(1024 * 1024, 'a');
  // Six chunks of 1 MiB and "newest" make 6291462 bytes, more than the limit. The oldest bytes are
  // dropped, so the end of the text survives.
  for (int i = 0; i < 6; ++i) log.Add(chunk);
  log.Add("newest");
  log.Flush();
  EXPECT_EQ(log.Pending().size(), TLogFile::kMaxPending);
  EXPECT_TRUE(log.Pending().endsWith("newest"));
  // With the folder gone, the log's last write in its destructor has a free name to go to.
  ASSERT_TRUE(QDir(".").rmdir(log.FileName()));
}

}  // namespace
