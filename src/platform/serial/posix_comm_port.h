#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>
#include <termios.h>
#include <thread>

#include "core/serial/comm_port.h"
#include "platform/serial/sys_calls.h"

// A serial port on termios with its worker thread. The worker makes a pass at least
// every 10 ms: it reads every byte the driver holds and hands it to OnData (by
// default into the received buffer, then wakes the main thread's pump), and writes
// at most 100 queued bytes. Between passes it waits in poll() on the device and on a
// wake-up channel that Send signals, so a request leaves and a reply is seen without
// waiting out the 10 ms; an idle port still passes every 10 ms.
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
  //   "Comm-port <name> isnt available"  the device cannot be opened or is in use
  //   "GetCommState"                     its settings cannot be read
  //   "SetCommState reWrite DCB "        the byte-transparent settings are refused
  TPosixCommPort(const QString& name, const QByteArray& devicePath,
                 ISysCalls& sys = SystemCalls());
  ~TPosixCommPort() override;
  TPosixCommPort(const TPosixCommPort&) = delete;
  TPosixCommPort& operator=(const TPosixCommPort&) = delete;

  bool IsInvalid() const override;
  // Baud rates of termios (50 .. 4000000, the standard steps); byte size 5..8; stop
  // bits 0 (one) and 2 (two), one and a half is not offered; parity 0..4 (mark and
  // space through CMSPAR). A value the code cannot express, or that the device does
  // not keep (read back after the write), fails with "SetCommState <label> " and
  // leaves the settings as they were.
  bool SetBaudRate(int value) override;
  bool SetByteSize(int value) override;
  bool SetStopBits(int value) override;
  bool SetParity(int value) override;
  void Send(const QByteArray& bytes) override;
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
  bool ReadStep();
  void WriteStep();
  void WaitStep(bool readSomething);
  void Report(const char* caption, int error);
  void CloseHandle();

  ISysCalls& sys_;
  int handle_ = -1;
  int wakeFd_ = -1;
  termios lineSettings_{};

  std::mutex lock_;  // guards outgoing_ and received_
  QByteArray outgoing_;
  QByteArray received_;

  std::thread worker_;
  std::atomic<bool> stop_{false};
  // The worker's own.
  QByteArray readBuffer_;
  int valid_ = 0;
  int lastWritten_ = 0;
  bool watchDevice_ = true;  // false once the device hung up (poll reports it forever)
  bool deviceWasReady_ = false;
  bool watchWake_ = true;
};
