// The window stays responsive: a 10 ms timer on the main thread keeps ticking while
// the window (shown, on the offscreen platform unless a display is named) switches a
// program on the paced simulator (9600 baud, a key press lasting a second) and while
// it draws the year chart of 34 series over a year of hourly history. Printed: the
// longest gap between two ticks of the timer in each, and its ratio to the timer's
// interval, measured in this run.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QPushButton>
#include <QLineEdit>
#include <QAction>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "core/app/main_core.h"
#include "core/controller/raw_data.h"
#include "core/support/runtime.h"
#include "core/support/text_forms.h"
#include "platform/serial/posix_port_system.h"
#include "support/sim_process.h"
#include "ui/chart/qt_chart.h"
#include "ui/main_window/main_form.h"
#include "ui/messages/window_messages.h"

namespace {

constexpr int kTimerMs = 10;
constexpr int kTemps = 32;
constexpr int kAnalogs = 2;

// The longest time between two ticks of a 10 ms timer while `work` runs, its start
// and end counted as ticks.
double LongestGapMs(const std::function<void()>& work) {
  QElapsedTimer clock;
  double last = 0;
  double longest = 0;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(kTimerMs);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const double at = double(clock.nsecsElapsed()) / 1e6;
    longest = std::max(longest, at - last);
    last = at;
  });
  clock.start();
  timer.start();
  work();
  longest = std::max(longest, double(clock.nsecsElapsed()) / 1e6 - last);
  return longest;
}

void WriteFile(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
    std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString old = QDir::currentPath();
  QDir::setCurrent(dir.path());
  QDir().mkdir(QStringLiteral("ports"));
  TWindowMessages messages;
  ScopedServices services(nullptr, nullptr, &messages);

  TSimProcess sim({QStringLiteral("--set"), QStringLiteral("P3=0")});  // paced at the wire rate
  if (sim.Path().isEmpty() || !QFile::link(sim.Path(), QStringLiteral("ports/com5"))) {
    std::fprintf(stderr, "the simulator did not start\n");
    return 1;
  }

  // Every channel named and a year of hourly lines: the heaviest year chart.
  QString names;
  for (int i = 1; i <= kTemps; ++i) names += QStringLiteral(" T%1=\"Room %1\"").arg(i);
  QString analogs;
  for (int i = 1; i <= kAnalogs; ++i) analogs += QStringLiteral(" A%1=\"Input %1\"").arg(i);
  WriteFile(QStringLiteral("tarnhof.xml"),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<tarnhof>\n <data title=\"Bench\" ports=\"ports\" />\n"
                           " <temperature%1 />\n <analog%2 />\n</tarnhof>\n")
                .arg(names, analogs)
                .toUtf8());
  const TDateTime now = Clock().Now();
  const int hours = 365 * 24;
  QByteArray history;
  history.reserve(hours * 420);
  for (int h = hours; h >= 1; --h) {
    history += "<list t=\"" + FormatDateTime(QStringLiteral("yyyy-mm-dd_hh:nn"), now - h / 24.0).toLatin1() + '"';
    for (int c = 1; c <= kTemps; ++c)
      history += " T" + QByteArray::number(c) + "=\"" + QByteArray::number(15 + c * 0.5 + (h * c % 37) * 0.1, 'f', 1) + '"';
    for (int c = 1; c <= kAnalogs; ++c)
      history += " A" + QByteArray::number(c) + "=\"" + QByteArray::number(2 + (h % 11) * 0.1, 'f', 1) + '"';
    history += " />\r\n";
  }
  WriteFile(QStringLiteral("tarnhof.log"), history);

  TQtChart chart;
  int status = 0;
  {
    TMainServices s;
    s.RunTimers = false;
    s.MakePortSystem = [](const TConfig& c) -> std::unique_ptr<IPortSystem> {
      return std::make_unique<TPosixPortSystem>(TPortOptions{c.PortsFolder, c.Port});
    };
    TMainForm form(std::move(s), &chart);
    form.FormCreate();
    form.show();
    // The first cycle finds the controller and draws the four pictures; then manual
    // control, as the operator starts it, enables On.
    form.tmMainTimer();
    form.miStartcontrol->trigger();
    form.tmMainTimer();
    if (!form.btOn->isEnabled()) {
      std::fprintf(stderr, "manual control did not start\n");
      status = 1;
    }
    form.edProg->setText(QStringLiteral("3"));
    QElapsedTimer wall;
    wall.start();
    const double switchGap = LongestGapMs([&] { form.btOn->click(); });
    const double switchSeconds = double(wall.elapsed()) / 1000;
    const bool switched = sim.Command(QStringLiteral("get P3")).trimmed() == QLatin1String("1");
    std::printf("10 ms timer during a program switch (P3 on the paced simulator, %.1f s%s): longest gap %.1f ms, "
                "%.1f x the interval (goal < 50 ms)\n",
                switchSeconds, switched ? "" : ", NOT SWITCHED", switchGap, switchGap / kTimerMs);
    if (!switched) status = 1;

    const double yearGap = LongestGapMs([&] { form.btYear->click(); });
    std::printf("10 ms timer during the year chart in the window (%d series x %d lines): longest gap %.1f ms, "
                "%.1f x the interval (goal < 50 ms)\n",
                kTemps + kAnalogs, hours, yearGap, yearGap / kTimerMs);
    form.close();
    form.FormDestroy();
  }
  QDir::setCurrent(old);
  return status;
}
