#pragma once

// tarnhof --headless started by a test as a user starts it: in a working folder of the
// test, its settings kept in that folder, without a display, a runtime folder or the
// test's temporary folder (as from cron or su), its standard input closed. What it
// writes to standard output and error is gathered into Said() while the test waits.
// Killed with the object.

#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

#include <csignal>
#include <sys/types.h>

#include "support/program_finder.h"

class THeadlessProgram {
 public:
  THeadlessProgram() = default;
  THeadlessProgram(const THeadlessProgram&) = delete;
  THeadlessProgram& operator=(const THeadlessProgram&) = delete;
  ~THeadlessProgram() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  // The program as built.
  static QString Binary() { return FindProgram(QStringLiteral("src/app/tarnhof")); }

  // The environment of a run in `folder`: settings under folder/config, temporary
  // files under folder/tmp (made here).
  static QProcessEnvironment Environment(const QString& folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(folder).filePath(QStringLiteral("config")));
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
      env.remove(QLatin1String(name));
    QDir(folder).mkpath(QStringLiteral("tmp"));
    env.insert(QStringLiteral("TMPDIR"), QDir(folder).filePath(QStringLiteral("tmp")));
    return env;
  }

  // Another program file to start instead of the one built (a copy of it elsewhere).
  void SetBinary(const QString& binary) { binary_ = binary; }
  // One more variable for the runs started from now on (TARNHOF_LOCK_DIR).
  void SetVariable(const QString& name, const QString& value) { extra_[name] = value; }

  // Starts `tarnhof --headless ARGS` in `folder`; false when it did not start.
  bool Start(const QString& folder, const QStringList& args = {}) {
    said_.clear();
    QProcessEnvironment env = Environment(folder);
    for (auto it = extra_.cbegin(); it != extra_.cend(); ++it) env.insert(it.key(), it.value());
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(folder);
    process_.start(binary_.isEmpty() ? Binary() : binary_, QStringList{QStringLiteral("--headless")} + args);
    if (!process_.waitForStarted(5000)) return false;
    process_.closeWriteChannel();
    return true;
  }

  // SIGTERM, then its exit code once it ended (-1: it did not end within 15 s and
  // was killed; -2: it crashed).
  int Terminate() {
    // processId() is 0 once the program has ended; kill(0) would hit the whole group.
    const qint64 pid = process_.processId();
    if (pid > 0) ::kill(pid_t(pid), SIGTERM);
    if (!process_.waitForFinished(15000)) {
      process_.kill();
      process_.waitForFinished(3000);
      return -1;
    }
    Said();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -2;
  }

  bool Running() const { return process_.state() != QProcess::NotRunning; }
  // Waits up to `ms` for the program to end (the tests' polling step).
  void Wait(int ms) { process_.waitForFinished(ms); }
  // Waits until `done` holds, the program has ended, or `ms` have passed; `done` then.
  bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      Said();
      if (done()) return true;
      if (!Running()) break;
      process_.waitForFinished(100);
    }
    Said();
    return done();
  }
  // What it wrote to standard error and output so far.
  const QByteArray& Said() {
    said_ += process_.readAllStandardError() + process_.readAllStandardOutput();
    return said_;
  }
  // What was gathered, without reading more.
  const QByteArray& Trace() const { return said_; }
  QProcess& Process() { return process_; }
  // The settings of later starts in `configHome` (XDG_CONFIG_HOME) instead of the
  // folder's own: runs in several folders then share one user's store.
  void KeepSettingsIn(const QString& configHome) { SetVariable(QStringLiteral("XDG_CONFIG_HOME"), configHome); }

 private:
  QProcess process_;
  QByteArray said_;
  QMap<QString, QString> extra_;
  QString binary_;
};
