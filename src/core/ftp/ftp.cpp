#include "core/ftp/ftp.h"

#include "core/support/assertion.h"
#include "core/support/runtime.h"
#include "core/support/wait_span.h"

namespace {

// How often the destructor looks at a running transfer while it waits (ms).
constexpr int kDestroyPollMs = 20;

}  // namespace

TFtp::TFtp(const TFtpSettings& settings, ResultHandler onResult, FtpWorkerFactory startWorker)
    : settings_(settings), onResult_(std::move(onResult)), startWorker_(std::move(startWorker)) {}

TFtp::~TFtp() {
  destroying_ = true;
  std::unique_lock<std::mutex> guard(lock_);
  onResult_ = nullptr;
  onNotice_ = nullptr;
  tasks_.clear();
  taskCount_ = 0;
  settings_.Password.fill(QLatin1Char(' '));
  settings_.KeyPassphrase.fill(QLatin1Char(' '));
  if (!worker_) return;
  // The lock is not held while events run: a nested Tick returns before taking it.
  guard.unlock();
  TWaitSpan wait;
  while (worker_->Transferring() && wait.Passed() < kDestroyWaitSeconds * kOneSecond)
    Pump().ProcessEvents(kDestroyPollMs);
  guard.lock();
  if (worker_->Transferring())
    worker_.release()->Abandon();
  else
    worker_.reset();  // only its pause is left, which ends at once
}

std::optional<TFtpTask> TFtp::CollectWorker() {
  if (!worker_) return std::nullopt;
  Require(!tasks_.isEmpty(), kUnitFtp);
  const bool done = worker_->Done();
  // Real time at every clock rate: the timeout guards the server, as the worker's own
  // deadline does.
  const bool timedOut = !done && RealSpan(Clock().Now() - startTime_) > settings_.Timeout;
  if (!done && !timedOut) return std::nullopt;
  QString result;
  QStringList notes;
  // The password had no answer when the task ended or was given up.
  const bool loginUnanswered = worker_->AwaitingLogin();
  if (timedOut) {
    result = FtpResult::Timeout;
    worker_.release()->Abandon();
  } else {
    result = worker_->Result();
    notes = worker_->Notes();
    worker_.reset();
  }
  // Refused with credentials that have been replaced meanwhile: the refusal says
  // nothing of the new ones, so the task runs again (it stays at the back) instead.
  if (IsLoginRefused(result) && workerCredentials_ != credentials_) return std::nullopt;
  const TFtpTask task = tasks_.takeLast();
  taskCount_ = int(tasks_.size());
  inHandler_ = true;
  struct TLeave {
    bool& flag;
    ~TLeave() { flag = false; }
  } leave{inHandler_};
  if (onNotice_)
    for (const QString& note : notes) onNotice_(note);
  if (onResult_) onResult_(task.Command, task.FileName, task.Argument, result);
  if (IsLoginRefused(result) || (loginUnanswered && workerCredentials_ == credentials_)) {
    while (!tasks_.isEmpty()) {
      const TFtpTask waiting = tasks_.takeLast();
      taskCount_ = int(tasks_.size());
      if (onResult_) onResult_(waiting.Command, waiting.FileName, waiting.Argument, result);
    }
  }
  return task;
}

// Not under the lock: the result handlers may call it.
void TFtp::SetCredentials(const QString& user, const QString& password) {
  settings_.User = user;
  settings_.Password.fill(QLatin1Char(' '));
  settings_.Password = password;
  ++credentials_;
}

void TFtp::AddTask(const QString& command, const QString& file, const QString& argument) {
  if (destroying_) return;
  Require(!inHandler_, kUnitFtp);
  std::lock_guard<std::mutex> guard(lock_);
  const TFtpTask task{command.trimmed(), file.trimmed(), argument.trimmed()};
  // Queued before the finished worker is collected, so that a login refused meanwhile
  // fails this task with the others waiting (a slow machine queues the next file of a
  // pass after the refusal came) rather than costing a login of its own. A task still
  // queued (running, or ended unseen) is not added again: it would run twice, and a
  // second put would rename the copy it had just uploaded to the archive name, over
  // the copy archived there.
  if (!task.Command.isEmpty() && !tasks_.contains(task)) {
    tasks_.prepend(task);
    taskCount_ = int(tasks_.size());
  }
  CollectWorker();
  if (!tasks_.isEmpty() && !worker_) {
    TFtpJob job{settings_, tasks_.last()};
    job.Connection.PauseMs = RealMs(job.Connection.PauseMs);  // the fast clock's pace
    startTime_ = Clock().Now();
    workerCredentials_ = credentials_;
    worker_ = startWorker_(job);
    job.Connection.Password.fill(QLatin1Char(' '));
    job.Connection.KeyPassphrase.fill(QLatin1Char(' '));
    Require(worker_ != nullptr, kUnitFtp);
  }
  taskCount_ = int(tasks_.size());
}

QStringList TFtp::TaskTexts() const {
  std::lock_guard<std::mutex> guard(lock_);
  QStringList texts;
  for (const TFtpTask& t : tasks_) texts << t.Text();
  return texts;
}
