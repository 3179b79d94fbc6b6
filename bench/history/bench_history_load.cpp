// Loading the history: time and resident-memory growth per line for files of 10 000,
// 100 000 and 1 000 000 lines of 34 channels (every line held), each load in a fresh
// child process so that its peak memory is its own; the memory a line takes against
// the bytes it takes in the file; and the load of the largest file against reading
// the same file's bytes and splitting them into lines. Figures are ratios of one run;
// nothing is asserted.
//
//   bench_history_load [--quick]     --quick: 1 000, 10 000 and 100 000 lines
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/split_lines.h"
#include "core/controller/raw_data.h"
#include "core/history/data_lines.h"
#include "core/history/history_file.h"
#include "core/plot/chart_link.h"
#include "core/plot/plot_chart.h"
#include "core/support/runtime.h"
#include "core/support/text_files.h"
#include "core/support/text_forms.h"
#include "support/no_ports.h"

namespace {

// Peak resident set of this process in bytes (VmHWM).
qint64 PeakResident() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
  }
  return 0;
}

// A line of a house with 32 sensors, two analog inputs, two outputs on and four
// programs running, as the program writes it: line i of a history of a line a minute
// from 2024-01-01.
QByteArray MakeLine(qint64 i) {
  const int minutes = int(i % (24 * 60));
  const QDate day = QDate(2024, 1, 1).addDays(i / (24 * 60));
  QByteArray s = "<list t=\"" + day.toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + '_';
  s += QByteArray::number(minutes / 60).rightJustified(2, '0') + ':';
  s += QByteArray::number(minutes % 60).rightJustified(2, '0') + '"';
  for (int t = 1; t <= 32; ++t)
    s += " T" + QByteArray::number(t) + "=\"" + QByteArray::number(((i * 7 + t * 13) % 600 - 150) / 10.0, 'f', 1) + '"';
  for (int a = 1; a <= 2; ++a)
    s += " A" + QByteArray::number(a) + "=\"" + QByteArray::number((i * 3 + a) % 1000 / 10.0, 'f', 1) + '"';
  s += " O2=\"1\" O7=\"1\" P1=\"1\" P3=\"2\" P10=\"1\" P21=\"3\" />";
  return s;
}

void WriteFile(const QString& path, qint64 lines) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  QByteArray block;
  for (qint64 i = 0; i < lines; ++i) {
    block += MakeLine(i) + "\r\n";
    if (block.size() > (1 << 20)) {
      f.write(block);
      block.clear();
    }
  }
  f.write(block);
}

// The floor: the file's bytes, split into one text per line.
qint64 SplitLines(const QString& path) { return ::SplitLines(ReadFileRaw(path)); }

// Child: one load (or split) of the file; prints the time and the memory growth.
int RunChild(const QString& mode, const QString& path) {
  const qint64 before = PeakResident();
  const auto t0 = std::chrono::steady_clock::now();
  qint64 count = 0;
  TDataLines lines;
  lines.SetHeldSpan(0);
  lines.SetMostLines(0);
  if (mode == QLatin1String("load"))
    count = LoadHistory(lines, path);
  else
    count = SplitLines(path);
  const auto t1 = std::chrono::steady_clock::now();
  const qint64 after = PeakResident();
  std::printf("%lld %.0f %lld\n", static_cast<long long>(count),
              std::chrono::duration<double, std::nano>(t1 - t0).count(),
              static_cast<long long>(after - before));
  return 0;
}

// A drawing module that draws nothing: the fill alone is timed.
class TNoDrawing final : public IChartLink {
 public:
  bool SaveChartPicture(const TChartPicture&, const QString&, QString*) override { return true; }
};

// The series of the four pictures filled from a year of hourly lines of 34 channels
// ending now, loaded from `path`: the best time of a few rounds of the four, in ms.
double FillFourPictures(const QString& path) {
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return -1;
    const TDateTime now = Clock().Now();
    QByteArray block;
    for (int h = 8760; h >= 0; --h) {
      const TDateTime t = now - h / 24.0;
      QByteArray line = MakeLine(h);
      const qsizetype end = line.indexOf('"', 9);
      line.replace(9, end - 9, FormatDateTime(QStringLiteral("yyyy-mm-dd_hh:nn"), t).toLatin1());
      block += line + "\r\n";
    }
    f.write(block);
  }
  TNoPorts ports;
  TRawData data(ports);
  for (TPoints* table : {&data.Temperatures, &data.Analogs})
    for (int i = 0; i < table->Count(); ++i) table->Item(i)->DisplayName = table->Item(i)->Identifier();
  LoadHistory(data.Lines, path);
  TNoDrawing drawing;
  const bool closing = false;
  TPlotChart chart(data, drawing, closing);
  chart.SetGapSpan(3.0 / 24);
  chart.SetupChart(600, 450);
  double best = 1e300;
  for (int round = 0; round < 7; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    for (TDateTime window : {TPlotChart::kYearWindow, TPlotChart::kMonthWindow, TPlotChart::kWeekWindow, TPlotChart::kDayWindow})
      chart.FillChart(window);
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

struct TFigures {
  qint64 Lines = 0;
  double Nanoseconds = 0;
  qint64 Growth = 0;
};

TFigures RunInChild(const QString& mode, const QString& path) {
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, path});
  child.waitForFinished(-1);
  const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
  TFigures f;
  if (parts.size() == 3) {
    f.Lines = parts[0].toLongLong();
    f.Nanoseconds = parts[1].toDouble();
    f.Growth = parts[2].toLongLong();
  }
  return f;
}

// Best time of a few fresh runs (the first may meet a cold cache); memory of the last.
TFigures Best(const QString& mode, const QString& path, int runs) {
  TFigures best;
  for (int r = 0; r < runs; ++r) {
    const TFigures f = RunInChild(mode, path);
    if (r == 0 || f.Nanoseconds < best.Nanoseconds) best = {f.Lines, f.Nanoseconds, best.Growth};
    best.Growth = f.Growth;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 4 && args[1] == QLatin1String("--child")) return RunChild(args[2], args[3]);

  const bool quick = args.contains(QStringLiteral("--quick"));
  const std::vector<qint64> sizes =
      quick ? std::vector<qint64>{1000, 10000, 100000} : std::vector<qint64>{10000, 100000, 1000000};
  QTemporaryDir dir;
  std::vector<double> nsPerLine, bytesPerLine;
  TFigures largest;
  QString largestPath;
  for (qint64 size : sizes) {
    const QString path = dir.filePath(QStringLiteral("h%1.log").arg(size));
    WriteFile(path, size);
    const TFigures f = Best(QStringLiteral("load"), path, 3);
    if (f.Lines != size) {
      std::printf("history load %lld lines: error, %lld lines read\n", static_cast<long long>(size),
                  static_cast<long long>(f.Lines));
      return 1;
    }
    nsPerLine.push_back(f.Nanoseconds / double(size));
    bytesPerLine.push_back(double(f.Growth) / double(size));
    std::printf("history load %lld lines: %.1f ns/line, peak resident growth %.1f bytes/line\n",
                static_cast<long long>(size), nsPerLine.back(), bytesPerLine.back());
    std::fflush(stdout);
    largest = f;
    largestPath = path;
  }
  QFile file(largestPath);
  const double fileBytesPerLine = double(file.size()) / double(largest.Lines);
  std::printf("history file: %.1f bytes/line\n", fileBytesPerLine);
  std::printf("resident history bytes per line / file bytes per line (34 channels): %.2f (goal <= 1.0)\n",
              bytesPerLine.back() / fileBytesPerLine);
  const TFigures split = Best(QStringLiteral("split"), largestPath, 3);
  std::printf("history read and split %lld lines: %.1f ns/line\n",
              static_cast<long long>(split.Lines), split.Nanoseconds / double(split.Lines));

  // Flat means the cost of a line does not grow with the history: the largest size
  // against the smallest. The smallest file carries the fixed cost of the read buffer
  // (one piece of the file) over few lines, so its memory per line is the higher one.
  double worstTime = 0, worstMemory = 0;
  for (size_t i = 1; i < sizes.size(); ++i) {
    worstTime = std::max(worstTime, nsPerLine[i] / nsPerLine[0]);
    worstMemory = std::max(worstMemory, bytesPerLine[i] / bytesPerLine[0]);
  }
  const double loadSplit = largest.Nanoseconds / split.Nanoseconds;
  std::printf("history load time per line, larger/smallest size ratio: %.2f (limit 2)\n", worstTime);
  std::printf("history load peak memory per line, larger/smallest size ratio: %.2f (limit 1.5)\n",
              worstMemory);
  std::printf("history load/split ratio: %.2f (limit 5)\n", loadSplit);
  std::printf("series of the four pictures from a year of 34 channels: %.2f ms\n",
              FillFourPictures(dir.filePath(QStringLiteral("year.log"))));
  const bool within = worstTime <= 2 && worstMemory <= 1.5 && loadSplit <= 5;
  std::printf("history load: %s\n", within ? "within limits" : "OVER LIMIT");
  return 0;
}
