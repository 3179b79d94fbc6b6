// MQTT on the main thread, over the libmosquitto link to a loopback broker, for a full
// reading (32 temperatures, 2 analog inputs, 12 outputs, 32 programs, all named):
//   - main-thread time per control cycle (the snapshot made, the publisher's cycle and
//     one FTP-timer tick), goal under 1 ms;
//   - messages per cycle with steady readings, outside the 5-minute refresh (goal 0);
//   - bytes handed to the broker per hour with steady readings (topics and payloads).
// The cycles run on a test clock in 10 s steps, so an hour takes as long as the
// machine needs for 360 cycles.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>

#include "core/controller/raw_data.h"
#include "core/mqtt/mqtt_publisher.h"
#include "platform/mqtt/mosquitto_link.h"
#include "support/mqtt_broker.h"
#include "support/no_ports.h"
#include "support/test_clock.h"

namespace {

void Fill(TRawData& data) {
  for (int i = 0; i < data.Temperatures.Count(); ++i) {
    data.Temperatures[i]->DisplayName = QStringLiteral("Room %1").arg(i + 1);
    data.Temperatures[i]->Value = QStringLiteral("%1.5").arg(15 + i % 10);
  }
  for (int i = 0; i < data.Analogs.Count(); ++i) {
    data.Analogs[i]->DisplayName = QStringLiteral("Pressure %1").arg(i + 1);
    data.Analogs[i]->Suffix = QStringLiteral("bar");
    data.Analogs[i]->Value = QStringLiteral("1.8");
  }
  for (int i = 0; i < data.Outputs.Count(); ++i) {
    data.Outputs[i]->DisplayName = QStringLiteral("Pump %1").arg(i + 1);
    data.Outputs[i]->Value = i % 2 ? QStringLiteral("1") : QStringLiteral("0");
  }
  for (int i = 0; i < data.Programs.Count(); ++i) {
    data.Programs[i]->DisplayName = QStringLiteral("Program %1").arg(i + 1);
    data.Programs[i]->Value = i % 3 ? QStringLiteral("0") : QStringLiteral("1");
  }
  data.Version[0]->Value = QStringLiteral("1.95");
  data.Screen[0]->Value = QStringLiteral("Mo 12:00");
  data.Screen[1]->Value = QStringLiteral("T1 15.5");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  TMqttBroker broker;
  if (!broker.Error().isEmpty()) {
    std::fprintf(stderr, "bench_mqtt: %s\n", qPrintable(broker.Error()));
    return 1;
  }
  TTestClock clock(RealNow());
  ScopedServices services(&clock, nullptr, nullptr);
  TNoPorts ports;
  TRawData data(ports);
  Fill(data);

  TMqttSettings settings;
  settings.Host = QStringLiteral("127.0.0.1");
  settings.Port = broker.Port();
  settings.Node = QStringLiteral("bench");
  settings.Topic = QStringLiteral("tarnhof/bench");
  TMosquittoLink link;
  TMqttPublisher publisher(link, settings, QStringLiteral("https://example.org/"), {});
  publisher.Start();
  QElapsedTimer wait;
  wait.start();
  while (!publisher.Connected() && wait.elapsed() < 20000) {
    publisher.Tick();
    QThread::msleep(10);
  }
  if (!publisher.Connected()) {
    std::fprintf(stderr, "bench_mqtt: no connection to the broker\n");
    return 1;
  }
  publisher.Cycle(MakeMqttSnapshot(data, nullptr, true));
  publisher.Tick();

  // An hour of steady readings, then the same hour's cycles timed.
  constexpr int kCyclesPerHour = 360;
  const qint64 messages0 = publisher.MessagesSent(), bytes0 = publisher.BytesSent();
  qint64 longestNs = 0, totalNs = 0;
  int quietCycles = 0, quietMessages = 0;
  for (int i = 0; i < kCyclesPerHour; ++i) {
    clock.AdvanceMs(10000);
    const qint64 before = publisher.MessagesSent();
    QElapsedTimer t;
    t.start();
    publisher.Cycle(MakeMqttSnapshot(data, nullptr, true));
    publisher.Tick();
    const qint64 ns = t.nsecsElapsed();
    totalNs += ns;
    longestNs = std::max(longestNs, ns);
    const qint64 sent = publisher.MessagesSent() - before;
    // Every 30th cycle is the 5-minute refresh.
    if ((i + 1) % 30 != 0) {
      ++quietCycles;
      quietMessages += int(sent);
    }
  }
  const qint64 hourBytes = publisher.BytesSent() - bytes0;
  const qint64 hourMessages = publisher.MessagesSent() - messages0;

  // One value changing every cycle: the state goes out each time.
  qint64 changingNs = 0;
  for (int i = 0; i < kCyclesPerHour; ++i) {
    clock.AdvanceMs(10000);
    data.Temperatures[0]->Value = QStringLiteral("%1.5").arg(15 + i % 2);
    QElapsedTimer t;
    t.start();
    publisher.Cycle(MakeMqttSnapshot(data, nullptr, true));
    publisher.Tick();
    changingNs += t.nsecsElapsed();
  }
  publisher.Stop();

  std::printf("mqtt main thread per cycle, steady: %.3f ms mean, %.3f ms longest (goal < 1 ms)\n",
              double(totalNs) / kCyclesPerHour / 1e6, double(longestNs) / 1e6);
  std::printf("mqtt main thread per cycle, a value changing: %.3f ms mean\n", double(changingNs) / kCyclesPerHour / 1e6);
  std::printf("mqtt messages per cycle with steady readings outside the refresh: %.3f (goal 0)\n",
              double(quietMessages) / quietCycles);
  std::printf("mqtt with steady readings: %lld messages, %lld bytes per hour\n", (long long)hourMessages,
              (long long)hourBytes);
  return 0;
}
