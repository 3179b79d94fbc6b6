#pragma once

#include <QStringList>
#include <functional>
#include <memory>

#include "core/ftp/ftp_task.h"

// The worker that runs one task on a thread of its own, with a connection of its own,
// then pauses (TFtpSettings::PauseMs) before it counts as done. It touches only its
// own copies of the job; the queue reads Result only after it has seen Done.
class IFtpWorker {
 public:
  // Ends the pause at once and waits for the thread. Only for a worker that is no
  // longer transferring (see Abandon for one that is).
  virtual ~IFtpWorker() = default;
  // The task and the pause after it are over; Result holds the outcome.
  virtual bool Done() const = 0;
  // Connected for the task (from the start until the connection is closed).
  virtual bool Transferring() const = 0;
  // The password has gone to the server and its answer has not come (yet, or before
  // the task ended). Such a task may have been about to hear a refusal.
  virtual bool AwaitingLogin() const { return false; }
  virtual QString Result() const = 0;
  // Lines for the operator about how the task went (see IFtpLink::NoticeHandler);
  // read, like Result, only after Done.
  virtual QStringList Notes() const { return QStringList(); }
  // The owner gives the worker up: its transfer is aborted, its thread ends by itself
  // and frees the worker. The caller must not touch the object again.
  virtual void Abandon() = 0;
};

// Starts a worker for the job at once.
using FtpWorkerFactory = std::function<std::unique_ptr<IFtpWorker>(const TFtpJob&)>;
