// The year picture: 32 temperatures and 2 analog inputs, one history line an hour for a
// year, from the loaded history to the GIF file, against Debian's gnuplot (a truecolor
// GIF and a cairo PNG of the same size from the same data) and rrdtool graph (a PNG of
// the same size from an RRD holding the same data, made beforehand). Then the same as
// fresh processes: tarnhof started on the history writing the one picture (--picture)
// against gnuplot and rrdtool started afresh. Then the longest time between two passes
// of the event pump while the year picture is made, and the day picture on ten years
// of history against the day picture on one month. Figures are ratios of this one
// run; nothing is asserted.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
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
#include "support/program_finder.h"
#include "ui/chart/gif_writer.h"
#include "ui/chart/qt_chart.h"

namespace {

constexpr int kTemps = 32;
constexpr int kAnalogs = 2;
constexpr double kHour = 1.0 / 24;
constexpr long kYearHours = 8760;

double Value(int channel, long hour) {
  return 15 + channel * 0.7 + 8 * std::sin(hour / 3.8 + channel) + 4 * std::sin(hour / 700.0 + channel * 0.3);
}

// The history line of `hour` hours before the end, at time t, as the program writes it.
QByteArray HistoryLine(TDateTime t, long hour) {
  QByteArray s = "<list t=\"" + FormatDateTime(QStringLiteral("yyyy-mm-dd_hh:nn"), t).toLatin1() + '"';
  for (int c = 1; c <= kTemps; ++c) s += " T" + QByteArray::number(c) + "=\"" + QByteArray::number(Value(c, hour), 'f', 1) + '"';
  for (int c = 1; c <= kAnalogs; ++c)
    s += " A" + QByteArray::number(c) + "=\"" + QByteArray::number(Value(40 + c, hour), 'f', 1) + '"';
  return s + " />\r\n";
}

bool WriteFile(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// `hours` hourly lines ending at `end` as the history file `name`.
void WriteHistory(const QString& name, TDateTime end, long hours) {
  QFile f(name);
  f.open(QIODevice::WriteOnly);
  QByteArray block;
  for (long h = hours - 1; h >= 0; --h) {
    block += HistoryLine(end - h * kHour, h);
    if (block.size() > (1 << 20)) {
      f.write(block);
      block.clear();
    }
  }
  f.write(block);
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

// A program's wall time in ms from its start to its end, best of `runs`; -1 when it
// fails.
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
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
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

// The program's pump, with the longest time that passed between the end of one pass
// and the start of the next (events wait at most that long) since Start.
class TGapPump final : public IEventPump {
 public:
  explicit TGapPump(IEventPump& inner) : inner_(inner) {}
  void Start() {
    clock_.start();
    last_ = 0;
    Longest = 0;
  }
  // The end of the work measured counts as a pass.
  void Stop() { Note(); }
  void ProcessEvents(int maxWaitMs) override {
    Note();
    inner_.ProcessEvents(maxWaitMs);
    last_ = clock_.nsecsElapsed() / 1e6;
  }
  void Wake() override { inner_.Wake(); }
  double Longest = 0;

 private:
  void Note() { Longest = std::max(Longest, clock_.nsecsElapsed() / 1e6 - last_); }
  IEventPump& inner_;
  QElapsedTimer clock_;
  double last_ = 0;
};

QString Ratio(double ours, double theirs) {
  return theirs > 0 ? QString::number(ours / theirs, 'f', 3) : QStringLiteral("(not run)");
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Every file goes into a folder in memory where there is one: tarnhof flushes each
  // picture to the disk before it replaces the old one and the others do not, so the
  // figures compare the drawing; the same picture written to the disk follows.
  const bool inMemory = QFileInfo(QStringLiteral("/dev/shm")).isDir() && QFileInfo(QStringLiteral("/dev/shm")).isWritable();
  QTemporaryDir dir(inMemory ? QStringLiteral("/dev/shm/bench_plot-XXXXXX") : QDir::tempPath() + QStringLiteral("/bench_plot-XXXXXX"));
  QTemporaryDir diskDir;
  const QString folder = dir.path() + QLatin1Char('/');
  // The program run below reads its settings (read only) from here, not the user's.
  qputenv("XDG_CONFIG_HOME", (folder + QStringLiteral("config")).toLocal8Bit());
  const TDateTime now = Clock().Now();
  const TDateTime end = std::floor(now * 24) / 24;

  // The year's history as the program writes it; the same values as gnuplot's data
  // file and rrdtool's updates. The configuration names every channel, for the run of
  // the program itself.
  WriteHistory(folder + QStringLiteral("tarnhof.log"), end, kYearHours);
  QByteArray table;
  QStringList updates;
  QString batch;
  const qint64 endSeconds = qint64(std::llround((end - 25569.0) * 86400)) - ToQDateTime(end).offsetFromUtc();
  for (long h = kYearHours - 1; h >= 0; --h) {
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
  WriteFile(folder + QStringLiteral("year.dat"), table);
  QByteArray config = "<?xml version=\"1.0\"?>\r\n<tarnhof>\r\n <data title=\"Bench\" ports=\"ports\" />\r\n <temperature";
  for (int c = 1; c <= kTemps; ++c) config += " T" + QByteArray::number(c) + "=\"t" + QByteArray::number(c) + '"';
  config += " />\r\n <analog A1=\"a1\" A2=\"a2\" />\r\n</tarnhof>\r\n";
  WriteFile(folder + QStringLiteral("tarnhof.xml"), config);
  QDir(folder).mkdir(QStringLiteral("ports"));  // no controller: nothing of this machine is opened

  // The year picture in the program, from the history loaded as the program loads it.
  TRig year;
  LoadHistory(year.data.Lines, folder + QStringLiteral("tarnhof.log"));
  // The pictures go into the temporary folder under their own names.
  QDir::setCurrent(dir.path());
  QString why;
  if (!year.chart.PlotPeriod(QStringLiteral("year.gif"), &why))  // the first drawing sets the chart up
    std::fprintf(stderr, "year.gif not written: %s\n", qPrintable(why));
  // Best of fifteen: a busy machine takes the processor away now and then.
  const double plotMs = BestMs(15, [&] { year.chart.PlotPeriod(QStringLiteral("year.gif")); });
  std::printf("year picture, %d series x %ld lines to GIF: %.1f ms\n", kTemps + kAnalogs, kYearHours, plotMs);
  // Its parts: the series filled from the history, the drawing (frame and lines), the
  // GIF encoding, each on its own.
  {
    const double fillMs = BestMs(7, [&] { year.chart.FillChart(TPlotChart::kYearWindow); });
    const TChartPicture picture = year.chart.Picture();
    QImage image;
    const double drawMs = BestMs(7, [&] { image = year.drawing.Draw(picture); });
    std::vector<QRgb> exact = {TChartColors::Background, TChartColors::Text, TChartColors::Axis, TChartColors::Grid,
                               TChartColors::ZeroLine};
    std::vector<QRgb> blended = {TChartColors::Text};
    for (const TLineSeries* s : picture.Series) {
      exact.push_back(SeriesQColor(s->Color).rgb());
      blended.push_back(SeriesQColor(s->Color).rgb());
    }
    TGifPalette palette(exact, blended);
    QByteArray gif;
    const double encodeMs = BestMs(7, [&] { EncodeGif(image, palette, gif); });
    std::printf("  of which filling the series %.1f ms (%.2f), drawing %.1f ms (%.2f), GIF encoding %.1f ms (%.2f)\n",
                fillMs, fillMs / plotMs, drawMs, drawMs / plotMs, encodeMs, encodeMs / plotMs);
  }

  const double diskMs = BestMs(7, [&] {
    year.chart.FillChart(TPlotChart::kYearWindow);
    year.chart.SaveChartPicture(diskDir.filePath(QStringLiteral("year.gif")));
  });
  std::printf("  the same picture written to the disk (%s), flushed before it replaces the old one: %.1f ms\n",
              qPrintable(QDir::tempPath()), diskMs);

  // gnuplot on the same data: a GIF drawn in true colour (and then reduced to a
  // palette, as a GIF must be), and a PNG drawn by cairo.
  const QString gnuplot = QStandardPaths::findExecutable(QStringLiteral("gnuplot"));
  double gnuplotGifMs = -1, gnuplotPngMs = -1;
  if (!gnuplot.isEmpty()) {
    for (const bool gif : {true, false}) {
      QString script = QStringLiteral("set terminal %1 size 600,450\nset output '%2gnuplot.%3'\nset xdata time\n"
                                      "set timefmt '%s'\nset format x '%m'\nunset key\nplot ")
                           .arg(gif ? QStringLiteral("gif truecolor") : QStringLiteral("pngcairo"), folder,
                                gif ? QStringLiteral("gif") : QStringLiteral("png"));
      for (int c = 2; c <= kTemps + kAnalogs + 1; ++c)
        script += QStringLiteral("%1'%2year.dat' using 1:%3 with lines lw %4")
                      .arg(c > 2 ? QStringLiteral(", ") : QString(), folder)
                      .arg(c)
                      .arg(c <= kTemps + 1 ? 3 : 1);
      const QString name = folder + (gif ? QStringLiteral("gif.gp") : QStringLiteral("png.gp"));
      WriteFile(name, script.toUtf8() + '\n');
      (gif ? gnuplotGifMs : gnuplotPngMs) = RunMs(3, gnuplot, {name});
    }
  }

  // rrdtool: an RRD of the same hourly values, made before any clock starts, graphed
  // to a PNG of the same size.
  const QString rrdtool = QStandardPaths::findExecutable(QStringLiteral("rrdtool"));
  double rrdMs = -1;
  if (!rrdtool.isEmpty()) {
    QStringList create = {QStringLiteral("create"), folder + QStringLiteral("year.rrd"), QStringLiteral("--start"),
                          QString::number(endSeconds - kYearHours * 3600), QStringLiteral("--step"), QStringLiteral("3600")};
    for (int c = 1; c <= kTemps + kAnalogs; ++c) create << QStringLiteral("DS:v%1:GAUGE:7200:U:U").arg(c);
    create << QStringLiteral("RRA:AVERAGE:0.5:1:%1").arg(kYearHours + 10);
    const bool made = RunMs(1, rrdtool, create) >= 0 &&
                      RunMs(1, rrdtool, {QStringLiteral("-")}, updates.join(QLatin1Char('\n')).toUtf8() + '\n') >= 0;
    if (made) {
      QStringList graph = {QStringLiteral("graph"), folder + QStringLiteral("rrd.png"), QStringLiteral("--start"),
                           QString::number(endSeconds - kYearHours * 3600), QStringLiteral("--end"),
                           QString::number(endSeconds), QStringLiteral("--width"), QStringLiteral("600"),
                           QStringLiteral("--height"), QStringLiteral("450"), QStringLiteral("--full-size-mode")};
      for (int c = 1; c <= kTemps + kAnalogs; ++c) {
        graph << QStringLiteral("DEF:d%1=%2year.rrd:v%1:AVERAGE").arg(c).arg(folder);
        graph << QStringLiteral("LINE%1:d%2#%3")
                     .arg(c <= kTemps ? 3 : 1)
                     .arg(c)
                     .arg(ColorToHtml(SeriesColorAt((c - 1) % kSeriesColorCount)).mid(1));
      }
      rrdMs = RunMs(5, rrdtool, graph);
    }
  }
  std::printf("gnuplot gif truecolor, same data: %.1f ms; ours/gnuplot = %s (goal <= 0.025)\n", gnuplotGifMs,
              qPrintable(Ratio(plotMs, gnuplotGifMs)));
  std::printf("gnuplot pngcairo, same data: %.1f ms; ours/gnuplot = %s\n", gnuplotPngMs,
              qPrintable(Ratio(plotMs, gnuplotPngMs)));
  std::printf("rrdtool graph, same data to PNG: %.1f ms; ours/rrdtool = %s (goal <= 0.07)\n", rrdMs,
              qPrintable(Ratio(plotMs, rrdMs)));

  // The program itself, started on the history and the configuration to write the
  // year picture, against the fresh processes above.
  const QString tarnhof = FindProgram(QStringLiteral("src/app/tarnhof"));
  const double freshMs = RunMs(5, tarnhof, {QStringLiteral("--picture"), QStringLiteral("year"), QStringLiteral("--dir"), folder});
  std::printf("fresh tarnhof --picture year: %.1f ms; / fresh rrdtool graph = %s (goal <= 0.3); / fresh gnuplot gif truecolor = %s\n",
              freshMs, qPrintable(Ratio(freshMs, rrdMs)), qPrintable(Ratio(freshMs, gnuplotGifMs)));

  // The longest time without a pass of the event pump while the year picture is made
  // (the start and the end of the picture count as passes), in each of seven pictures:
  // the middle one, and the worst (a busy machine takes the processor away now and
  // then).
  {
    TGapPump pump(Pump());
    ScopedServices installed(nullptr, &pump, nullptr);
    std::vector<double> longest;
    for (int i = 0; i < 7; ++i) {
      pump.Start();
      year.chart.PlotPeriod(QStringLiteral("year.gif"));
      pump.Stop();
      longest.push_back(pump.Longest);
    }
    std::sort(longest.begin(), longest.end());
    std::printf("event pump during the year picture: longest gap between passes %.1f ms (goal <= 10), %.1f ms at worst\n",
                longest[longest.size() / 2], longest.back());
  }

  // The day picture on ten years against one month: the walk stops at the window.
  TRig tenYears, oneMonth;
  for (TRig* rig : {&tenYears, &oneMonth}) {
    const QString name = folder + (rig == &tenYears ? QStringLiteral("ten.log") : QStringLiteral("month.log"));
    WriteHistory(name, end, rig == &tenYears ? 10 * kYearHours : 31 * 24);
    LoadHistory(rig->data.Lines, name);
    rig->chart.PlotPeriod(QStringLiteral("day.gif"));
  }
  const double tenYearsMs = BestMs(7, [&] { tenYears.chart.PlotPeriod(QStringLiteral("day.gif")); });
  const double oneMonthMs = BestMs(7, [&] { oneMonth.chart.PlotPeriod(QStringLiteral("day.gif")); });
  std::printf("day picture: %.1f ms on 10 years, %.1f ms on 1 month; 10 years / 1 month = %.2f (goal < 1.5)\n",
              tenYearsMs, oneMonthMs, tenYearsMs / oneMonthMs);
  return 0;
}
