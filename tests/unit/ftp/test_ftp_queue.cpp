// The FTP task queue's rules on the test clock, with workers that a test finishes
// itself: order, the duplicate rule, the timeout, the destruction. What a worker does
// on a server is shown against a real one (integration/ftp).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/ftp/ftp.h"
#include "core/support/assertion.h"
#include "support/qt_printers.h"
#include "support/test_clock.h"

namespace {

// What a test does to, and learns from, one worker.
struct TScript {
  TFtpJob job;
  bool done = false;
  bool transferring = true;
  QString result = QStringLiteral("ok");
  QStringList notes;
  bool abandoned = false;
  bool freed = false;
};

class TScriptedWorker final : public IFtpWorker {
 public:
  explicit TScriptedWorker(std::shared_ptr<TScript> s) : s_(std::move(s)) {}
  ~TScriptedWorker() override { s_->freed = true; }
  bool Done() const override { return s_->done; }
  bool Transferring() const override { return s_->transferring; }
  QString Result() const override { return s_->result; }
  QStringList Notes() const override { return s_->notes; }
  void Abandon() override {
    s_->abandoned = true;
    delete this;
  }

 private:
  std::shared_ptr<TScript> s_;
};

class FtpQueue : public ::testing::Test {
 protected:
  FtpQueue() : services_(&clock, &pump, nullptr) {
    settings.Host = QStringLiteral("ftp.example.net");
    settings.User = QStringLiteral("anna");
    settings.Password = QStringLiteral("secret");
    settings.Timeout = 60 * kOneSecond;
  }

  std::unique_ptr<TFtp> Make() {
    return std::make_unique<TFtp>(
        settings,
        [this](const QString& c, const QString& f, const QString& a, const QString& r) {
          results << c + QLatin1Char('|') + f + QLatin1Char('|') + a + QLatin1Char('|') + r;
          if (onResult) onResult();
        },
        [this](const TFtpJob& job) -> std::unique_ptr<IFtpWorker> {
          auto s = std::make_shared<TScript>();
          s->job = job;
          workers.push_back(s);
          return std::make_unique<TScriptedWorker>(s);
        });
  }

  TTestClock clock{45000};
  TTestPump pump{clock, -1};
  ScopedServices services_;
  TFtpSettings settings;
  QStringList results;
  std::function<void()> onResult;
  std::vector<std::shared_ptr<TScript>> workers;
};

TEST_F(FtpQueue, TasksRunOneAtATimeInOrderAndEachIsQueuedOnce) {
  auto ftp = Make();
  ftp->AddTask(QStringLiteral("put"), QStringLiteral("day.gif"), QStringLiteral("day_2024-05-01_13h.gif"));
  ftp->AddTask(QStringLiteral("put"), QStringLiteral("day.gif"), QStringLiteral("day_2024-05-01_13h.gif"));  // running
  ftp->AddTask(QStringLiteral("put"), QStringLiteral("day.gif"), QStringLiteral("day_2024-05-01_14h.gif"));
  ftp->AddTask(QStringLiteral("get"), QStringLiteral("tmp.txt"), QString());
  ftp->AddTask(QStringLiteral("get"), QStringLiteral("tmp.txt"), QString());  // waiting
  ftp->AddTask(QStringLiteral("get"), QStringLiteral("TMP.txt"), QString());  // case counts
  ftp->AddTask(QStringLiteral(" get "), QStringLiteral("tmp.txt "), QString());  // blanks around do not
  EXPECT_EQ(ftp->TaskTexts(), (QStringList{QStringLiteral("get TMP.txt "), QStringLiteral("get tmp.txt "),
                                           QStringLiteral("put day.gif day_2024-05-01_14h.gif"),
                                           QStringLiteral("put day.gif day_2024-05-01_13h.gif")}));
  EXPECT_EQ(ftp->TaskCount(), 4);
  ASSERT_EQ(workers.size(), 1u);  // one worker at a time
  EXPECT_EQ(workers[0]->job.Task.Argument, QStringLiteral("day_2024-05-01_13h.gif"));
  EXPECT_EQ(workers[0]->job.Connection.Password, QStringLiteral("secret"));

  ftp->Tick();  // not done yet
  EXPECT_TRUE(results.isEmpty());
  const QStringList expected{QStringLiteral("put|day.gif|day_2024-05-01_13h.gif|ok"),
                             QStringLiteral("put|day.gif|day_2024-05-01_14h.gif|550 Permission denied.\r\n"),
                             QStringLiteral("get|tmp.txt||"), QStringLiteral("get|TMP.txt||ok")};
  workers[0]->done = true;
  for (int i = 1; i < 4; ++i) {
    ftp->Tick();  // collects the finished one and starts the next at once
    ASSERT_EQ(int(workers.size()), i + 1);
    EXPECT_TRUE(workers[i - 1]->freed);
    EXPECT_FALSE(workers[i - 1]->abandoned);
    EXPECT_EQ(ftp->TaskCount(), 4 - i);
    workers[i]->done = true;
    workers[i]->result = expected[i].section(QLatin1Char('|'), 3);
  }
  ftp->Tick();
  EXPECT_EQ(results, expected);
  EXPECT_EQ(ftp->TaskCount(), 0);
  ftp->Tick();
  EXPECT_EQ(workers.size(), 4u);  // idle
}

// The publishing timer decides on a changed file and adds its upload while that upload
// still runs; it may end just then, before the queue has looked. The result goes out
// once and the upload does not start again: a second put would rename the copy just
// uploaded over the archive copy of the one before.
TEST_F(FtpQueue, ATaskThatEndedUnseenIsNotStartedAgainByTheSameTask) {
  auto ftp = Make();
  const QString put = QStringLiteral("put"), day = QStringLiteral("day.gif"),
                archive = QStringLiteral("day_2024-05-01_13h.gif");
  ftp->AddTask(put, day, archive);
  ASSERT_EQ(workers.size(), 1u);
  workers[0]->done = true;
  ftp->AddTask(put, day, archive);
  EXPECT_EQ(results, QStringList{QStringLiteral("put|day.gif|day_2024-05-01_13h.gif|ok")});
  EXPECT_EQ(workers.size(), 1u) << "the same upload started again";
  EXPECT_EQ(ftp->TaskCount(), 0);
  // Once its end has been seen, the same task is a new one.
  ftp->AddTask(put, day, archive);
  ASSERT_EQ(workers.size(), 2u);
  EXPECT_EQ(workers[1]->job.Task.Argument, archive);
  // Another task collects it just the same and is queued.
  workers[1]->done = true;
  ftp->AddTask(QStringLiteral("get"), QStringLiteral("tmp.txt"), QString());
  EXPECT_EQ(results.size(), 2);
  ASSERT_EQ(workers.size(), 3u);
  EXPECT_EQ(workers[2]->job.Task.FileName, QStringLiteral("tmp.txt"));
}

// A refused login: the tasks waiting behind it would log in with the same
// credentials, so they fail with the same reply without a worker of their own; other
// failures leave the waiting tasks to run. New credentials count for the next worker.
TEST_F(FtpQueue, ARefusedLoginFailsTheWaitingTasksWithoutConnecting) {
  const struct {
    QString result;
    int workers;  // started for the three tasks
  } cases[] = {
      {QStringLiteral("530 Login incorrect.\r\n"), 1},
      {QStringLiteral("530-Not logged in.\r\n530 Bye.\r\n"), 1},
      {QStringLiteral("550 Permission denied.\r\n"), 3},
      {QStringLiteral("cannot connect to ftp.example.net:21: Connection refused"), 3},
      {QStringLiteral("5301 odd"), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result.toStdString());
    results.clear();
    workers.clear();
    auto ftp = Make();
    for (const char* file : {"day.gif", "tmp.html", "tmp.txt"}) ftp->AddTask(QStringLiteral("put"), QString::fromLatin1(file), QString());
    for (int i = 0; i < 3 && i < int(workers.size()); ++i) {
      workers[size_t(i)]->done = true;
      workers[size_t(i)]->result = c.result;
      ftp->Tick();
    }
    EXPECT_EQ(int(workers.size()), c.workers);
    EXPECT_EQ(results, (QStringList{QStringLiteral("put|day.gif||") + c.result, QStringLiteral("put|tmp.html||") + c.result,
                                    QStringLiteral("put|tmp.txt||") + c.result}));
    EXPECT_EQ(ftp->TaskCount(), 0);
  }

  results.clear();
  workers.clear();
  auto ftp = Make();
  ftp->AddTask(QStringLiteral("put"), QStringLiteral("day.gif"), QString());
  ftp->SetCredentials(QStringLiteral("bert"), QStringLiteral("n3w-secret"));
  ftp->AddTask(QStringLiteral("put"), QStringLiteral("tmp.html"), QString());
  workers[0]->done = true;
  ftp->Tick();
  ASSERT_EQ(workers.size(), 2u);
  EXPECT_EQ(workers[0]->job.Connection.User, QStringLiteral("anna"));  // started before
  EXPECT_EQ(workers[1]->job.Connection.User, QStringLiteral("bert"));
  EXPECT_EQ(workers[1]->job.Connection.Password, QStringLiteral("n3w-secret"));
  EXPECT_EQ(results, QStringList{QStringLiteral("put|day.gif||ok")});

  // A task refused with the credentials of before: that says nothing of the new ones,
  // so it runs again with them rather than failing (and the tasks behind it with it).
  ftp->AddTask(QStringLiteral("get"), QStringLiteral("tmp.txt"), QString());
  ftp->SetCredentials(QStringLiteral("bert"), QStringLiteral("th1rd-secret"));
  workers[1]->done = true;
  workers[1]->result = QStringLiteral("530 Login incorrect.\r\n");
  ftp->Tick();
  ASSERT_EQ(workers.size(), 3u);
  EXPECT_EQ(workers[2]->job.Task.FileName, QStringLiteral("tmp.html"));
  EXPECT_EQ(workers[2]->job.Connection.Password, QStringLiteral("th1rd-secret"));
  EXPECT_EQ(results.size(), 1);
  EXPECT_EQ(ftp->TaskCount(), 2);
  workers[2]->done = true;
  workers[2]->result = QStringLiteral("530 Login incorrect.\r\n");  // refused with the ones it had
  ftp->Tick();
  EXPECT_EQ(results, (QStringList{QStringLiteral("put|day.gif||ok"), QStringLiteral("put|tmp.html||530 Login incorrect.\r\n"),
                                  QStringLiteral("get|tmp.txt||530 Login incorrect.\r\n")}));
  EXPECT_EQ(workers.size(), 3u);

  // The refusal came before the next task of the pass was queued (a slow machine): the
  // call that queues it collects the refusal, and the task fails with it at once
  // instead of logging in again with the same credentials.
  results.clear();
  workers.clear();
  ftp = Make();
  ftp->AddTask(QStringLiteral("put"), QStringLiteral("year.gif"), QString());
  workers[0]->done = true;
  workers[0]->result = QStringLiteral("530 Login incorrect.\r\n");
  ftp->AddTask(QStringLiteral("put"), QStringLiteral("month.gif"), QString());
  EXPECT_EQ(workers.size(), 1u);
  EXPECT_EQ(results, (QStringList{QStringLiteral("put|year.gif||530 Login incorrect.\r\n"),
                                  QStringLiteral("put|month.gif||530 Login incorrect.\r\n")}));
  EXPECT_EQ(ftp->TaskCount(), 0);
  // The next pass tries once more.
  ftp->AddTask(QStringLiteral("put"), QStringLiteral("day.gif"), QString());
  EXPECT_EQ(workers.size(), 2u);
  EXPECT_EQ(ftp->TaskCount(), 1);
}

TEST_F(FtpQueue, ATaskPastItsTimeoutIsReportedAndTheNextStartsAtOnce) {
  auto ftp = Make();
  ftp->AddTask(QStringLiteral("put"), QStringLiteral("cam.jpg"), QString());
  ftp->AddTask(QStringLiteral("put"), QStringLiteral("tmp.html"), QString());
  clock.AdvanceMs(59990);  // within the timeout: still running
  ftp->Tick();
  EXPECT_TRUE(results.isEmpty());
  clock.AdvanceMs(20);
  ftp->Tick();
  EXPECT_EQ(results, QStringList{QStringLiteral("put|cam.jpg||Timeout")});
  EXPECT_TRUE(workers[0]->abandoned);
  ASSERT_EQ(workers.size(), 2u);
  EXPECT_EQ(workers[1]->job.Task.FileName, QStringLiteral("tmp.html"));
  // A worker that finishes just at its timeout has its own result.
  clock.AdvanceMs(60001);
  workers[1]->done = true;
  workers[1]->result = QStringLiteral("ok");
  ftp->Tick();
  EXPECT_EQ(results.last(), QStringLiteral("put|tmp.html||ok"));
  EXPECT_FALSE(workers[1]->abandoned);
}

// On the fast clock of --clock-rate the timeout guards the server in real time, as the
// worker's own deadline does: at rate 1000 a minute of real time is 1000 minutes of
// the program's clock, and a transfer is not given up after 60 ms.
TEST_F(FtpQueue, OnAFastClockTheTimeoutRunsInRealTime) {
  TFastClock fast(clock, 1000);
  ScopedServices installed(&fast, nullptr, nullptr);
  auto ftp = Make();
  ftp->AddTask(QStringLiteral("put"), QStringLiteral("cam.jpg"), QString());
  ftp->AddTask(QStringLiteral("put"), QStringLiteral("tmp.html"), QString());
  clock.AdvanceMs(59990.0 * 1000);  // 59.99 s of real time
  ftp->Tick();
  EXPECT_TRUE(results.isEmpty());
  workers[0]->done = true;  // done however late the tick that sees it comes
  clock.AdvanceMs(3600000.0 * 1000);
  ftp->Tick();
  EXPECT_EQ(results, QStringList{QStringLiteral("put|cam.jpg||ok")});
  clock.AdvanceMs(60010.0 * 1000);
  ftp->Tick();
  EXPECT_EQ(results, (QStringList{QStringLiteral("put|cam.jpg||ok"), QStringLiteral("put|tmp.html||Timeout")}));
}

TEST_F(FtpQueue, DestructionReportsNothingAndWaitsOnlyWhileATransferRuns) {
  const struct {
    double endsAfterMs;  // the worker stops transferring then; < 0 never
    bool abandoned;
    double waitedMs;
  } cases[] = {{0, false, 0}, {1200, false, 1200}, {-1, true, 5000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endsAfterMs);
    workers.clear();
    results.clear();
    auto ftp = Make();
    ftp->AddTask(QStringLiteral("put"), QStringLiteral("day.gif"), QString());
    ftp->AddTask(QStringLiteral("put"), QStringLiteral("week.gif"), QString());
    std::shared_ptr<TScript> s = workers[0];
    s->transferring = c.endsAfterMs != 0;
    const TDateTime start = clock.Now();
    TFtp* ending = ftp.get();
    pump.onPass = [&](int) {
      ending->Tick();  // a tick that comes in while the end waits does nothing
      if (c.endsAfterMs > 0 && clock.Now() - start >= c.endsAfterMs / 86400000.0) s->transferring = false;
    };
    ftp.reset();
    pump.onPass = nullptr;
    EXPECT_TRUE(results.isEmpty());
    EXPECT_EQ(s->abandoned, c.abandoned);
    EXPECT_TRUE(s->freed);  // by the queue, or by itself once abandoned
    EXPECT_NEAR((clock.Now() - start) * 86400000.0, c.waitedMs, 25);
    EXPECT_EQ(workers.size(), 1u);  // the queued task never started
  }
}

TEST_F(FtpQueue, AHandlerThatQueuesIsAnAssertionFailureAndTheTaskStillLeaves) {
  auto ftp = Make();
  TFtp* raw = ftp.get();
  onResult = [raw] { raw->AddTask(QStringLiteral("get"), QStringLiteral("tmp.txt"), QString()); };
  ftp->AddTask(QStringLiteral("put"), QStringLiteral("tmp.html"), QString());
  workers[0]->done = true;
  try {
    ftp->Tick();
    ADD_FAILURE() << "no assertion failure";
  } catch (const TAssertionFailure& e) {
    EXPECT_EQ(e.Unit(), kUnitFtp);
  }
  onResult = nullptr;
  EXPECT_EQ(ftp->TaskCount(), 0);
  ftp->Tick();  // and the queue works on
  EXPECT_EQ(results.size(), 1);
}

TEST_F(FtpQueue, AWorkersNotesGoToTheNoticeHandlerJustBeforeItsResult) {
  auto ftp = Make();
  ftp->Tick();
  onResult = [this] { results << QStringLiteral("(result)"); };
  ftp->SetNoticeHandler([this](const QString& text) { results << QStringLiteral("note ") + text; });
  ftp->AddTask(QStringLiteral("put"), QStringLiteral("tmp.html"), QString());
  ftp->AddTask(QStringLiteral("put"), QStringLiteral("day.gif"), QString());
  workers[0]->notes = QStringList{QStringLiteral("one"), QStringLiteral("two")};
  workers[0]->done = true;
  ftp->Tick();
  EXPECT_EQ(results, (QStringList{QStringLiteral("note one"), QStringLiteral("note two"),
                                  QStringLiteral("put|tmp.html||ok"), QStringLiteral("(result)")}));
  // An abandoned worker's notes are never read; without a handler notes go nowhere.
  results.clear();
  workers[1]->notes = QStringList{QStringLiteral("late")};
  clock.AdvanceMs(61000);
  ftp->Tick();
  EXPECT_EQ(results, (QStringList{QStringLiteral("put|day.gif||Timeout"), QStringLiteral("(result)")}));
  ftp->SetNoticeHandler(nullptr);
  ftp->AddTask(QStringLiteral("del"), QStringLiteral("old.txt"), QString());
  workers[2]->notes = QStringList{QStringLiteral("unheard")};
  workers[2]->done = true;
  ftp->Tick();
  EXPECT_EQ(results.mid(2), (QStringList{QStringLiteral("del|old.txt||ok"), QStringLiteral("(result)")}));
}

TEST(FtpTask, TemporaryAndAsideNames) {
  const struct {
    const char *name, *temporary, *aside;
  } cases[] = {{"day.gif", "day_tmp_.gif", "day_old_.gif"},
               {"tmp.html", "tmp_tmp_.html", "tmp_old_.html"},
               {"notes", "notes_tmp_", "notes_old_"},
               {"web.d/page", "web.d/page_tmp_", "web.d/page_old_"},
               {"web/tmp.html", "web/tmp_tmp_.html", "web/tmp_old_.html"},
               {"a.tar.gz", "a.tar_tmp_.gz", "a.tar_old_.gz"}};
  for (const auto& c : cases) {
    EXPECT_EQ(TemporaryName(QString::fromLatin1(c.name)), QString::fromLatin1(c.temporary));
    EXPECT_EQ(AsideName(QString::fromLatin1(c.name)), QString::fromLatin1(c.aside));
  }
}

}  // namespace
