#include "core/serial/comm_port.h"

#include <QStringList>
#include <cmath>

#include "core/support/runtime.h"
#include "core/support/text_forms.h"
#include "core/support/wait_span.h"

namespace {

constexpr double kMsPerDay = 86400000.0;
// Longest single block in the pump while a reply is awaited. The worker wakes the
// pump as soon as bytes arrive, so this only bounds how late a lost wake-up is seen.
constexpr int kLongestBlockMs = 50;

int MillisecondsLeft(TDateTime left) {
  const double ms = left * kMsPerDay;
  if (ms <= 0) return 0;
  if (ms >= kLongestBlockMs) return kLongestBlockMs;
  return static_cast<int>(std::ceil(ms));
}

// Every port name of 0..highest that opens now, processing events between ports.
QStringList AvailablePorts(IPortSystem& ports, int highest) {
  QStringList names;
  for (int number = 0; number <= highest; ++number) {
    Pump().ProcessEvents(0);
    const QString name = QStringLiteral("com%1").arg(number);
    if (ports.PortAvailable(name)) names << name;
  }
  return names;
}

}  // namespace

bool TCommPort::SendAndWait(const QByteArray& text, int passes, TDateTime timeout,
                            const Check& check) {
  TakeReceived();
  Send(text);
  TWaitSpan waited;  // one span for all passes
  if (passes <= 0) return false;

  QByteArray first;
  for (int pass = 1; pass <= passes; ++pass) {
    if (pass > 1) {
      TakeReceived();
      Send(text);
    }
    QByteArray reply;
    bool accepted = false;
    for (TDateTime passed = waited.Passed(); passed < timeout; passed = waited.Passed()) {
      Pump().ProcessEvents(MillisecondsLeft(timeout - passed));
      reply += TakeReceived();
      if (check && check(reply)) {
        accepted = true;
        break;
      }
    }
    if (!accepted) return false;
    if (pass == 1)
      first = reply;
    else if (reply != first)
      return false;
  }
  return true;
}

std::unique_ptr<TCommPort> OpenPort(IPortSystem& ports, const QString& name, int baudRate,
                                    int byteSize, int stopBits, int parity) {
  std::unique_ptr<TCommPort> port = ports.Open(name);
  if (!port->IsInvalid()) {
    // All four are tried, so each refused value shows its own message.
    bool ok = port->SetBaudRate(baudRate);
    ok = port->SetByteSize(byteSize) && ok;
    ok = port->SetStopBits(stopBits) && ok;
    ok = port->SetParity(parity) && ok;
    if (!ok) port->Close();
  }
  return port;
}

QString ListPorts(IPortSystem& ports, int highest) {
  // The listing was once a fixed 255-character buffer; the limit is kept for the
  // callers that show it, but the search below does not go through it.
  constexpr int kListCapacity = 255;
  QString list;
  for (const QString& name : AvailablePorts(ports, highest)) {
    const QString entry = name + QLatin1String("\r\n");
    if (list.size() + entry.size() <= kListCapacity) list += entry;
  }
  return list;
}

bool ScanPorts(IPortSystem& ports, QString& portName, const QByteArray& probe, int baudRate,
               int byteSize, int stopBits, int parity, const TCommPort::Check& check,
               TDateTime timeout, QByteArray& reply) {
  reply.clear();
  // Every port that opens is a candidate; the 255-character listing would leave out
  // all ports after the first thirty-odd on a machine with many of them.
  const QStringList candidates =
      portName.isEmpty() ? AvailablePorts(ports, 99) : QStringList{portName};
  const int waitMs = static_cast<int>(std::llround(timeout * kMsPerDay));
  for (const QString& candidate : candidates) {
    std::unique_ptr<TCommPort> port =
        OpenPort(ports, candidate, baudRate, byteSize, stopBits, parity);
    if (port->IsInvalid()) continue;
    port->Send(probe);
    Delay(waitMs);
    const QByteArray answer = port->TakeReceived();
    if (check && check(answer)) {
      port.reset();
      if (!ports.Hold(candidate)) continue;
      portName = candidate;
      reply = answer;
      return true;
    }
  }
  return false;
}
