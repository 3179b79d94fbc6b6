#include "core/support/activity_log.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <mutex>

#include "core/support/assertion.h"

#include "core/support/byte_helpers.h"
#include "core/support/text_files.h"
#include "core/support/text_forms.h"
#include "core/support/text_utils.h"

namespace {

// Far more probes than a folder will ever hold logs of one day; it only keeps a
// folder that answers "exists" for every name from probing for ever.
constexpr int kMaxProbes = 100000;

TLogFile* gProgramLog = nullptr;

void DeleteProgramLog() {
  delete gProgramLog;
  gProgramLog = nullptr;
}

}  // namespace

QString TLogFile::ChooseFileName(const QString& baseName) {
  const QString base = baseName.isEmpty() ? ExeBaseName() : baseName;
  QString name = base + TodayText() + QLatin1String("(0).log");
  for (int i = 1; i <= kMaxProbes && QFile::exists(name); ++i)
    name = ReplaceSpans(name, QStringLiteral("("), QStringLiteral(")"), u'(' + IntToText(i) + u')');
  return name;
}

TLogFile::TLogFile(const QString& baseName, QObject* parent)
    : QObject(parent), flushTimer_(this), fileName_(ChooseFileName(baseName)) {
  flushTimer_.setInterval(1000);
  connect(&flushTimer_, &QTimer::timeout, this, &TLogFile::Flush);
  flushTimer_.start();
}

TLogFile::~TLogFile() {
  flushTimer_.stop();
  disconnect(&flushTimer_, nullptr, this, nullptr);
  // A flush in progress on this thread would be further up this very stack; none runs
  // on another. What is still pending goes out now instead of being lost.
  if (!busy_) Flush();
}

void TLogFile::Add(const QByteArray& text) {
  if (text.isEmpty()) return;
  QMutexLocker locker(&lock_);
  pending_.append(text);
  if (pending_.size() > kMaxPending) pending_.remove(0, pending_.size() - kMaxPending);
}

void TLogFile::Flush() {
  if (busy_) return;
  busy_ = true;
  QByteArray text;
  {
    QMutexLocker locker(&lock_);
    text.swap(pending_);
  }
  // The disk is written outside the lock so that Add never waits for it.
  if (!text.isEmpty() && !AppendFileBytes(fileName_, text)) {
    QMutexLocker locker(&lock_);
    pending_.prepend(text);
    if (pending_.size() > kMaxPending) pending_.remove(0, pending_.size() - kMaxPending);
  }
  busy_ = false;
}

QByteArray TLogFile::Pending() const {
  QMutexLocker locker(&lock_);
  return pending_;
}

TLogFile& ProgramLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    QCoreApplication* app = QCoreApplication::instance();
    Require(app != nullptr, kUnitConst);
    gProgramLog = new TLogFile(QStringLiteral("debug"));
    // Its timer ticks in the main thread's loop, whichever thread asked first.
    if (gProgramLog->thread() != app->thread()) gProgramLog->moveToThread(app->thread());
    qAddPostRoutine(DeleteProgramLog);
  });
  return *gProgramLog;
}
