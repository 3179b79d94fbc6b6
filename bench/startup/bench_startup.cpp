// Start-up of the running program with ten years of hourly history (87 600 lines):
// the time from the start of FormCreate to the end of the first control cycle (no
// controller attached, so the cycle only writes the page), and the share of it that
// loading the history file takes alone. One run; the figures are printed, nothing is
// asserted.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "core/app/main_core.h"
#include "core/controller/raw_data.h"
#include "core/history/data_lines.h"
#include "core/history/history_file.h"
#include "core/support/text_forms.h"
#include "platform/serial/posix_port_system.h"

namespace {

constexpr int kLines = 87600;

// One hourly line of a house with eight sensors, one analog input, two outputs on and
// three programs running, as the program writes it.
QByteArray MakeLine(TDateTime t, int i) {
  QByteArray s = "<list t=\"" + DateToText(t).toLatin1() + '_' + TimeToText(t).toLatin1() + '"';
  for (int n = 1; n <= 8; ++n)
    s += " T" + QByteArray::number(n) + "=\"" + QByteArray::number(((i * 7 + n * 13) % 600 - 150) / 10.0, 'f', 1) + '"';
  s += " A1=\"" + QByteArray::number(i % 1000 / 10.0, 'f', 1) + "\" O2=\"1\" O7=\"1\" P1=\"1\" P3=\"2\" P10=\"1\" />\r\n";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid() || !QDir::setCurrent(dir.path())) {
    std::fprintf(stderr, "bench_startup: no temporary folder\n");
    return 1;
  }
  QDir().mkdir(QStringLiteral("ports"));  // no controller: nothing of this machine is opened
  {
    QFile config(QStringLiteral("tarnhof.xml"));
    if (!config.open(QIODevice::WriteOnly)) return 1;
    config.write("<?xml version=\"1.0\"?>\r\n<tarnhof>\r\n <data title=\"Bench\" ports=\"ports\" />\r\n"
                 " <temperature T1=\"a\" T2=\"b\" T3=\"c\" T4=\"d\" T5=\"e\" T6=\"f\" T7=\"g\" T8=\"h\" />\r\n"
                 " <analog A1=\"p\" A1max=\"10\" />\r\n</tarnhof>\r\n");
  }
  {
    QFile history(QStringLiteral("tarnhof.log"));
    if (!history.open(QIODevice::WriteOnly)) return 1;
    const TDateTime start = EncodeDateTime(2015, 1, 1, 0, 0, 0, 0);
    QByteArray block;
    for (int i = 0; i < kLines; ++i) {
      block += MakeLine(start + i / 24.0, i);
      if (block.size() > (1 << 20)) {
        history.write(block);
        block.clear();
      }
    }
    history.write(block);
  }
  const qint64 bytes = QFile(QStringLiteral("tarnhof.log")).size();

  // The history load alone, for comparison.
  QElapsedTimer load;
  load.start();
  TDataLines alone;
  const int loaded = LoadHistory(alone, QStringLiteral("tarnhof.log"));
  const double loadMs = double(load.nsecsElapsed()) / 1e6;

  QElapsedTimer total;
  total.start();
  TMainServices services;
  services.BaseName = QStringLiteral("tarnhof");
  services.RunTimers = false;
  services.MakePortSystem = [](const TConfig& c) -> std::unique_ptr<IPortSystem> {
    return std::make_unique<TPosixPortSystem>(TPortOptions{c.PortsFolder, c.Port});
  };
  TMainCore core(std::move(services));
  core.FormCreate();
  const double createMs = double(total.nsecsElapsed()) / 1e6;
  core.tmMainTimer();
  const double firstTickMs = double(total.nsecsElapsed()) / 1e6;
  const int lines = core.RawData->Lines.Count();
  core.FormDestroy();

  std::printf("history file: %d lines, %.1f MB (%d loaded)\n", kLines, double(bytes) / 1e6, lines);
  std::printf("startup with %d history lines: %.0f ms (FormCreate %.0f ms, first tick %.0f ms)\n", kLines,
              firstTickMs, createMs, firstTickMs - createMs);
  std::printf("history load alone: %.0f ms; startup/load ratio: %.2f\n", loadMs, firstTickMs / loadMs);
  return lines == kLines && loaded == kLines ? 0 : 1;
}
