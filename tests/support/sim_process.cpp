#include "sim_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include "program_finder.h"

namespace {

const QString kRelativeBinary = QStringLiteral("tools/bm8036-sim/bm8036-sim");
constexpr int kReadyMs = 10000;
constexpr int kAnswerMs = 5000;
constexpr int kQuitMs = 3000;

}  // namespace

QString TSimProcess::Binary() { return FindProgram(kRelativeBinary); }

TSimProcess::TSimProcess(const QStringList& args) : process_(std::make_unique<QProcess>()) {
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_->start(Binary(), args);
  if (!process_->waitForStarted(kReadyMs)) {
    ADD_FAILURE() << "bm8036-sim did not start (" << Binary().toStdString()
                  << "): " << process_->errorString().toStdString();
    return;
  }
  QString line;
  if (!ReadLine(kReadyMs, line) || !line.startsWith(QLatin1String("ready "))) {
    ADD_FAILURE() << "bm8036-sim gave no ready line, got \"" << line.toStdString() << "\"";
    return;
  }
  path_ = line.mid(6);
}

TSimProcess::~TSimProcess() {
  if (Running()) {
    process_->write("quit\n");
    process_->closeWriteChannel();
    if (!process_->waitForFinished(kQuitMs)) {
      process_->kill();
      process_->waitForFinished(kQuitMs);
    }
  }
}

bool TSimProcess::ReadLine(int ms, QString& line) {
  QDeadlineTimer deadline(ms);
  for (;;) {
    pending_ += process_->readAllStandardOutput();
    const int newline = pending_.indexOf('\n');
    if (newline >= 0) {
      line = QString::fromUtf8(pending_.left(newline));
      pending_.remove(0, newline + 1);
      return true;
    }
    if (deadline.hasExpired() || process_->state() == QProcess::NotRunning) return false;
    process_->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
  }
}

QString TSimProcess::Command(const QString& line) {
  if (!Running()) {
    ADD_FAILURE() << "bm8036-sim is not running for \"" << line.toStdString() << "\"";
    return QString();
  }
  process_->write(line.toUtf8() + '\n');
  process_->waitForBytesWritten(kAnswerMs);
  QString answer;
  if (!ReadLine(kAnswerMs, answer)) {
    ADD_FAILURE() << "bm8036-sim gave no answer to \"" << line.toStdString() << "\"";
    return QString();
  }
  return answer;
}

bool TSimProcess::Running() const { return process_->state() != QProcess::NotRunning; }

int TSimProcess::Wait(int ms) {
  if (Running() && !process_->waitForFinished(ms)) return -1;
  if (process_->exitStatus() != QProcess::NormalExit) return -1;
  return process_->exitCode();
}
