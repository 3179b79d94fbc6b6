// What the running program costs between its pictures: the real `tarnhof --headless`
// against the simulator paced at 9600 baud, with the default intervals (a cycle every
// 10 s, the page every 10 minutes, a history line and the pictures every hour), watched
// from outside for a while after its first cycle.
//   cpu per hour: user + system time of the program (all its threads, /proc/PID/stat)
//                 over the watch, scaled to an hour (goal 4 s)
//   peak resident memory: VmHWM of /proc/PID/status at the end
// The first cycle (the first history line, the page and the four pictures) comes
// before the watch and is shown on its own.
//   bench_cycle [seconds]     the watch, 180 s unless given
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "support/program_finder.h"
#include "support/sim_process.h"

namespace {

constexpr int kDefaultSeconds = 180;
constexpr int kFirstCycleMs = 60000;  // start-up, the first tick (10 s) and its pictures
const char* const kPictures[] = {"year.gif", "month.gif", "week.gif", "day.gif"};

// utime + stime of the process, in seconds; negative when it cannot be read.
double CpuSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray line = stat.readAll();
  // The command name may hold blanks and brackets: the fields start after its last ')'.
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return -1;
  const double ticks = fields[11].toDouble() + fields[12].toDouble();  // fields 14, 15
  return ticks / double(sysconf(_SC_CLK_TCK));
}

// A "Name:   1234 kB" line of /proc/PID/status, in kB; -1 when missing.
qint64 StatusKb(qint64 pid, const QByteArray& name) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(name + ':')) return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

bool Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Waits up to `ms` for `done` while the program runs; its standard error is collected.
template <typename Done>
bool WaitFor(QProcess& program, QByteArray& err, int ms, Done done) {
  QElapsedTimer t;
  t.start();
  for (;;) {
    err += program.readAllStandardError();
    if (done()) return true;
    if (t.elapsed() > ms || program.state() == QProcess::NotRunning) return false;
    program.waitForReadyRead(200);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : kDefaultSeconds;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: bench_cycle [seconds]\n");
    return 2;
  }
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  const auto path = [&](const char* name) { return QDir(dir.path()).filePath(QLatin1String(name)); };

  TSimProcess sim({"--set", "T1=21.57", "--set", "T5=-3.5", "--set", "O3=1", "--set", "A1=512",
                   "--set", "P2=1", "--set", "S1=bench", "--set", "S2=cycle"});
  if (sim.Path().isEmpty()) {
    std::printf("bench_cycle: the simulator %s did not start\n", qPrintable(TSimProcess::Binary()));
    return 1;
  }
  if (!QDir(dir.path()).mkdir(QStringLiteral("ports")) ||
      !QFile::link(sim.Path(), QDir(path("ports")).filePath(QStringLiteral("com5"))) ||
      !Write(path("tarnhof.xml"),
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
             " <data title=\"Bench house\" ports=\"ports\" />\r\n"
             " <temperature T1=\"Kitchen\" T5=\"Outside\" />\r\n"
             " <analog A1=\"Pressure\" A1max=\"10\" />\r\n"
             " <output O3=\"Pump\" />\r\n</tarnhof>\r\n")) {
    std::printf("bench_cycle: cannot set up the working folder\n");
    return 1;
  }

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(dir.path());
  const QString tarnhof = FindProgram(QStringLiteral("src/app/tarnhof"));
  program.start(tarnhof, {QStringLiteral("--headless")});
  if (!program.waitForStarted(5000)) {
    std::printf("bench_cycle: %s did not start\n", qPrintable(tarnhof));
    return 1;
  }
  program.closeWriteChannel();
  const qint64 pid = program.processId();
  QByteArray err;

  const bool firstCycle = WaitFor(program, err, kFirstCycleMs, [&] {
    if (QFile(path("tarnhof.log")).size() <= 0) return false;
    for (const char* picture : kPictures)
      if (!QFile::exists(path(picture))) return false;
    return true;
  });
  if (!firstCycle) {
    std::printf("bench_cycle: no history line and pictures within %d s\n%s", kFirstCycleMs / 1000,
                err.constData());
    program.kill();
    program.waitForFinished(3000);
    return 1;
  }
  const QString before = sim.Command(QStringLiteral("stats"));
  const double startCpu = CpuSeconds(pid);
  QElapsedTimer watch;
  watch.start();
  WaitFor(program, err, seconds * 1000, [] { return false; });
  const double wall = double(watch.nsecsElapsed()) / 1e9;
  const double cpu = CpuSeconds(pid) - startCpu;
  const qint64 peakKb = StatusKb(pid, "VmHWM");
  const QString after = sim.Command(QStringLiteral("stats"));
  if (program.state() == QProcess::NotRunning) {
    std::printf("bench_cycle: the program ended during the watch\n%s", err.constData());
    return 1;
  }
  ::kill(pid_t(pid), SIGTERM);
  if (!program.waitForFinished(15000)) program.kill();

  std::printf("cycle first cycle (start-up, first line, page, four pictures): %.2f s CPU\n", startCpu);
  std::printf("cycle simulator before the watch: %s\n", qPrintable(before));
  std::printf("cycle simulator after the watch:  %s\n", qPrintable(after));
  std::printf("cycle watch: %.0f s, %.3f s CPU\n", wall, cpu);
  const double perHour = wall > 0 ? cpu * 3600 / wall : 0;
  std::printf("cycle cpu per hour of running: %.2f s (goal 4)\n", perHour);
  std::printf("cycle peak resident memory: %.1f MB\n", double(peakKb) / 1024.0);
  std::printf("cycle: %s\n", perHour <= 4 ? "within the goal" : "OVER THE GOAL");
  return 0;
}
