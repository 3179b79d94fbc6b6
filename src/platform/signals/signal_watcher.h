#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <initializer_list>
#include <memory>

// Turns signals (SIGINT, SIGTERM) into a Qt signal on the main thread. The handler
// only writes the signal number into a pipe; all work happens when the event loop
// (or a wait that processes events) reads it. After the first delivery of a signal
// its default action is restored, so a second Ctrl-C ends a program that hangs.
// One watcher at a time.
class TSignalWatcher : public QObject {
  Q_OBJECT

 public:
  explicit TSignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
  ~TSignalWatcher() override;

  // Readable as soon as a signal has arrived and until it is handled: a blocking
  // read elsewhere (the terminal prompt) watches it to give up.
  int PendingFd() const;

 signals:
  void Received(int signalNumber);

 private:
  void ReadPipe();

  std::unique_ptr<QSocketNotifier> notifier_;
  QList<int> signals_;
};
