// How soon a wish from Home Assistant shows: the real `tarnhof --headless` with its
// default control cycle (10 s) against the simulator paced at 9600 baud (a key press
// lasting a second), and the broker. A round sends P3/set ON (then OFF, in turn) and
// waits for the retained state message that shows it. Its pair is a menu walk of P3
// alone, made in this process on a second simulator (the program table read first,
// not counted). Printed: each pair's times and their ratio, and the median ratio of the
// alternating pairs (goal at most 1.2).
//   bench_remote_wish [rounds]     5 unless given
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>

#include "core/controller/raw_data.h"
#include "core/support/runtime.h"
#include "platform/serial/posix_port_system.h"
#include "support/mqtt_broker.h"
#include "support/program_finder.h"
#include "support/sim_process.h"

namespace {

constexpr int kDefaultRounds = 5;
constexpr int kProgram = 3;

bool Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

int Fail(const char* text) {
  std::fprintf(stderr, "bench_remote_wish: %s\n", text);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : kDefaultRounds;
  ScopedServices services(nullptr, nullptr, nullptr);
  QTemporaryDir dir;
  if (!dir.isValid() || !QDir(dir.path()).mkpath(QStringLiteral("ports")) || !QDir(dir.path()).mkpath(QStringLiteral("walk")))
    return Fail("no temporary folder");
  const QString off = QStringLiteral("P%1=0").arg(kProgram);
  TSimProcess sim({QStringLiteral("--set"), off});
  TSimProcess walkSim({QStringLiteral("--set"), off});
  if (sim.Path().isEmpty() || walkSim.Path().isEmpty()) return Fail("the simulator did not start");
  if (!QFile::link(sim.Path(), QDir(dir.path()).filePath(QStringLiteral("ports/com5"))) ||
      !QFile::link(walkSim.Path(), QDir(dir.path()).filePath(QStringLiteral("walk/com5"))))
    return Fail("cannot link the simulators");
  TMqttBroker broker;
  if (!broker.Error().isEmpty()) return Fail(qPrintable(broker.Error()));
  if (!Write(QDir(dir.path()).filePath(QStringLiteral("tarnhof.xml")),
             QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<tarnhof>\n <data ports=\"ports\" />\n"
                            " <program P%1=\"Boiler\" />\n <mqtt host=\"%2\" node=\"bench\" control=\"1\" />\n</tarnhof>\n")
                 .arg(kProgram)
                 .arg(broker.Host())
                 .toUtf8()))
    return Fail("cannot write the configuration");
  TMqttTestClient ha(broker.Port(), QStringLiteral("tarnhof/bench/state"));
  if (!ha.Error().isEmpty()) return Fail(qPrintable(ha.Error()));

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(dir.path()).filePath(QStringLiteral("config")));
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(dir.path());
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.start(FindProgram(QStringLiteral("src/app/tarnhof")), {QStringLiteral("--headless")});
  if (!program.waitForStarted(10000)) return Fail("tarnhof did not start");
  program.closeWriteChannel();
  const QString key = QStringLiteral("P%1").arg(kProgram);
  const auto shows = [&](bool on) {
    return [&key, on](const QByteArray& payload) {
      return QJsonDocument::fromJson(payload).object().value(key).toString() == (on ? "ON" : "OFF");
    };
  };
  if (!ha.WaitFor(QStringLiteral("tarnhof/bench/state"), 120000, shows(false))) return Fail("no state message");
  // The FTP timer (which takes the broker's messages) runs from the end of the first cycle.
  QThread::msleep(2000);

  TPosixPortSystem ports(TPortOptions{QDir(dir.path()).filePath(QStringLiteral("walk")), QString()});
  TRawData data(ports);
  QList<double> ratios;
  bool on = false;
  std::printf("round  set->state s  walk s  ratio\n");
  for (int round = 1; round <= rounds; ++round) {
    on = !on;
    ha.Clear();
    QElapsedTimer t;
    t.start();
    if (!ha.Publish(QStringLiteral("tarnhof/bench/P%1/set").arg(kProgram), on ? "ON" : "OFF")) return Fail("publish failed");
    if (!ha.WaitFor(QStringLiteral("tarnhof/bench/state"), 300000, shows(on))) return Fail("the switch was not published");
    const double wish = double(t.nsecsElapsed()) / 1e9;

    if (!data.Connect() || !data.PollAll()) return Fail("the walk's simulator does not answer");
    t.restart();
    const TSwitchOutcome outcome = data.TrySwitchProgram(kProgram - 1, on ? '1' : '0');
    const double walk = double(t.nsecsElapsed()) / 1e9;
    data.Disconnect();
    if (outcome != TSwitchOutcome::Switched) return Fail("the walk did not switch");
    ratios << wish / walk;
    std::printf("%5d  %12.2f  %6.2f  %5.2f\n", round, wish, walk, wish / walk);
    std::fflush(stdout);
  }
  ::kill(pid_t(program.processId()), SIGTERM);
  program.waitForFinished(15000);
  std::sort(ratios.begin(), ratios.end());
  const double median = ratios.size() % 2 ? ratios[ratios.size() / 2]
                                          : (ratios[ratios.size() / 2 - 1] + ratios[ratios.size() / 2]) / 2;
  std::printf("set message to state message / menu walk: median %.2f of %lld pairs (goal at most 1.2)\n", median,
              static_cast<long long>(ratios.size()));
  return 0;
}
