// The year picture: 32 temperatures and 2 analog inputs, one history line an hour for
// a year, from the loaded history to the GIF file, against Debian's gnuplot (GIF of the
// same size from the same data) and rrdtool graph (PNG of the same size from an RRD
// holding the same data). Then the day picture on ten years of history against the
// day picture on one month, and the longest wait of a 10 ms timer while the year
// picture is made. Figures are ratios of this one run; nothing is asserted.
#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "core/controller/raw_data.h"
#include "core/controller/series_colors.h"
#include "core/history/data_lines.h"
#include "core/history/history_file.h"
#include "core/plot/plot_chart.h"
#include "core/support/runtime.h"
#include "core/support/text_forms.h"
#include "support/no_ports.h"
#include "ui/chart/gif_writer.h"
#include "ui/chart/qt_chart.h"

namespace {

constexpr int kTemps = 32;
constexpr int kAnalogs = 2;
constexpr double kHour = 1.0 / 24;

double Value(int channel, long hour) {
  return 15 + channel * 0.7 + 8 * std::sin(hour / 3.8 + channel) + 4 * std::sin(hour / 700.0 + channel * 0.3);
}

// The history line of `hour` hours before `end`, as the program writes it.
QByteArray HistoryLine(TDateTime t, long hour) {
  QByteArray s = "<list t=\"" + FormatDateTime(QStringLiteral("yyyy-mm-dd_hh:nn"), t).toLatin1() + '"';
  for (int c = 1; c <= kTemps; ++c) s += " T" + QByteArray::number(c) + "=\"" + QByteArray::number(Value(c, hour), 'f', 1) + '"';
  for (int c = 1; c <= kAnalogs; ++c)
    s += " A" + QByteArray::number(c) + "=\"" + QByteArray::number(Value(40 + c, hour), 'f', 1) + '"';
  return s + " />\r\n";
}

double BestMs(int runs, const std::function<void()>& f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    f();
    best = std::min(best, t.nsecsElapsed() / 1e6);
  }
  return best;
}

// A program's wall time in ms, best of `runs`; -1 when it fails.
double RunMs(int runs, const QString& program, const QStringList& args, const QByteArray& input = QByteArray()) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForStarted(10000)) return -1;
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
      std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
      return -1;
    }
    best = std::min(best, t.nsecsElapsed() / 1e6);
  }
  return best;
}

// A data set with every temperature and both analog inputs named, coloured as start-up
// colours them, and a chart over it.
struct TRig {
  TRig() {
    ResetSeriesColors();
    for (TPoints* table : {&data.Temperatures, &data.Analogs})
      for (int i = 0; i < table->Count(); ++i) {
        table->Item(i)->DisplayName = table->Item(i)->Identifier();
        table->Item(i)->Color = NextSeriesColor();
      }
    chart.SetPeriods({{QStringLiteral("day.gif"), TPlotChart::kDayWindow}, {QStringLiteral("year.gif"), TPlotChart::kYearWindow}});
    chart.SetGapSpan(3 * kHour);
    chart.SetupChart(600, 450);
  }
  TNoPorts ports;
  TRawData data{ports};
  TQtChart drawing;
  bool closing = false;
  TPlotChart chart{data, drawing, closing};
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString folder = dir.path() + QLatin1Char('/');
  const TDateTime now = Clock().Now();
  const TDateTime end = std::floor(now * 24) / 24;
  const long hours = 8760;

  // The year's history as a file, loaded as the program loads it; the same values as
  // gnuplot's data file and rrdtool's updates.
  QByteArray history, table;
  QStringList updates;
  QString batch;
  const qint64 endSeconds = qint64(std::llround((end - 25569.0) * 86400)) - ToQDateTime(end).offsetFromUtc();
  for (long h = hours - 1; h >= 0; --h) {
    history += HistoryLine(end - h * kHour, h);
    const qint64 seconds = endSeconds - h * 3600;
    QByteArray row = QByteArray::number(seconds);
    QString update = QString::number(seconds);
    for (int c = 1; c <= kTemps + kAnalogs; ++c) {
      const double v = std::round(Value(c <= kTemps ? c : 40 + c - kTemps, h) * 10) / 10;
      row += ' ' + QByteArray::number(v, 'f', 1);
      update += QLatin1Char(':') + QString::number(v, 'f', 1);
    }
    table += row + '\n';
    batch += QLatin1Char(' ') + update;
    if (h % 200 == 0) {
      updates << QStringLiteral("update %1year.rrd%2").arg(folder, batch);
      batch.clear();
    }
  }
  {
    QFile f(folder + QStringLiteral("tarnhof.log"));
    f.open(QIODevice::WriteOnly);
    f.write(history);
    QFile g(folder + QStringLiteral("year.dat"));
    g.open(QIODevice::WriteOnly);
    g.write(table);
  }

  TRig year;
  LoadHistory(year.data.Lines, folder + QStringLiteral("tarnhof.log"));
  // The pictures go into the temporary folder under their own names.
  QDir::setCurrent(dir.path());
  QString why;
  if (!year.chart.PlotPeriod(QStringLiteral("year.gif"), &why))  // the first drawing sets the chart up
    std::fprintf(stderr, "year.gif not written: %s\n", qPrintable(why));
  const double plotMs = BestMs(5, [&] { year.chart.PlotPeriod(QStringLiteral("year.gif")); });
  std::printf("year picture, %d series x %ld lines to GIF: %.1f ms\n", kTemps + kAnalogs, hours, plotMs);
  // Its parts: the drawing (frame and lines) and the GIF encoding, on the same picture.
  {
    const TChartPicture picture = year.chart.Picture();
    QImage image;
    const double drawMs = BestMs(5, [&] { image = year.drawing.Draw(picture); });
    std::vector<QRgb> exact = {TChartColors::Background}, blended;
    for (const TLineSeries* s : picture.Series) exact.push_back(SeriesQColor(s->Color).rgb());
    TGifPalette palette(exact, exact);
    QByteArray gif;
    const double encodeMs = BestMs(5, [&] { EncodeGif(image, palette, gif); });
    std::printf("  of which drawing %.1f ms (%.2f), GIF encoding %.1f ms (%.2f)\n", drawMs, drawMs / plotMs, encodeMs,
                encodeMs / plotMs);
  }

  // gnuplot on the same data, a GIF of the same size.
  const QString gnuplot = QStandardPaths::findExecutable(QStringLiteral("gnuplot"));
  double gnuplotMs = -1;
  if (!gnuplot.isEmpty()) {
    QString script = QStringLiteral("set terminal gif size 600,450\nset output '%1gnuplot.gif'\nset xdata time\n"
                                    "set timefmt '%s'\nset format x '%m'\nunset key\nplot ")
                         .arg(folder);
    for (int c = 2; c <= kTemps + kAnalogs + 1; ++c)
      script += QStringLiteral("%1'%2year.dat' using 1:%3 with lines lw %4").arg(c > 2 ? QStringLiteral(", ") : QString(), folder)
                    .arg(c).arg(c <= kTemps + 1 ? 3 : 1);
    QFile s(folder + QStringLiteral("year.gp"));
    s.open(QIODevice::WriteOnly);
    s.write(script.toUtf8() + '\n');
    s.close();
    gnuplotMs = RunMs(3, gnuplot, {folder + QStringLiteral("year.gp")});
  }

  // rrdtool: an RRD of the same hourly values (made before the clock starts), graphed
  // to a PNG of the same size.
  const QString rrdtool = QStandardPaths::findExecutable(QStringLiteral("rrdtool"));
  double rrdMs = -1;
  if (!rrdtool.isEmpty()) {
    QStringList create = {QStringLiteral("create"), folder + QStringLiteral("year.rrd"), QStringLiteral("--start"),
                          QString::number(endSeconds - hours * 3600), QStringLiteral("--step"), QStringLiteral("3600")};
    for (int c = 1; c <= kTemps + kAnalogs; ++c) create << QStringLiteral("DS:v%1:GAUGE:7200:U:U").arg(c);
    create << QStringLiteral("RRA:AVERAGE:0.5:1:%1").arg(hours + 10);
    const bool made = RunMs(1, rrdtool, create) >= 0 &&
                      RunMs(1, rrdtool, {QStringLiteral("-")}, updates.join(QLatin1Char('\n')).toUtf8() + '\n') >= 0;
    if (made) {
      QStringList graph = {QStringLiteral("graph"), folder + QStringLiteral("rrd.png"), QStringLiteral("--start"),
                           QString::number(endSeconds - hours * 3600), QStringLiteral("--end"), QString::number(endSeconds),
                           QStringLiteral("--width"), QStringLiteral("600"), QStringLiteral("--height"), QStringLiteral("450"),
                           QStringLiteral("--full-size-mode")};
      for (int c = 1; c <= kTemps + kAnalogs; ++c) {
        graph << QStringLiteral("DEF:d%1=%2year.rrd:v%1:AVERAGE").arg(c).arg(folder);
        graph << QStringLiteral("LINE%1:d%2#%3").arg(c <= kTemps ? 3 : 1).arg(c).arg(
                     ColorToHtml(SeriesColorAt((c - 1) % kSeriesColorCount)).mid(1));
      }
      rrdMs = RunMs(3, rrdtool, graph);
    }
  }
  if (gnuplotMs > 0) std::printf("gnuplot, same data to GIF: %.1f ms; ours/gnuplot = %.3f (goal <= 0.05)\n", gnuplotMs, plotMs / gnuplotMs);
  else std::printf("gnuplot: not run\n");
  if (rrdMs > 0) std::printf("rrdtool graph, same data to PNG: %.1f ms; ours/rrdtool = %.3f (goal <= 0.35)\n", rrdMs, plotMs / rrdMs);
  else std::printf("rrdtool: not run\n");

  // The day picture on ten years against one month: the walk stops at the window.
  TRig tenYears, oneMonth;
  for (TRig* rig : {&tenYears, &oneMonth}) {
    const long lines = rig == &tenYears ? 10 * hours : 31 * 24;
    for (long h = lines - 1; h >= 0; --h) {
      auto* line = new TDataLine(QByteArray());
      line->Time = end - h * kHour;
      for (int c = 1; c <= kTemps; ++c) line->Temp[size_t(c)] = Value(c, h);
      for (int c = 1; c <= kAnalogs; ++c) line->Analog[size_t(c)] = Value(40 + c, h);
      rig->data.Lines.Add(line);
    }
    rig->chart.PlotPeriod(QStringLiteral("day.gif"));
  }
  const double tenYearsMs = BestMs(7, [&] { tenYears.chart.PlotPeriod(QStringLiteral("day.gif")); });
  const double oneMonthMs = BestMs(7, [&] { oneMonth.chart.PlotPeriod(QStringLiteral("day.gif")); });
  std::printf("day picture: %.1f ms on 10 years, %.1f ms on 1 month; 10 years / 1 month = %.2f (goal < 1.5)\n",
              tenYearsMs, oneMonthMs, tenYearsMs / oneMonthMs);

  // A 10 ms timer while the year picture is made: the longest time between two of its
  // ticks, the start and the end of the picture counted as ticks.
  double longest = 0;
  QElapsedTimer clock;
  double last = 0;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const double at = clock.nsecsElapsed() / 1e6;
    longest = std::max(longest, at - last);
    last = at;
  });
  timer.start();
  double worst = 0;
  for (int i = 0; i < 5; ++i) {
    longest = 0;
    clock.start();
    last = 0;
    year.chart.PlotPeriod(QStringLiteral("year.gif"));
    const double at = clock.nsecsElapsed() / 1e6;
    longest = std::max(longest, at - last);
    worst = std::max(worst, longest);
  }
  timer.stop();
  std::printf("10 ms timer during the year picture: longest gap %.1f ms (goal < 50)\n", worst);
  return 0;
}
