// The exports on the main thread for a full reading (32 temperatures, 2 analog inputs,
// 12 outputs, 32 programs, all named, two alerts raised): per control cycle the
// metrics file rewritten and status.json with the page. Figures: the time of the
// texts alone (JSON, metrics), and the main thread's time of each as the program
// calls them (the state taken, the text made and handed to the writer thread, which
// flushes it to the disk), as shares of the 10 s cycle; then the writer's own time per
// pair of files. Goal: under 1 ms a cycle on the main thread together with MQTT.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "core/controller/raw_data.h"
#include "core/export/export_files.h"
#include "core/export/metrics_text.h"
#include "core/export/status_json.h"
#include "support/no_ports.h"
#include "support/test_clock.h"

namespace {

constexpr int kTextRounds = 5000;
constexpr int kFileRounds = 200;
constexpr double kCycleUs = 10e6;

void FullReading(TRawData& d, TDateTime now) {
  for (int i = 0; i < 32; ++i) {
    d.Temperatures[i]->DisplayName = QStringLiteral("Room %1").arg(i + 1);
    d.Temperatures[i]->Value = QString::number(15 + i * 0.5, 'f', 1);
    d.Programs[i]->DisplayName = QStringLiteral("Program \"%1\"").arg(i + 1);
    d.Programs[i]->Value = QString::number(i % 2);
  }
  for (int i = 0; i < 12; ++i) {
    d.Outputs[i]->DisplayName = QStringLiteral("Relay %1").arg(i + 1);
    d.Outputs[i]->Value = QString::number(i % 3 == 0 ? 1 : 0);
  }
  for (int i = 0; i < 2; ++i) {
    d.Analogs[i]->DisplayName = QStringLiteral("Input %1").arg(i + 1);
    d.Analogs[i]->Suffix = QStringLiteral("bar");
    d.Analogs[i]->Value = QStringLiteral("2.5");
  }
  d.Screen[0]->Value = QStringLiteral("Mo 13:05        ");
  d.Screen[1]->Value = QStringLiteral("T1 21.5 Heizung ");
  d.Version[0]->Value = QStringLiteral("1.95");
  d.PortName = QStringLiteral("com5");
  d.LastDataTime = now;
}

template <typename F>
double MicrosEach(int rounds, F&& f) {
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < rounds; ++i) f(i);
  return double(t.nsecsElapsed()) / 1e3 / rounds;
}

}  // namespace

int main() {
  TTestClock clock(RealNow());
  ScopedServices services(&clock, nullptr, nullptr);
  TNoPorts ports;
  TRawData data(ports);
  FullReading(data, clock.Now());
  TExportState state;
  TakeReadings(data, state);
  state.ControllerAnswers = true;
  state.Alerts = {{QStringLiteral("T2below"), QStringLiteral("Room 2 (T2) below 16"), TAlertKind::Below, clock.Now()},
                  {QStringLiteral("O4expect"), QStringLiteral("Relay 4 (O4) not on"), TAlertKind::Expect, clock.Now()}};
  qsizetype bytes = 0;
  // The state is taken from the data set anew each time, as the program does.
  const double json = MicrosEach(kTextRounds, [&](int i) {
    TExportState s;
    TakeReadings(data, s);
    s.Alerts = state.Alerts;
    bytes = StatusJson(s, clock.Now() + i * kOneSecond).size();
  });
  qsizetype metricsBytes = 0;
  const double metrics = MicrosEach(kTextRounds, [&](int) {
    TExportState s;
    TakeReadings(data, s);
    s.ControllerAnswers = true;
    metricsBytes = MetricsText(s).size();
  });
  std::printf("export texts: status.json %lld bytes in %.1f us, metrics %lld bytes in %.1f us; together %.1f us, "
              "share of the 10 s cycle: %.7f\n",
              static_cast<long long>(bytes), json, static_cast<long long>(metricsBytes), metrics, json + metrics,
              (json + metrics) / kCycleUs);

  QTemporaryDir dir(QStringLiteral("bench_export_XXXXXX"));
  if (!dir.isValid()) {
    std::fprintf(stderr, "bench_export: no temporary folder here\n");
    return 1;
  }
  int failures = 0;
  TExportFiles files(QStringLiteral("Haus"), dir.filePath(QStringLiteral("tmp.html")),
                     dir.filePath(QStringLiteral("tarnhof.prom")), {}, [&](const QString&) { ++failures; });
  const double polled = MicrosEach(kFileRounds, [&](int) { files.Polled(data, true, nullptr, clock.Now()); });
  const double page = MicrosEach(kFileRounds, [&](int i) { files.PageWritten(data, nullptr, 0, clock.Now() + i * kOneSecond); });
  files.Flush();
  std::printf("export files, main thread: metrics file %.1f us, status.json %.1f us; a cycle with both %.1f us, "
              "share of the 10 s cycle: %.7f (goal: under 1 ms with MQTT)%s\n",
              polled, page, polled + page, (polled + page) / kCycleUs, failures ? " WRITES FAILED" : "");
  // The writer thread: both files replaced and flushed, one pair after the other.
  const double written = MicrosEach(kFileRounds / 4, [&](int i) {
    files.Polled(data, true, nullptr, clock.Now());
    files.PageWritten(data, nullptr, 0, clock.Now() + i * kOneSecond);
    files.Flush();
  });
  std::printf("export files, writer thread: both files written and flushed in %.1f us a cycle%s\n", written,
              failures ? " WRITES FAILED" : "");
  return failures ? 1 : 0;
}
