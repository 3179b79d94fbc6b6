// The fault matrix: each cell runs the real program (`tarnhof --headless`) against the
// simulator on a pseudo-terminal and, where it publishes, a loopback FTP server, puts
// one fault in its way and takes it away again, and then judges the run from what it
// left: an exit code of 0 after SIGTERM within a bound, whole history lines and none
// from an incomplete poll, whole files (pages, pictures, on the server too), nothing
// half-written left over, and the fault and its recovery each reported exactly once.
//
// The controller cells mark the history: the program table (polled in every cycle) is
// switched to P2=1 once the temperatures fail, and the outputs (asked only after the
// temperatures were accepted) to O3=1 just before they answer again. A line with P2=1
// and without O3=1 therefore came from a poll in which the temperatures failed.
#include <gtest/gtest.h>
#include <gif_lib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>
#include <memory>
#include <random>
#include <sys/types.h>

#include "support/file_bytes.h"
#include "support/ftp_server.h"
#include "support/program_finder.h"
#include "support/sim_process.h"

namespace {

constexpr int kCycleMs = 500;
constexpr int kStepMs = 20000;  // the bound of every wait for the program
const QString kSimLink = QStringLiteral("ports/com5");
const QRegularExpression kHistoryLine(QStringLiteral(R"(^<list t="\d{4}-\d\d-\d\d_\d\d:\d\d"( [A-Za-z]\d+="[^"]*")* />$)"));
const QRegularExpression kControllerFault(
    QStringLiteral(R"(trace: (no controller found|controller on \S+ gives no complete reply))"));
const QRegularExpression kControllerBack(QStringLiteral(R"(trace: controller on \S+ answers again)"));
const QRegularExpression kUploadFault(QStringLiteral(R"(trace: uploads fail: put )"));
const QRegularExpression kUploadBack(QStringLiteral(R"(trace: uploads work again)"));
const QRegularExpression kPageFault(QStringLiteral(R"(trace: cannot write the status page )"));
const QRegularExpression kPageBack(QStringLiteral(R"(trace: status page \S+ written again)"));
const QRegularExpression kHistoryFault(QStringLiteral(R"(trace: cannot write the history )"));
const QRegularExpression kHistoryBack(QStringLiteral(R"(trace: history \S+ written again)"));
const QRegularExpression kPictureFault(QStringLiteral(R"(trace: cannot write the picture )"));
const QRegularExpression kPictureBack(QStringLiteral(R"(trace: pictures written again)"));
const QStringList kPictures{QStringLiteral("year.gif"), QStringLiteral("month.gif"), QStringLiteral("week.gif"),
                            QStringLiteral("day.gif")};

bool Sh(const QString& program, const QStringList& args) { return QProcess::execute(program, args) == 0; }

// A decodable GIF of the chart's size.
bool WholeGif(const QString& file, QString* why) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(QFile::encodeName(file).constData(), &error);
  if (!gif) {
    *why = file + QStringLiteral(": not a GIF");
    return false;
  }
  const bool ok = DGifSlurp(gif) == GIF_OK && gif->SWidth == 600 && gif->SHeight == 450 && gif->ImageCount >= 1;
  DGifCloseFile(gif, &error);
  if (!ok) *why = file + QStringLiteral(": cut or of the wrong size");
  return ok;
}

bool WholePage(const QByteArray& html) {
  return html.startsWith("\xEF\xBB\xBF") && html.trimmed().endsWith("</html>");
}

// One run of the program and everything around it.
struct TRun;
using TStep = std::function<void(TRun&)>;

// A cell: what is set up, how the fault comes and goes, and which reports it must give
// exactly once (a fault report, then its recovery).
struct TCell {
  explicit TCell(const char* n, TStep i = {}, TStep r = {}) : name(n), inject(std::move(i)), restore(std::move(r)) {}
  const char* name;
  TStep inject;
  TStep restore;
  std::vector<std::pair<QRegularExpression, QRegularExpression>> reports;
  QString simFault;          // the simulator's fault while injected ("" none)
  bool ftp = false;          // publish to a loopback server
  QString ftpFault;          // ftp_faults.py's fault of the first server ("down": none runs)
  QString ftpDir = QStringLiteral("www");
  int ftpTimeout = 60;       // seconds of real time, at every clock rate
  // The program's clock against real time: a history line (a minute of its clock, the
  // shortest interval it takes) every 15 s, the controller's reply timeouts a quarter
  // of a second, still far above the simulator's answer.
  int clockRate = 4;
  bool ownFileSystem = false;  // the working folder is a small tmpfs of the test's own
  TStep scenario;            // a run of its own instead of inject and restore
  // The bound of the wait for the recovery: a dripping controller still owes the
  // program the rest of its slow replies when it is mended, and sends them first.
  int recoveryMs = kStepMs;
};

struct TRun {
  const TCell& cell;
  QTemporaryDir base;
  QString dir;
  QString mountPoint;
  std::unique_ptr<TSimProcess> sim;
  std::unique_ptr<TFtpServer> server;
  int ftpPort = 0;
  QProcess program;
  QByteArray err;
  std::unique_ptr<QProcess> holder;
  QStringList problems;
  QList<QByteArray> torn;  // history lines the test cut itself

  explicit TRun(const TCell& c) : cell(c) {}
  ~TRun() {
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(3000);
    }
    if (holder) {
      holder->kill();
      holder->waitForFinished(3000);
    }
    sim.reset();
    if (!mountPoint.isEmpty()) {
      Sh(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,rw"), mountPoint});
      Sh(QStringLiteral("umount"), {QStringLiteral("-l"), mountPoint});
    }
  }

  QString Path(const QString& name) const { return QDir(dir).filePath(name); }

  void StartSim() {
    sim = std::make_unique<TSimProcess>(QStringList{QStringLiteral("--no-pace"), QStringLiteral("--link"),
                                                    Path(kSimLink), QStringLiteral("--set"), QStringLiteral("T1=21.5"),
                                                    QStringLiteral("--set"), QStringLiteral("P2=0")});
  }

  // A server on ftpPort (0: a free one); `fault` as ftp_faults.py knows them.
  void StartServer(const QString& fault) {
    TFtpServer::TOptions options;
    options.Fault = fault;
    options.Port = ftpPort;
    server = std::make_unique<TFtpServer>(options);
    ASSERT_TRUE(server->Error().isEmpty()) << server->Error().toStdString();
    ftpPort = server->Port();
    ASSERT_TRUE(QDir().mkpath(server->Path(cell.ftpDir)));
    // A command file that commands nothing, so that its download succeeds.
    ASSERT_TRUE(WriteBytes(server->Path(cell.ftpDir + QStringLiteral("/tmp.txt")), "nothing to do\r\n"));
  }

  void Prepare() {
    ASSERT_TRUE(base.isValid());
    dir = base.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(dir));
    if (cell.ownFileSystem) {
      if (!Sh(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                         QStringLiteral("size=512k"), QStringLiteral("tarnhof-faults"), dir}))
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
      mountPoint = dir;
    }
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("ports")));
    StartSim();
    ASSERT_FALSE(sim->Path().isEmpty());
    QString ftp;
    if (cell.ftp) {
      StartServer(QString());
      ftp = QStringLiteral(" host=\"127.0.0.1:%1\" dir=\"%2\" user=\"%3\" pw=\"%4\"")
                .arg(ftpPort)
                .arg(cell.ftpDir, TFtpServer::kUser, TFtpServer::kPassword);
    }
    ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")),
                           QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
                                          " <data title=\"Fault house\" ports=\"ports\" />\r\n"
                                          " <temperature T1=\"Kitchen\" />\r\n <output O3=\"Pump\" />\r\n"
                                          " <ftp fileinterval=\"10\" plotinterval=\"60\" timeout=\"%1\"%2 />\r\n"
                                          "</tarnhof>\r\n")
                               .arg(cell.ftpTimeout)
                               .arg(ftp)
                               .toUtf8()));
  }

  void Start() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), base.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), base.path());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir);
    QStringList args{QStringLiteral("--headless"), QStringLiteral("--cycle-ms"), QString::number(kCycleMs)};
    if (cell.clockRate != 1) args << QStringLiteral("--clock-rate") << QString::number(cell.clockRate);
    program.start(FindProgram(QStringLiteral("src/app/tarnhof")), args);
    ASSERT_TRUE(program.waitForStarted(5000));
    program.closeWriteChannel();
  }

  // Waits (bounded) for `done` while the program runs; notes the step when it fails.
  bool WaitFor(const char* step, const std::function<bool()>& done, int ms = kStepMs) {
    QElapsedTimer t;
    t.start();
    for (;;) {
      err += program.readAllStandardError();
      if (done()) return true;
      if (t.elapsed() > ms || program.state() == QProcess::NotRunning) break;
      program.waitForReadyRead(50);
    }
    problems << QStringLiteral("no %1 within %2 ms%3")
                    .arg(QLatin1String(step))
                    .arg(ms)
                    .arg(program.state() == QProcess::NotRunning ? QStringLiteral(" (the program ended)") : QString());
    return false;
  }
  void Sleep(int ms) {
    WaitFor("", [] { return false; }, ms);
    problems.removeLast();
  }

  int HistoryLines() const { return int(FileBytes(Path(QStringLiteral("tarnhof.log"))).count("\r\n")); }
  bool Seen(const QRegularExpression& re) const { return re.match(QString::fromUtf8(err)).hasMatch(); }
  int Count(const QRegularExpression& re) const {
    int n = 0;
    for (const QByteArray& line : err.split('\n'))
      if (re.match(QString::fromUtf8(line)).hasMatch()) ++n;
    return n;
  }
  bool Uploaded(const QString& file) const {
    return err.contains(("trace: put " + file + " ok").toUtf8());
  }

  // Healthy: a history line, and with FTP the page on the server.
  bool WaitHealthy(const char* step) {
    const int lines = HistoryLines();
    const int pages = int(err.count("trace: put tmp.html ok"));
    return WaitFor(step, [&] {
      return HistoryLines() > lines && (!cell.ftp || int(err.count("trace: put tmp.html ok")) > pages);
    });
  }

  // SIGTERM: the program must end with 0 in time.
  void Terminate() {
    const qint64 pid = program.processId();
    if (pid > 0) ::kill(pid_t(pid), SIGTERM);
    if (!program.waitForFinished(15000)) {
      problems << QStringLiteral("no end within 15 s of SIGTERM");
      program.kill();
      program.waitForFinished(3000);
    } else if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
      problems << QStringLiteral("ended with status %1 code %2").arg(int(program.exitStatus())).arg(program.exitCode());
    }
    err += program.readAllStandardError();
  }

  void KillHard() {
    const qint64 pid = program.processId();
    if (pid > 0) ::kill(pid_t(pid), SIGKILL);
    program.waitForFinished(5000);
    err += program.readAllStandardError();
  }

  // Every line whole, none from an incomplete poll; `torn` lines (cut by the test
  // itself) are allowed where they were put.
  void CheckHistory() {
    const QByteArray log = FileBytes(Path(QStringLiteral("tarnhof.log")));
    if (!log.isEmpty() && !log.endsWith("\r\n")) problems << QStringLiteral("the history ends inside a line");
    for (const QByteArray& raw : log.split('\n')) {
      if (raw.isEmpty()) continue;
      const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
      if (torn.contains(line)) continue;
      if (!kHistoryLine.match(QString::fromLatin1(line)).hasMatch())
        problems << QStringLiteral("torn or bad history line: ") + QString::fromLatin1(line);
      if (line.contains("P2=\"1\"") && !line.contains("O3=\"1\""))
        problems << QStringLiteral("history line from an incomplete poll: ") + QString::fromLatin1(line);
    }
  }

  // The page and pictures here and on the server whole; no replacement file left.
  void CheckFiles() {
    const QString page = Path(QStringLiteral("tmp.html"));
    if (QFile::exists(page) && !WholePage(FileBytes(page))) problems << QStringLiteral("the page is not whole");
    QString why;
    for (const QString& p : kPictures)
      if (QFile::exists(Path(p)) && !WholeGif(Path(p), &why)) problems << why;
    static const QRegularExpression replacement(QStringLiteral(R"(\.[A-Za-z0-9]{6}$)"));
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
      if (replacement.match(name).hasMatch() || name.contains(QLatin1String("_tmp_")))
        problems << QStringLiteral("left over: ") + name;
    if (!server) return;
    const QDir www(server->Path(cell.ftpDir));
    for (const QString& name : www.entryList(QDir::Files)) {
      const QString file = www.filePath(name);
      if (name.contains(QLatin1String("_tmp_"))) problems << QStringLiteral("left on the server: ") + name;
      if (name.endsWith(QLatin1String(".gif")) && !WholeGif(file, &why)) problems << QStringLiteral("server ") + why;
      if (name.endsWith(QLatin1String(".html")) && !WholePage(FileBytes(file)))
        problems << QStringLiteral("server page not whole: ") + name;
    }
  }

  void CheckReports() {
    for (const auto& [fault, back] : cell.reports) {
      const int f = Count(fault), b = Count(back);
      if (f != 1 || b != 1)
        problems << QStringLiteral("reported %1 times and recovered %2 times, each once expected: %3")
                        .arg(f)
                        .arg(b)
                        .arg(fault.pattern());
    }
  }
};

// The default run: healthy, fault, a few more cycles under it, fault gone, healthy.
void InjectAndRecover(TRun& run) {
  run.Start();
  if (!run.WaitHealthy("first history line")) return;
  if (!run.cell.simFault.isEmpty()) run.sim->Command(QStringLiteral("fault ") + run.cell.simFault);
  if (run.cell.inject) run.cell.inject(run);
  if (!run.cell.simFault.isEmpty()) run.sim->Command(QStringLiteral("set P2=1"));
  // Every report of the cell under the fault: a history line or a picture is tried
  // only once a plot interval.
  for (const auto& report : run.cell.reports)
    if (!run.WaitFor("fault report", [&] { return run.Seen(report.first); })) return;
  run.Sleep(3 * kCycleMs);  // more cycles under the fault: still reported once
  if (!run.cell.simFault.isEmpty()) {
    run.sim->Command(QStringLiteral("set O3=1"));
    run.sim->Command(QStringLiteral("fault none"));
  }
  if (run.cell.restore) run.cell.restore(run);
  for (const auto& report : run.cell.reports)
    if (!run.WaitFor("recovery report", [&] { return run.Seen(report.second); }, run.cell.recoveryMs)) return;
  run.WaitHealthy("history line after the recovery");
  run.Sleep(2 * kCycleMs);  // and no second report of either
}

// The device unplugged and plugged back: the simulator ends (its link goes with it)
// and comes back on the same link; the program finds it within two cycles.
void UnplugAndReplug(TRun& run) {
  run.Start();
  if (!run.WaitHealthy("first history line")) return;
  run.sim.reset();
  if (!run.WaitFor("fault report", [&] { return run.Seen(kControllerFault); })) return;
  // The lost port in the words the operator knows, the device and the system's reason
  // on the line below (one terminal line: " / ").
  const QRegularExpression lost(QStringLiteral(
      R"(\d\d:\d\d:\d\d Comm-port com5 isnt available / (\S*/)?ports/com5: No such file or directory\n)"));
  if (!run.WaitFor("the lost port's device and reason", [&] { return run.Seen(lost); })) return;
  run.Sleep(3 * kCycleMs);
  run.StartSim();
  run.sim->Command(QStringLiteral("set O3=1"));
  // Two cycles, the port search and the poll; generous for a loaded machine.
  if (!run.WaitFor("poll within two cycles of the replug", [&] { return run.Seen(kControllerBack); },
                   2 * kCycleMs + 3000))
    return;
  run.WaitHealthy("history line after the replug");
}

// A program that keeps the device open without reading it (`cat` would end at once on
// the raw line's first empty read).
void HoldPort(TRun& run) {
  run.holder = std::make_unique<QProcess>();
  run.holder->setStandardInputFile(run.Path(kSimLink));
  run.holder->start(QStringLiteral("sleep"), {QStringLiteral("600")});
  run.holder->waitForStarted(5000);
}

void ReleasePort(TRun& run) {
  run.holder->kill();
  run.holder->waitForFinished(3000);
  run.holder.reset();
}

// The sound FTP server ends; one with the cell's fault (or none: "down") takes its
// port, and gives it back to a sound one again.
void FaultyServer(TRun& run) {
  run.server.reset();
  if (run.cell.ftpFault != QLatin1String("down")) run.StartServer(run.cell.ftpFault);
}
void SoundServer(TRun& run) {
  run.server.reset();
  run.StartServer(QString());
}

void Remount(TRun& run, const QString& mode) {
  // The program may have a file open for writing at that moment: try again.
  for (int i = 0; i < 50; ++i) {
    if (Sh(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,") + mode, run.mountPoint})) return;
    QThread::msleep(20);
  }
  run.problems << QStringLiteral("cannot remount ") + mode;
}

// The pictures go, so that the next cycle writes them into the fault.
void RemovePictures(TRun& run) {
  for (const QString& p : kPictures) QFile::remove(run.Path(p));
}

void FillDisk(TRun& run) {
  RemovePictures(run);
  QFile filler(run.Path(QStringLiteral("filler")));
  if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
  const QByteArray block(1024, 'f');
  while (filler.write(block) == block.size()) {
  }
}

// A crash left the history's last line cut: the next line starts on a line of its own.
void CutHistory(TRun& run) {
  const QByteArray cut = "<list t=\"2024-05-01_10:00\" T1=\"2";
  WriteBytes(run.Path(QStringLiteral("tarnhof.log")),
             "<list t=\"2024-05-01_08:00\" T1=\"20.5\" />\r\n<list t=\"2024-05-01_09:00\" T1=\"20.7\" />\r\n" + cut);
  run.Start();
  if (!run.WaitFor("history line", [&] { return run.HistoryLines() >= 4; })) return;
  run.Terminate();
  const QByteArray log = FileBytes(run.Path(QStringLiteral("tarnhof.log")));
  if (!log.contains(cut + "\r\n<list t=\"")) run.problems << QStringLiteral("the next line is glued onto the cut one");
  run.torn << cut;
  run.CheckHistory();
  // Once more on the repaired history: it loads, and goes on.
  run.Start();
  const int lines = run.HistoryLines();
  run.WaitFor("history line of the second run", [&] { return run.HistoryLines() > lines; });
}

// Power cuts: kill -9 at random moments of runs that write the page, the pictures
// (removed before each run, so the first cycle draws them) and the history; after
// each, every file is its old or its new whole version.
void PowerCuts(TRun& run) {
  const unsigned seed = std::random_device()();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> moment(300, 2500);
  for (int i = 0; i < 8; ++i) {
    if (i % 2 == 0) RemovePictures(run);
    run.Start();
    const int ms = moment(random);
    run.Sleep(ms);
    run.KillHard();
    run.CheckHistory();
    run.CheckFiles();  // replacement files may be left: they are counted as a problem only at the end
    run.problems.removeIf([](const QString& p) { return p.startsWith(QLatin1String("left over: ")); });
    if (!run.problems.isEmpty()) {
      run.problems << QStringLiteral("after the cut at %1 ms (seed %2)").arg(ms).arg(seed);
      return;
    }
  }
  RemovePictures(run);
  run.Start();
  run.WaitFor("whole pictures after the cuts", [&] {
    QString why;
    for (const QString& p : kPictures)
      if (!WholeGif(run.Path(p), &why)) return false;
    return run.HistoryLines() > 0;
  });
}

const std::vector<TCell>& Cells() {
  static const std::vector<TCell> cells = [] {
    std::vector<TCell> c;
    const auto controller = [&](const char* name, const char* fault) {
      TCell cell{name};
      cell.simFault = QLatin1String(fault);
      cell.reports = {{kControllerFault, kControllerBack}};
      c.push_back(cell);
      return &c.back();
    };
    controller("ControllerSilent", "silent:t");
    controller("RepliesShort", "short:t");
    controller("RepliesLong", "long:t");
    controller("RepliesGarbled", "garbage:t");
    controller("RepliesDripping", "drip:t")->recoveryMs = 90000;
    {
      TCell cell{"DeviceUnpluggedAndBack"};
      cell.scenario = UnplugAndReplug;
      cell.reports = {{kControllerFault, kControllerBack}};
      c.push_back(cell);
    }
    {
      TCell cell{"PortHeldByAnotherProgram", HoldPort, ReleasePort};
      cell.reports = {{QRegularExpression(QStringLiteral(R"(: in use by sleep \(pid \d+\))")),
                       QRegularExpression(QStringLiteral(R"(port \S+ available again)"))},
                      {kControllerFault, kControllerBack}};
      c.push_back(cell);
    }
    const auto ftp = [&](const char* name, const char* fault) {
      TCell cell{name, FaultyServer, SoundServer};
      cell.ftp = true;
      cell.ftpFault = QLatin1String(fault);
      cell.clockRate = 10;
      cell.reports = {{kUploadFault, kUploadBack}};
      c.push_back(cell);
      return &c.back();
    };
    ftp("FtpServerDown", "down");
    ftp("FtpRefusingLogin", "refuse");
    ftp("FtpDroppingMidTransfer", "drop");
    ftp("FtpDiskFull", "full");
    TCell* slow = ftp("FtpSlowerThanTheTimeout", "slow");
    slow->ftpDir = QStringLiteral("slow");
    slow->ftpTimeout = 5;  // the shortest there is, far below the server's delay of 30 s
    {
      TCell cell{"WorkingFolderReadOnly",
                 [](TRun& r) {
                   RemovePictures(r);
                   Remount(r, QStringLiteral("ro"));
                 },
                 [](TRun& r) { Remount(r, QStringLiteral("rw")); }};
      cell.ownFileSystem = true;
      cell.clockRate = 10;  // the history's fault and its end each within a plot interval
      cell.reports = {{kPageFault, kPageBack}, {kHistoryFault, kHistoryBack}};
      c.push_back(cell);
    }
    {
      TCell cell{"DiskFull", FillDisk, [](TRun& r) { QFile::remove(r.Path(QStringLiteral("filler"))); }};
      cell.ownFileSystem = true;
      cell.clockRate = 10;  // the pictures' fault and its end each within a plot interval
      cell.reports = {{kPageFault, kPageBack}, {kPictureFault, kPictureBack}};
      c.push_back(cell);
    }
    {
      TCell cell{"HistoryCutByACrash"};
      cell.scenario = CutHistory;
      c.push_back(cell);
    }
    {
      TCell cell{"PowerCutDuringWrites"};
      cell.scenario = PowerCuts;
      c.push_back(cell);
    }
    return c;
  }();
  return cells;
}

class FaultMatrix : public ::testing::TestWithParam<size_t> {};

TEST_P(FaultMatrix, Cell) {
  const TCell& cell = Cells()[GetParam()];
  TRun run(cell);
  run.Prepare();
  if (IsSkipped() || HasFatalFailure()) return;
  (cell.scenario ? cell.scenario : InjectAndRecover)(run);
  if (run.program.state() != QProcess::NotRunning) run.Terminate();
  run.CheckHistory();
  run.CheckFiles();
  run.CheckReports();
  if (qEnvironmentVariableIsSet("TARNHOF_FAULTS_VERBOSE")) std::printf("%s\n", run.err.constData());
  EXPECT_TRUE(run.problems.isEmpty()) << run.problems.join(QLatin1Char('\n')).toStdString() << "\n--- stderr:\n"
                                      << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cells, FaultMatrix, ::testing::Range<size_t>(0, Cells().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return Cells()[info.param].name; });

}  // namespace
