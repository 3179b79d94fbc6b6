#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <mutex>
#include <termios.h>
#include <thread>

#include "core/serial/comm_port.h"
#include "platform/serial/sys_calls.h"

class TDeviceClaim;
class TDeviceOpenWatch;

// A serial port on termios with its worker thread. The worker sleeps in poll() on the
// device and on a wake-up channel that Send signals, so a request leaves at once and
// the first byte of a reply is seen at once; an idle port does not wake at all.
// Received bytes are handed to OnData (by default into the received buffer, then the
// main thread's pump is woken) a whole reply at a time rather than as they trickle in:
// - a reply whose length was given with its request goes over once that many bytes
//   came; meanwhile the worker sleeps for the time the rest needs on the line at the
//   current speed and framing, without waking for each byte;
// - any other bytes go over once the line has been quiet for a few character times;
// - a reply that falls quiet before it is whole goes over as it is, and its rest after
//   it; at most 4096 bytes are held back.
// A write takes at most 100 queued bytes; the next follows as soon as the device takes
// more.
//
// The line is made byte-transparent at open (no echo, no line editing, no CR/NL
// translation, no XON/XOFF, modem lines ignored, reads that never wait); the speed,
// character size, stop bits, parity and hardware flow control are left as the port
// had them until the setters change them.
class TPosixCommPort final : public TCommPort {
 public:
  // Opens the device at `devicePath` for the port called `name` (the name shows in
  // messages as given). An empty path means the name is no port of this machine: the
  // port is invalid with "No such file or directory". Failures show their message
  // through ShowSystemError and leave the port invalid:
  //   "Comm-port <name> isnt available"  the device cannot be opened or is in use;
  //                                      the line below: "<devicePath>: <reason>"
  //                                      (the reason as DeviceProblem words it)
  //   "GetCommState"                     its settings cannot be read
  //   "SetCommState reWrite DCB "        the byte-transparent settings are refused
  // With a `watch` (the port system's), other holders of the device are searched for
  // only when the watch does not know it free (see OpenDevice); it must outlive the
  // construction. A device that `claim` holds for this process opens despite its flock.
  TPosixCommPort(const QString& name, const QByteArray& devicePath,
                 ISysCalls& sys = SystemCalls(), TDeviceOpenWatch* watch = nullptr,
                 const TDeviceClaim* claim = nullptr);
  ~TPosixCommPort() override;
  TPosixCommPort(const TPosixCommPort&) = delete;
  TPosixCommPort& operator=(const TPosixCommPort&) = delete;

  bool IsInvalid() const override;
  // Why the device could not be opened, as the message below the port's name said it
  // ("in use by minicom (pid 1234)"); empty when it was opened, or had no device.
  QString OpenProblem() const { return openProblem_; }
  // Baud rates of termios (50 .. 4000000, the standard steps); byte size 5..8; stop
  // bits 0 (one) and 2 (two), one and a half is not offered; parity 0..4 (mark and
  // space through CMSPAR). A value the code cannot express, or that the device does
  // not keep (read back after the write), fails with "SetCommState <label> " and
  // leaves the settings as they were.
  bool SetBaudRate(int value) override;
  bool SetByteSize(int value) override;
  bool SetStopBits(int value) override;
  bool SetParity(int value) override;
  void Send(const QByteArray& bytes, int replyLength = 0) override;
  QByteArray TakeReceived() override;
  void Close() override;

  // The default OnData: appends the chunk to the received bytes.
  void AppendReceived(const QByteArray& chunk);
  // Writes the line settings to the device as a whole; on failure shows
  // "SetCommState <label> " with the system's text and returns false.
  bool WriteLineSettings(const QString& label);
  // The settings as last written.
  termios LineSettings() const { return lineSettings_; }

 private:
  template <typename Change>
  bool ChangeSettings(const char* label, Change change);
  void Execute();
  int ReadStep();
  void TakeRequest();
  void WriteStep();
  void WaitStep();
  void HandOver();
  void Report(const char* caption, int error);
  void CloseHandle();

  ISysCalls& sys_;
  QString openProblem_;
  int handle_ = -1;
  int wakeFd_ = -1;
  termios lineSettings_{};

  // Nanoseconds one character takes on the line, from the settings last written.
  std::atomic<qint64> charNs_{0};

  std::mutex lock_;  // guards outgoing_, received_ and the request fields
  QByteArray outgoing_;
  QByteArray received_;
  bool newRequest_ = false;  // Send queued bytes the worker has not seen yet
  int replyLength_ = 0;      // the reply length given with them, 0 for none

  std::thread worker_;
  std::atomic<bool> stop_{false};
  // The worker's own.
  QByteArray readBuffer_;
  int valid_ = 0;             // bytes read and not handed over yet
  int awaiting_ = 0;          // bytes of the announced reply still to come
  bool gathering_ = false;    // bytes came: the next wait is for the rest, device unwatched
  std::chrono::steady_clock::time_point gatherUntil_;  // when the line counts as quiet
  bool writePending_ = false; // queued bytes wait for the device to take them
  int lastWritten_ = 0;
  bool watchDevice_ = true;   // false once the device hung up (poll reports it forever)
  // The last poll found the device ready to read; after the read: ready, yet it gave
  // nothing.
  bool deviceWasReady_ = false;
  bool watchWake_ = true;
};
