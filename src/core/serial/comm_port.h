#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "core/serial/port_handler.h"
#include "core/support/datetime.h"

// One serial port, carrying bytes only: it knows nothing of the controller's
// requests and replies. Every byte value 0..255 is data. The platform adapter
// (termios and a worker thread) derives from it; the pure request/reply wait is here
// so that it runs the same over any port.
class TCommPort {
 public:
  using Check = std::function<bool(const QByteArray& reply)>;

  virtual ~TCommPort() = default;

  // True when the device could not be opened or configured, or after Close.
  virtual bool IsInvalid() const = 0;

  // Line settings, each written to the device at once as a whole record.
  // Parity: 0 none, 1 odd, 2 even, 3 mark, 4 space. StopBits: 0 one, 1 one and a
  // half, 2 two. On failure the setter shows "SetCommState <label> " with the
  // system's text and returns false.
  virtual bool SetBaudRate(int value) = 0;
  virtual bool SetByteSize(int value) = 0;
  virtual bool SetStopBits(int value) = 0;
  virtual bool SetParity(int value) = 0;

  // Queues bytes for the worker and returns at once; they leave without waiting for
  // anything else. `replyLength` > 0 says the bytes are a request whose reply is that
  // many bytes long: the port may then hold the reply back until it is whole (or the
  // line falls quiet before), so that the waiting thread is woken once for it rather
  // than for every few bytes. Bytes beyond that length are handed over all the same.
  virtual void Send(const QByteArray& bytes, int replyLength = 0) = 0;
  // Returns the bytes received and not yet taken, and forgets them.
  virtual QByteArray TakeReceived() = 0;
  // Stops the worker and closes the device; IsInvalid() is true afterwards.
  virtual void Close() = 0;

  // Discards what was received before, sends `text`, and waits until `check`
  // accepts the reply accumulated so far (true) or `timeout` (days on the wall clock,
  // counting only its forward steps, so a clock set back does not stretch the wait)
  // has passed (false). The check is offered the whole accumulated reply again and
  // again, on the calling thread, while pending events are processed. passes <= 0
  // sends and returns false at once.
  // passes > 1 asks for confirmation: the text is sent again for every further pass
  // (earlier bytes discarded each time) and every accepted reply must equal the first
  // one; a different one ends the call with false. One deadline covers all passes.
  bool SendAndWait(const QByteArray& text, int passes, TDateTime timeout, const Check& check);

  // Handlers, called on the port's worker thread (set or cleared from any thread).
  // OnError: a failed step of the worker (caption "Error clearing port", "ReadFile" or
  // "Error writing data", and the system's text); the worker goes on regardless.
  TPortHandler<void(const QString& caption, const QString& systemText)> OnError;
  // OnData: each chunk the worker hands over (the platform port says how it gathers
  // them). The port sets it to its own AppendReceived; a replacement that still wants
  // TakeReceived to see the bytes must pass them on.
  TPortHandler<void(const QByteArray& chunk)> OnData;
  // OnWritten: the number of bytes of each write that took at least one byte.
  TPortHandler<void(int count)> OnWritten;
};

// The serial ports of this machine. The names are "com0".."com99" in any letter case,
// mapped to devices by the platform (a built-in table, a folder of links, or one
// configured device).
class IPortSystem {
 public:
  virtual ~IPortSystem() = default;
  // Construction of a port with a name only: opens it exclusively, keeps its line
  // settings, discards what the driver holds and starts the worker. When the device
  // cannot be opened it shows "Comm-port <name> isnt available" and, on the line
  // below, the device and the reason ("/dev/ttyUSB0: No such file or directory",
  // "/dev/ttyUSB0: in use by minicom (pid 1234)"; the system's text alone for a name
  // without a device), and returns a port that IsInvalid(). Never returns null.
  virtual std::unique_ptr<TCommPort> Open(const QString& name) = 0;
  // True when the name starts with "COM" in any letter case and its device can be
  // opened at this moment (the probe is closed again at once).
  virtual bool PortAvailable(const QString& name) = 0;
  // The controller answered on this port: it is kept for this program from now until
  // the port system ends (or another port is held), so that no other program polls it
  // between this one's cycles. False when another program holds it already; a port
  // that cannot be held for any other reason is used all the same (true).
  virtual bool Hold(const QString& name) {
    static_cast<void>(name);
    return true;
  }
};

// Open(name), then the four setters in this order, all four called; when any of them
// failed the port is closed, so it reports IsInvalid().
std::unique_ptr<TCommPort> OpenPort(IPortSystem& ports, const QString& name, int baudRate,
                                    int byteSize, int stopBits, int parity);

// "com0\r\n..." for every number 0..highest that PortAvailable accepts, processing
// pending events between ports. At most 255 characters; a name that does not fit
// whole with its line break is left out.
QString ListPorts(IPortSystem& ports, int highest);

// Finds the port on which a device answers `probe` with a text that `check` accepts.
// Candidates: `portName` alone when it is not empty, else every port 0..99 that
// PortAvailable accepts, in ascending order (the names of ListPorts(99), without its
// 255-character limit, which would hide the ports above com36 when all of them open).
// On every candidate that opens and takes the settings it sends the probe, waits
// round(timeout * 86 400 000) ms while events run, and offers what came once to the
// check. A port whose answer is accepted is then held (IPortSystem::Hold); one that
// another program holds is passed over. On success portName and reply hold the port
// and the accepted text and the result is true; otherwise portName is unchanged and reply is empty. Every port it
// opened is closed before it returns.
bool ScanPorts(IPortSystem& ports, QString& portName, const QByteArray& probe, int baudRate,
               int byteSize, int stopBits, int parity, const TCommPort::Check& check,
               TDateTime timeout, QByteArray& reply);
