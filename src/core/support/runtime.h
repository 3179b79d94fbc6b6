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
  // How many times as fast as real time the clock runs: 1 for the system's clock, N
  // for the fast clock of --clock-rate N, 0 for a clock that does not follow real time
  // at all (a test's, moved by hand or by its pump).
  virtual double RealRate() const { return 0; }
  // The clock's reading at the moment the system's local clock read `localTime` (a
  // file's modification time), so that file ages count on the same clock as the
  // intervals they are held to. The system's clock and a test's: `localTime` itself.
  virtual TDateTime AtRealTime(TDateTime localTime) const { return localTime; }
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

// The fast clock speeds up what the program decides by its clock (the control cycle,
// the ticks, intervals, retry waits), not the peers it talks to. A span of the clock as
// real time: `clockSpan` divided by the clock's rate when it runs faster than real
// time, else as it is. Timeouts that guard a server (FTP, SFTP, mail, webhook) compare
// this with their length, so they last as long at every rate; the transfers' own
// deadlines are real time already.
TDateTime RealSpan(TDateTime clockSpan);
// Milliseconds of a clock running `rate` times as fast as real time in real
// milliseconds, one at least for a positive span (a rate of 1 or less: as they are).
int MillisecondsAtRate(int clockMs, double rate);
// The pauses and retry waits a worker thread keeps in real milliseconds (between two
// FTP connections, before an MQTT reconnect): MillisecondsAtRate at the installed
// clock's rate, so that they keep pace with the schedules that the clock runs.
int RealMs(int clockMs);

// The fastest pace of a wait on the controller (a reply, a key press): with a faster
// clock such a wait still lasts a tenth of its length in real time, so that the
// controller (or the simulator), which answers in real time, is still heard.
constexpr double kFastestPeerRate = 10;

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
