#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>

#include "program_finder.h"

// `tarnhof --headless` as a user runs it, in a fresh working folder with a ports/ and
// a tmp/ folder: no display, no runtime folder (as from cron or su), its settings and
// temporary files kept in the folder. What it writes to standard output and error is
// gathered into Trace() while WaitFor waits. Killed with the object.
class THeadlessProgram {
 public:
  THeadlessProgram() {
    if (dir_.isValid()) {
      QDir(dir_.path()).mkdir(QStringLiteral("ports"));
      QDir(dir_.path()).mkdir(QStringLiteral("tmp"));
    }
  }
  ~THeadlessProgram() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  THeadlessProgram(const THeadlessProgram&) = delete;
  THeadlessProgram& operator=(const THeadlessProgram&) = delete;

  bool Valid() const { return dir_.isValid(); }
  QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

  // Starts it with --headless and `args`; false when it did not start.
  bool Start(const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), Path(QStringLiteral("tmp")));
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(dir_.path());
    process_.start(FindProgram(QStringLiteral("src/app/tarnhof")), QStringList{QStringLiteral("--headless")} + args);
    if (!process_.waitForStarted(5000)) return false;
    process_.closeWriteChannel();
    return true;
  }

  // Waits until `done` holds, the program has ended, or `ms` have passed; `done` then.
  bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      Gather();
      if (done()) return true;
      if (process_.state() == QProcess::NotRunning) break;
      process_.waitForFinished(100);
    }
    Gather();
    return done();
  }

  const QByteArray& Trace() const { return trace_; }
  QProcess& Process() { return process_; }

 private:
  void Gather() { trace_ += process_.readAllStandardError() + process_.readAllStandardOutput(); }

  QTemporaryDir dir_;
  QProcess process_;
  QByteArray trace_;
};
