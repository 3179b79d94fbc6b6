// The poll sequence against the simulator paced at 9600 baud: how close the sequence
// comes to the time the bytes need on the wire, and how little CPU the waits take.
//   wire time = (request bytes + reply bytes) * 11 bits / 9600 baud
//   poll wall/wire ratio: wall time of the sequences / their wire time (limit 1.05)
//   poll cpu/wall ratio:  CPU time of this process (all threads) / wall time (limit 0.02)
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>

#include "core/controller/raw_data.h"
#include "platform/serial/posix_comm_port.h"
#include "platform/serial/posix_port_system.h"
#include "support/program_finder.h"

namespace {

constexpr int kRuns = 5;
constexpr double kBitsPerByte = 11;  // start, 8 data, 2 stop
constexpr double kBaud = 9600;

double Seconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// The simulator as a child process, spoken to over its standard input and output.
class TSimulator {
 public:
  bool Start(const QStringList& args) {
    process_.start(FindProgram(QStringLiteral("tools/bm8036-sim/bm8036-sim")), args);
    if (!process_.waitForStarted(5000)) return false;
    const QString ready = ReadLine(10000);
    if (!ready.startsWith("ready ")) return false;
    path_ = ready.mid(6);
    return true;
  }
  ~TSimulator() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.write("quit\n");
    if (!process_.waitForFinished(3000)) process_.kill();
    process_.waitForFinished(1000);
  }
  QString Path() const { return path_; }
  QString Command(const QString& line) {
    process_.write((line + "\n").toUtf8());
    return ReadLine(5000);
  }
  QMap<QString, qint64> Stats() {
    QMap<QString, qint64> stats;
    for (const QString& pair : Command("stats").split(' ', Qt::SkipEmptyParts)) {
      const QStringList parts = pair.split('=');
      if (parts.size() == 2) stats[parts[0]] = parts[1].toLongLong();
    }
    return stats;
  }

 private:
  QString ReadLine(int ms) {
    while (!process_.canReadLine())
      if (!process_.waitForReadyRead(ms)) return QString();
    return QString::fromUtf8(process_.readLine()).trimmed();
  }

  QProcess process_;
  QString path_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  TSimulator sim;
  if (!sim.Start({"--set", "T1=21.57", "--set", "T5=-3.5", "--set", "O3=1", "--set", "A1=512",
                  "--set", "P2=1", "--set", "S1=bench", "--set", "S2=poll"})) {
    std::printf("bench_poll: the simulator %s did not start\n", qPrintable(FindProgram(QStringLiteral("tools/bm8036-sim/bm8036-sim"))));
    return 1;
  }
  QTemporaryDir folder;
  if (!QFile::link(sim.Path(), QDir(folder.path()).filePath("com5"))) {
    std::printf("bench_poll: cannot link the simulator into the ports folder\n");
    return 1;
  }
  TPosixPortSystem ports(TPortOptions{folder.path(), QString()});
  TRawData data(ports);
  data.Analogs[0]->RangeMax = 100;
  // The search asks for the version (1.95), so every sequence includes the flags.
  if (!data.Connect() || !data.PollAll()) {
    std::printf("bench_poll: no controller found or the first poll failed\n");
    return 1;
  }

  // Count the chunks the port's worker hands over: each one wakes the main thread.
  std::atomic<int> chunks{0};
  if (auto* port = dynamic_cast<TPosixCommPort*>(data.Port.get())) {
    port->OnData = [port, &chunks](const QByteArray& chunk) {
      ++chunks;
      port->AppendReceived(chunk);
    };
  }

  const QMap<QString, qint64> before = sim.Stats();
  double wall = 0;
  const double cpuStart = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  const double mainStart = Seconds(CLOCK_THREAD_CPUTIME_ID);
  for (int run = 0; run < kRuns; ++run) {
    const double start = Seconds(CLOCK_MONOTONIC);
    const bool complete = data.PollAll();
    const double took = Seconds(CLOCK_MONOTONIC) - start;
    wall += took;
    std::printf("poll run %d: %s in %.3f s\n", run + 1, complete ? "complete" : "FAILED", took);
    if (!complete) return 1;
  }
  const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
  const double mainCpu = Seconds(CLOCK_THREAD_CPUTIME_ID) - mainStart;
  const QMap<QString, qint64> after = sim.Stats();
  const qint64 bytes = (after.value("bytes_in") - before.value("bytes_in")) +
                       (after.value("bytes_out") - before.value("bytes_out"));
  const double wire = bytes * kBitsPerByte / kBaud;
  const qint64 replyBytes = after.value("bytes_out") - before.value("bytes_out");
  data.Disconnect();

  std::printf("poll bytes on the wire: %lld in %d sequences (%.3f s)\n",
              static_cast<long long>(bytes), kRuns, wire);
  std::printf("poll cpu: %.1f ms on the main thread, %.1f ms on the port's worker\n",
              mainCpu * 1e3, (cpu - mainCpu) * 1e3);
  std::printf("poll chunks handed over by the port's worker: %d (%.2f per reply byte)\n",
              chunks.load(), replyBytes > 0 ? double(chunks.load()) / double(replyBytes) : 0.0);
  const double wallWire = wire > 0 ? wall / wire : 0.0;
  const double cpuWall = wall > 0 ? cpu / wall : 0.0;
  std::printf("poll wall/wire ratio: %.3f (limit 1.05)\n", wallWire);
  std::printf("poll cpu/wall ratio: %.4f (limit 0.02)\n", cpuWall);
  std::printf("poll: %s\n", wallWire <= 1.05 && cpuWall <= 0.02 ? "within limits" : "OVER LIMIT");
  return 0;
}
