#pragma once

#include <QString>
#include <memory>

#include "core/support/datetime.h"

// The services every wait, time stamp and message goes through. The program installs
// the real ones at start; tests install a clock they set and a pump that advances it,
// so that a year of control cycles runs in a second. Nothing here spins a core.

// Local wall clock.
class IClock {
 public:
  virtual ~IClock() = default;
  virtual TDateTime Now() const = 0;
};

// The event loop seen from code that waits on the main thread.
class IEventPump {
 public:
  virtual ~IEventPump() = default;
  // Processes the pending events (timer ticks, clicks, queued calls). When none are
  // pending, blocks until one arrives, Wake() is called, or maxWaitMs milliseconds
  // have passed, whichever comes first. maxWaitMs <= 0 only processes what is pending.
  virtual void ProcessEvents(int maxWaitMs) = 0;
  // Ends a blocked ProcessEvents early. Safe to call from any thread (the serial and
  // FTP workers call it when they have something for the main thread).
  virtual void Wake() = 0;
};

// A window that stays while an operation runs; destroying it closes it.
class IProgressWindow {
 public:
  virtual ~IProgressWindow() = default;
  // Sets the message line below the title and lets pending events run so that the
  // change shows at once.
  virtual void SetMessage(const QString& text) = 0;
};

// Timed messages and progress windows. The window build shows small windows; a run
// without a window writes each message as one line to the log.
class IMessages {
 public:
  virtual ~IMessages() = default;
  // A message that closes itself after `seconds`. Text may hold CR LF between lines.
  virtual void ShowTimedMessage(const QString& text, double seconds) = 0;
  virtual std::unique_ptr<IProgressWindow> OpenProgressWindow(const QString& title) = 0;
};

// The installed services. Defaults, used until something else is installed: the
// system's local clock, a pump over QCoreApplication (a plain sleep when there is no
// application object), and messages written to standard error.
IClock& Clock();
IEventPump& Pump();
IMessages& Messages();

// Installs services for the lifetime of the object and puts the previous ones back
// when it ends. A null pointer keeps the service that is installed.
class ScopedServices {
 public:
  ScopedServices(IClock* clock, IEventPump* pump, IMessages* messages);
  ~ScopedServices();
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;

 private:
  IClock* oldClock_;
  IEventPump* oldPump_;
  IMessages* oldMessages_;
};

// ShowTimedMessage(text + CR LF + the system's text for errno as it is on entry, 5 s).
void ShowSystemError(const QString& text);
// The system's message text for an error number (strerror).
QString SystemErrorText(int errorNumber);
