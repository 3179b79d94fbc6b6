// Start-up as a user's start runs it: the program with every temperature and both
// analog inputs named (34 channels) and ten years of hourly history, from the start of
// the process to the fourth picture of its first control cycle (year, month, week and
// day drawn and saved as GIF files; the cycle is run at once, as if its timer had
// fired). Each start is a fresh process, so its peak resident memory is its own. The
// time is held against a plain read of the same history file split into lines.
//
// Then the same start with a history file of 2 GiB (hourly lines of 34 channels going
// back some five centuries): its peak resident memory, or how it failed. The child runs
// under an address-space limit so that a program that would take the machine's memory
// fails instead.
//
//   bench_startup [--no-large]     --no-large: leave out the 2 GiB start
//
// Figures are from this one run; nothing is asserted.
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTime>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

#include "common/split_lines.h"
#include "core/app/main_core.h"
#include "core/support/text_files.h"
#include "platform/machine/free_memory.h"
#include "platform/serial/posix_port_system.h"
#include "ui/chart/qt_chart.h"

namespace {

constexpr int kTemps = 32;
constexpr int kAnalogs = 2;
constexpr qint64 kTenYears = 87600;
constexpr qint64 kLargeBytes = qint64(1) << 31;
// The child's address space: far above what a sound start needs, far below the machine.
constexpr rlim_t kChildAddressSpace = rlim_t(3) << 30;

const auto kProcessStart = std::chrono::steady_clock::now();

double MsSinceProcessStart() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kProcessStart).count();
}

// Peak resident set of this process in bytes (VmHWM).
qint64 PeakResident() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
  return 0;
}

// Writes v with one decimal at p, as the program writes its averages; returns the end.
char* PutTenths(char* p, double v) {
  long tenths = std::lround(v * 10);
  if (tenths < 0) {
    *p++ = '-';
    tenths = -tenths;
  }
  char digits[24];
  int n = 0;
  long whole = tenths / 10;
  do {
    digits[n++] = char('0' + whole % 10);
    whole /= 10;
  } while (whole > 0);
  while (n > 0) *p++ = digits[--n];
  *p++ = '.';
  *p++ = char('0' + tenths % 10);
  return p;
}

char* PutTwo(char* p, int v) {
  *p++ = char('0' + v / 10);
  *p++ = char('0' + v % 10);
  return p;
}

char* Put(char* p, const QByteArray& s) {
  std::memcpy(p, s.constData(), size_t(s.size()));
  return p + s.size();
}

// Writes `hours` hourly lines ending with the current hour: 32 temperatures and two
// analog inputs that follow the time of day, the season and some weather, outputs and
// programs on, more of them at night. The values change from line to line, so no two
// pieces of the file are alike.
bool WriteHistory(const QString& path, qint64 hours) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const QDateTime now = QDateTime::currentDateTime();
  QDateTime first(now.date(), QTime(now.time().hour(), 0), Qt::UTC);
  first = first.addSecs(-3600 * (hours - 1));
  QDate day = first.date();
  int hour = first.time().hour();
  constexpr int kChannels = kTemps + kAnalogs;
  QByteArray names[kChannels + 1];
  for (int c = 1; c <= kChannels; ++c)
    names[c] = (c <= kTemps ? " T" + QByteArray::number(c) : " A" + QByteArray::number(c - kTemps)) + "=\"";
  double daily[24][kChannels + 1];
  for (int h = 0; h < 24; ++h)
    for (int c = 1; c <= kChannels; ++c) daily[h][c] = std::cos(2 * M_PI * (h - 15) / 24.0 + c);
  const QByteArray dayTail = " O1=\"1\" P1=\"1\" />\r\n";
  const QByteArray nightTail = " O1=\"1\" O3=\"1\" P1=\"1\" P3=\"1\" />\r\n";
  quint32 noise = 8036;
  double season = std::cos(2 * M_PI * (day.dayOfYear() - 200) / 365.0);
  QByteArray block(1 << 21, Qt::Uninitialized);
  char* const begin = block.data();
  char* p = begin;
  for (qint64 i = 0; i < hours; ++i) {
    const double weather = 3 * std::sin(double(i) / 74.4) + 2 * std::sin(double(i) / 175.2);
    p = Put(p, QByteArrayLiteral("<list t=\""));
    const int y = day.year();
    p = PutTwo(PutTwo(p, y / 100), y % 100);
    *p++ = '-';
    p = PutTwo(p, day.month());
    *p++ = '-';
    p = PutTwo(p, day.day());
    *p++ = '_';
    p = PutTwo(p, hour);
    p = Put(p, QByteArrayLiteral(":00\""));
    for (int c = 1; c <= kChannels; ++c) {
      noise = noise * 1664525u + 1013904223u;
      const double jitter = double(noise >> 8) / double(1 << 24) * 0.3 - 0.15;
      const double v = c <= kTemps ? 4 + c * 0.9 + (c % 3 + 1) * season * 4 + daily[hour][c] * 2 + weather + jitter
                                   : 40 + 15 * daily[hour][c] + jitter;
      p = Put(p, names[c]);
      p = PutTenths(p, v);
      *p++ = '"';
    }
    p = Put(p, hour >= 22 || hour < 6 ? nightTail : dayTail);
    if (p - begin >= (1 << 20)) {
      if (file.write(begin, p - begin) != p - begin) return false;
      p = begin;
    }
    if (++hour == 24) {
      hour = 0;
      day = day.addDays(1);
      season = std::cos(2 * M_PI * (day.dayOfYear() - 200) / 365.0);
    }
  }
  return file.write(begin, p - begin) == p - begin && file.flush();
}

// The configuration: every temperature and both analog inputs named, a ports folder
// without ports (nothing of this machine is opened), no FTP server.
bool WriteConfig(const QString& folder) {
  QFile config(folder + QStringLiteral("/tarnhof.xml"));
  if (!config.open(QIODevice::WriteOnly)) return false;
  QByteArray text = "<?xml version=\"1.0\"?>\r\n<tarnhof>\r\n <data title=\"Bench\" ports=\"ports\" />\r\n <temperature";
  for (int c = 1; c <= kTemps; ++c) text += " T" + QByteArray::number(c) + "=\"t" + QByteArray::number(c) + '"';
  text += " />\r\n <analog A1=\"a1\" A1max=\"10\" A2=\"a2\" A2max=\"100\" />\r\n</tarnhof>\r\n";
  return config.write(text) == text.size() && QDir(folder).mkpath(QStringLiteral("ports"));
}

const char* const kPictures[] = {"year.gif", "month.gif", "week.gif", "day.gif"};

// Child: the start in `folder`, through the first control cycle. Prints the time from
// the start of the process to the end of the cycle, the time FormCreate took, the
// peak resident bytes and the pictures written.
int RunStart(int argc, char** argv, const QString& folder) {
  const rlimit limit{kChildAddressSpace, kChildAddressSpace};
  setrlimit(RLIMIT_AS, &limit);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  (void)argc;
  QCoreApplication::setApplicationName(QStringLiteral("Tarnhof"));
  if (!QDir::setCurrent(folder)) return 1;
  TQtChart chart;
  TMainServices services;
  services.BaseName = QStringLiteral("tarnhof");
  services.RunTimers = false;
  services.Chart = &chart;
  services.MakePortSystem = [](const TConfig& c) -> std::unique_ptr<IPortSystem> {
    return std::make_unique<TPosixPortSystem>(TPortOptions{c.PortsFolder, c.Port});
  };
  TMainCore core(std::move(services));
  const double beforeCreate = MsSinceProcessStart();
  core.FormCreate();
  ReleaseFreeMemory();
  const double created = MsSinceProcessStart();
  core.tmMainTimer();
  const double pictures = MsSinceProcessStart();
  int written = 0;
  for (const char* name : kPictures) written += QFile::exists(QLatin1String(name)) ? 1 : 0;
  std::printf("%.3f %.3f %lld %d\n", pictures, created - beforeCreate, static_cast<long long>(PeakResident()),
              written);
  std::fflush(stdout);
  core.FormDestroy();
  return 0;
}

// Child: the floor, the file read whole and split at CR LF, CR and LF into one text per
// line. Prints the time of the read and split and the lines found.
int RunSplit(const QString& path) {
  const auto t0 = std::chrono::steady_clock::now();
  const qsizetype lines = SplitLines(ReadFileRaw(path));
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%.3f %lld\n", ms, static_cast<long long>(lines));
  return 0;
}

struct TStart {
  bool Ok = false;
  QString Failure;
  double Ms = 0;
  double CreateMs = 0;
  qint64 Peak = 0;
  int Pictures = 0;
};

TStart StartOnce(const QString& folder) {
  for (const char* name : kPictures) QFile::remove(folder + QLatin1Char('/') + QLatin1String(name));
  QFile::remove(folder + QStringLiteral("/tmp.html"));
  QProcess child;
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child-start"), folder});
  TStart s;
  if (!child.waitForFinished(600000)) {
    child.kill();
    child.waitForFinished();
    s.Failure = QStringLiteral("did not end within ten minutes");
    return s;
  }
  if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
    const QByteArray err = child.readAllStandardError().trimmed();
    const QByteArray last = err.mid(err.lastIndexOf('\n') + 1).left(160);
    s.Failure = child.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("failed (exit %1)").arg(child.exitCode());
    if (!last.isEmpty()) s.Failure += QStringLiteral(": ") + QString::fromLocal8Bit(last);
    return s;
  }
  const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
  if (parts.size() != 4) {
    s.Failure = QStringLiteral("gave no figures");
    return s;
  }
  s.Ok = true;
  s.Ms = parts[0].toDouble();
  s.CreateMs = parts[1].toDouble();
  s.Peak = parts[2].toLongLong();
  s.Pictures = parts[3].toInt();
  return s;
}

// The best time of `runs` starts (the first may meet a cold cache), with the highest
// peak memory of them.
TStart BestStart(const QString& folder, int runs) {
  TStart best;
  qint64 peak = 0;
  for (int r = 0; r < runs; ++r) {
    const TStart s = StartOnce(folder);
    if (!s.Ok) return s;
    peak = std::max(peak, s.Peak);
    if (!best.Ok || s.Ms < best.Ms) best = s;
  }
  best.Peak = peak;
  return best;
}

double BestSplitMs(const QString& path, int runs, qint64& lines) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child-split"), path});
    child.waitForFinished(-1);
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 2) return -1;
    best = std::min(best, parts[0].toDouble());
    lines = parts[1].toLongLong();
  }
  return best;
}

double Mb(qint64 bytes) { return double(bytes) / (1024.0 * 1024.0); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child-start") == 0) return RunStart(argc, argv, QString::fromLocal8Bit(argv[2]));
  if (argc == 3 && std::strcmp(argv[1], "--child-split") == 0) return RunSplit(QString::fromLocal8Bit(argv[2]));
  QCoreApplication app(argc, argv);
  const bool large = !app.arguments().contains(QStringLiteral("--no-large"));

  QTemporaryDir dir;
  const QString folder = dir.path();
  const QString history = folder + QStringLiteral("/tarnhof.log");
  if (!dir.isValid() || !WriteConfig(folder) || !WriteHistory(history, kTenYears)) {
    std::fprintf(stderr, "bench_startup: cannot write the files in %s\n", qPrintable(folder));
    return 1;
  }
  const qint64 bytes = QFile(history).size();
  std::printf("history: 10 years of 34 channels, %lld lines, %.1f MB\n", static_cast<long long>(kTenYears), Mb(bytes));
  std::fflush(stdout);

  qint64 splitLines = 0;
  const double splitMs = BestSplitMs(history, 3, splitLines);
  const TStart start = BestStart(folder, 3);
  int status = 0;
  if (!start.Ok || start.Pictures != 4) {
    std::printf("startup, 10 years: %s\n",
                start.Ok ? qPrintable(QStringLiteral("%1 of 4 pictures written").arg(start.Pictures)) : qPrintable(start.Failure));
    status = 1;
  } else {
    std::printf("startup, 10 years: fourth picture at %.0f ms (FormCreate %.0f ms), peak resident %.1f MB (goal <= 60 MB)\n",
                start.Ms, start.CreateMs, Mb(start.Peak));
    std::printf("read and split of the same file: %.1f ms (%lld lines)\n", splitMs, static_cast<long long>(splitLines));
    std::printf("startup to the fourth picture / read and split: %.2f (goal <= 5)\n", start.Ms / splitMs);
  }
  std::fflush(stdout);

  if (!large) return status;
  const QStorageInfo volume(folder);
  if (volume.bytesAvailable() < 3 * kLargeBytes) {
    std::printf("startup, 2 GiB history: left out, %.1f GB free in %s\n", double(volume.bytesAvailable()) / 1e9,
                qPrintable(folder));
    return status;
  }
  // Hours to fill the file: the line length of the ten-year file.
  const qint64 hours = kLargeBytes / (bytes / kTenYears) + 1;
  QElapsedTimer writing;
  writing.start();
  if (!WriteHistory(history, hours)) {
    std::printf("startup, 2 GiB history: cannot write the file\n");
    QFile::remove(history);
    return 1;
  }
  const qint64 largeBytes = QFile(history).size();
  std::printf("history: %lld hourly lines of 34 channels, %.2f GiB (written in %.1f s)\n", static_cast<long long>(hours),
              double(largeBytes) / double(qint64(1) << 30), double(writing.elapsed()) / 1000);
  std::fflush(stdout);
  const TStart big = StartOnce(folder);
  if (!big.Ok)
    std::printf("startup, 2 GiB history: %s (goal: peak resident <= 100 MB, no crash)\n", qPrintable(big.Failure));
  else
    std::printf("startup, 2 GiB history: fourth picture at %.0f ms, %d pictures, peak resident %.1f MB (goal <= 100 MB)\n",
                big.Ms, big.Pictures, Mb(big.Peak));
  QFile::remove(history);
  return big.Ok && big.Pictures == 4 ? status : 1;
}
