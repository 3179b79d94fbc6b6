#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// The controller simulator (bm8036-sim) as a child process of a test. Its stdout
// carries one line per command; diagnostics on its stderr go to the test's stderr.
class TSimProcess {
 public:
  // Starts the simulator with these arguments and waits for its "ready" line; fails the
  // test (ADD_FAILURE) and leaves Path() empty when it does not come within 10 s.
  explicit TSimProcess(const QStringList& args = {});
  // "quit", then waits; kills it when it has not ended after 3 s.
  ~TSimProcess();
  TSimProcess(const TSimProcess&) = delete;
  TSimProcess& operator=(const TSimProcess&) = delete;

  // The device path from the ready line (the --link path when one was given).
  QString Path() const { return path_; }
  // Sends one command line and returns its answer line (no line break); fails the test
  // and returns "" when no answer comes within 5 s.
  QString Command(const QString& line);
  bool Running() const;
  // The exit code once it has ended; -1 when it is still running after `ms`, or when
  // it was killed by a signal.
  int Wait(int ms);
  // The bm8036-sim binary (see FindProgram).
  static QString Binary();

 private:
  // The next whole line of stdout within `ms`; nothing on timeout or exit.
  bool ReadLine(int ms, QString& line);

  std::unique_ptr<QProcess> process_;
  QByteArray pending_;
  QString path_;
};
