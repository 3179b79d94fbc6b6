#pragma once

// tarnhof --headless started by a test as a user starts it: in a working folder of the
// test, its settings kept in that folder, without a display, a runtime folder or the
// test's temporary folder (as from cron or su), its standard input closed.

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/types.h>

#include "support/program_finder.h"

class THeadlessProgram {
 public:
  // The program as built.
  static QString Path() { return FindProgram(QStringLiteral("src/app/tarnhof")); }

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

  ~THeadlessProgram() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  // Starts `tarnhof --headless ARGS` in `folder`; false when it did not start.
  bool Start(const QString& folder, const QStringList& args = {}) {
    said_.clear();
    process_.setProcessEnvironment(Environment(folder));
    process_.setWorkingDirectory(folder);
    process_.start(Path(), QStringList{QStringLiteral("--headless")} + args);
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
  // What it wrote to standard error so far.
  const QByteArray& Said() {
    said_ += process_.readAllStandardError();
    return said_;
  }

 private:
  QProcess process_;
  QByteArray said_;
};
