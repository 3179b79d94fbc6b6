#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <csignal>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "core/controller/decoders.h"
#include "core/controller/raw_data.h"
#include "platform/serial/posix_port_system.h"
#include "support/emulation.h"
#include "support/ports_folder.h"
#include "support/sim_process.h"

namespace {

// The device side opened directly, raw, for byte counts and timing.
class TDeviceClient {
 public:
  explicit TDeviceClient(const QString& path) {
    fd_ = open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return;
    termios tio{};
    tcgetattr(fd_, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd_, TCSANOW, &tio);
    tcflush(fd_, TCIOFLUSH);
  }
  ~TDeviceClient() {
    if (fd_ >= 0) close(fd_);
  }
  bool IsOpen() const { return fd_ >= 0; }
  void Send(const QByteArray& bytes) { ASSERT_EQ(write(fd_, bytes.constData(), size_t(bytes.size())), bytes.size()); }
  // Reads until `count` bytes came, the line hung up, or `ms` passed.
  QByteArray Read(int count, int ms) {
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    hungUp = false;
    while (got.size() < count && timer.elapsed() < ms) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, int(qMax<qint64>(1, ms - timer.elapsed()))) <= 0) continue;
      char buffer[1024];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) {
        hungUp = true;
        break;
      }
      got.append(buffer, int(n));
    }
    return got;
  }
  bool hungUp = false;

 private:
  int fd_ = -1;
};

TEST(SimProgram, ReadyLineLinkAndQuit) {
  QTemporaryDir dir;
  const QString link = dir.filePath(QStringLiteral("bm8036"));
  auto sim = std::make_unique<TSimProcess>(QStringList{"--link", link});
  ASSERT_EQ(sim->Path(), link);
  EXPECT_TRUE(QFileInfo(link).symLinkTarget().startsWith(QLatin1String("/dev/pts/")));
  EXPECT_EQ(sim->Command(QStringLiteral("quit")), QStringLiteral("bye"));
  EXPECT_EQ(sim->Wait(5000), 0);
  EXPECT_FALSE(QFileInfo::exists(link) || QFileInfo(link).isSymLink());
}

// A link left behind by a killed run is replaced; a termination signal still removes
// the link.
TEST(SimProgram, StaleLinkReplacedAndRemovedOnSignal) {
  QTemporaryDir dir;
  const QString link = dir.filePath(QStringLiteral("com5"));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/pts/nowhere"), link));
  QProcess process;
  process.start(TSimProcess::Binary(), {"--link", link});
  ASSERT_TRUE(process.waitForReadyRead(10000));
  EXPECT_EQ(process.readLine().trimmed(), ("ready " + link).toLocal8Bit());
  EXPECT_TRUE(QFileInfo(link).symLinkTarget().startsWith(QLatin1String("/dev/pts/")));
  EXPECT_TRUE(QFileInfo::exists(link));
  process.terminate();
  ASSERT_TRUE(process.waitForFinished(5000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_FALSE(QFileInfo(link).isSymLink());
}

TEST(SimProgram, ReadyLineNamesThePseudoTerminal) {
  TSimProcess sim;
  EXPECT_TRUE(sim.Path().startsWith(QLatin1String("/dev/pts/"))) << sim.Path().toStdString();
  EXPECT_TRUE(sim.Running());
}

// The controller's own data set finds the simulator among the ports, polls it and
// switches a program through the menu walk.
TEST(SimProgram, ControllerPollsAndSwitchesAProgram) {
  TSimProcess sim({"--set", "T5=21.57", "--set", "O1=1", "--set", "O12=1", "--set", "P3=1",
                   "--set", "A1=512", "--set", "MENU=1"});
  ASSERT_FALSE(sim.Path().isEmpty());
  TPortsFolder folder;
  ASSERT_TRUE(folder.Link(QStringLiteral("com5"), sim.Path()));
  TPosixPortSystem ports(folder.Options());
  TRawData data(ports);
  data.Analogs[0]->RangeMax = 100;
  ASSERT_TRUE(data.Connect());
  EXPECT_EQ(data.PortName, QStringLiteral("com5"));
  EXPECT_EQ(data.Version[0]->Value, QStringLiteral("Версия 1.95"));
  ASSERT_TRUE(data.PollAll());
  EXPECT_EQ(data.Flags[4]->Value, QStringLiteral("1"));
  EXPECT_EQ(data.Flags[5]->Value, QStringLiteral("0"));
  EXPECT_EQ(data.Temperatures[4]->Value, QStringLiteral("21.6"));
  EXPECT_EQ(data.Temperatures[5]->Value, QStringLiteral("NoData"));
  EXPECT_EQ(data.Outputs[0]->Value, QStringLiteral("1"));
  EXPECT_EQ(data.Outputs[1]->Value, QStringLiteral("0"));
  EXPECT_EQ(data.Outputs[11]->Value, QStringLiteral("1"));
  EXPECT_EQ(data.Analogs[0]->Value, QStringLiteral("50.0"));
  EXPECT_EQ(data.Programs[2]->Value, QStringLiteral("1"));
  EXPECT_EQ(data.Programs[1]->Value, QStringLiteral("0"));
  EXPECT_TRUE(data.Screen[0]->Value.startsWith(QStringLiteral("BM8036")));

  // P2 on: one Menu press finds the program menu, one Down reaches P2.
  ASSERT_TRUE(data.SwitchProgram(1, '1'));
  EXPECT_EQ(sim.Command(QStringLiteral("get P2")), QStringLiteral("1"));
  EXPECT_EQ(sim.Command(QStringLiteral("get DISPLAY")), QStringLiteral("BM8036|Гoтoв"));
  EXPECT_TRUE(data.PollAll());
  EXPECT_EQ(data.Programs[1]->Value, QStringLiteral("1"));
  EXPECT_EQ(data.Programs[2]->Value, QStringLiteral("1"));
  // Menu, Down, Enter, Down, Enter, Right, Menu x3.
  EXPECT_TRUE(sim.Command(QStringLiteral("stats")).endsWith(QLatin1String(" keys=9")));
  data.Disconnect();
}

TEST(SimProgram, KeyHandshakeOverTheLine) {
  TSimProcess sim;
  TDeviceClient client(sim.Path());
  ASSERT_TRUE(client.IsOpen());
  client.Send("K");
  EXPECT_EQ(client.Read(1, 3000), QByteArray("K"));
  client.Send(QByteArray(1, '\x05'));
  client.Send("S");
  const QByteArray screen = client.Read(97, 3000);
  const auto lines = DecodeScreenReply(screen);
  ASSERT_TRUE(lines);
  EXPECT_EQ((*lines)[0].trimmed(), QStringLiteral("Meню"));
  EXPECT_EQ(sim.Command(QStringLiteral("get DISPLAY")), QStringLiteral("Meню|Пpoгpaммa"));
  EXPECT_EQ(sim.Command(QStringLiteral("stats")),
            QStringLiteral("requests=2 bytes_in=3 bytes_out=98 keys=1"));
}

TEST(SimProgram, PacedAtTheLineRateUnlessToldNot) {
  // 865 bytes at 11 bits a byte and 9600 baud take 0.99 s; nothing can make it faster.
  for (const bool pace : {true, false}) {
    TSimProcess sim(pace ? QStringList{} : QStringList{"--no-pace"});
    TDeviceClient client(sim.Path());
    ASSERT_TRUE(client.IsOpen());
    QElapsedTimer timer;
    timer.start();
    client.Send("L");
    const QByteArray reply = client.Read(865, 10000);
    const qint64 ms = timer.elapsed();
    EXPECT_TRUE(DecodeProgramsReply(reply)) << reply.size();
    if (pace) {
      EXPECT_GE(ms, 900) << "paced reply came in " << ms << " ms";
    }
    EXPECT_EQ(sim.Command(QStringLiteral("stats")),
              QStringLiteral("requests=1 bytes_in=1 bytes_out=865 keys=0"));
  }
}

TEST(SimProgram, FaultsSetOnTheCommandLineAndAtRunTime) {
  TSimProcess sim({"--no-pace", "--fault", "silent:t", "--set", "T1=20"});
  TDeviceClient client(sim.Path());
  ASSERT_TRUE(client.IsOpen());
  client.Send("t");
  EXPECT_TRUE(client.Read(1, 1200).isEmpty());
  client.Send("z");
  EXPECT_EQ(client.Read(2, 3000).size(), 2);

  EXPECT_EQ(sim.Command(QStringLiteral("fault short")), QStringLiteral("ok"));
  client.Send("t");
  EXPECT_EQ(client.Read(65, 1000).size(), 64);
  EXPECT_EQ(sim.Command(QStringLiteral("fault long:t")), QStringLiteral("ok"));
  client.Send("t");
  EXPECT_EQ(client.Read(66, 3000).size(), 66);
  EXPECT_EQ(sim.Command(QStringLiteral("fault garbage:S")), QStringLiteral("ok"));
  client.Send("S");
  const QByteArray garbage = client.Read(97, 3000);
  EXPECT_EQ(garbage.size(), 97);
  EXPECT_FALSE(DecodeScreenReply(garbage));
  EXPECT_TRUE(sim.Command(QStringLiteral("fault wobble")).startsWith(QLatin1String("error ")));

  // Drip: the two bytes of the output word come at least 300 ms apart.
  EXPECT_EQ(sim.Command(QStringLiteral("fault drip:z")), QStringLiteral("ok"));
  QElapsedTimer timer;
  timer.start();
  client.Send("z");
  EXPECT_EQ(client.Read(1, 3000).size(), 1);
  EXPECT_EQ(client.Read(1, 3000).size(), 1);
  EXPECT_GE(timer.elapsed(), 250);
  EXPECT_EQ(sim.Command(QStringLiteral("fault none")), QStringLiteral("ok"));
  client.Send("t");
  EXPECT_TRUE(DecodeTemperaturesReply(client.Read(65, 3000)));
}

// A dripping controller answers every request, and each of its replies takes many
// seconds. Once the fault is cleared the program polls completely again within a few
// polls, on its open port and after a fresh start alike: the slow replies end with the
// fault.
TEST(SimProgram, ClearingTheDripFaultEndsItsSlowReplies) {
  TSimProcess sim({"--no-pace", "--fault", "drip"});
  ASSERT_FALSE(sim.Path().isEmpty());
  TPortsFolder folder;
  ASSERT_TRUE(folder.Link(QStringLiteral("com5"), sim.Path()));
  TPosixPortSystem ports(folder.Options());
  // Three screen polls give up after a second each and leave a minute and a half of
  // slow bytes to come (97 a reply, 0.3 s each).
  const auto screenPolls = [](TRawData& data) {
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(data.Screen.Poll(*data.Port, kOneSecond));
  };
  const auto pollUntilComplete = [](TRawData& data) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000)
      if (data.PollAll()) return true;
    return false;
  };
  {
    TRawData data(ports);
    data.PortName = QStringLiteral("com5");
    ASSERT_TRUE(data.Connect());
    screenPolls(data);
    ASSERT_EQ(sim.Command(QStringLiteral("fault none")), QStringLiteral("ok"));
    EXPECT_TRUE(pollUntilComplete(data)) << "the running program";
    EXPECT_TRUE(data.Screen[0]->Value.startsWith(QStringLiteral("BM8036")));
    ASSERT_EQ(sim.Command(QStringLiteral("fault drip")), QStringLiteral("ok"));
    screenPolls(data);
    data.Disconnect();
  }
  // Cleared while no program has the port; the next one starts afresh.
  ASSERT_EQ(sim.Command(QStringLiteral("fault none")), QStringLiteral("ok"));
  TRawData fresh(ports);
  fresh.PortName = QStringLiteral("com5");
  ASSERT_TRUE(fresh.Connect());
  EXPECT_TRUE(pollUntilComplete(fresh)) << "a freshly started program";
  fresh.Disconnect();
}

TEST(SimProgram, VanishesMidReplyAndExitsWith3) {
  QTemporaryDir dir;
  const QString link = dir.filePath(QStringLiteral("bm8036"));
  TSimProcess sim({"--link", link, "--fault", "vanish:L"});
  TDeviceClient client(sim.Path());
  ASSERT_TRUE(client.IsOpen());
  client.Send("L");
  const QByteArray half = client.Read(865, 5000);
  // Half the reply goes out; a hang-up may still swallow bytes the reader had not taken.
  EXPECT_GT(half.size(), 0);
  EXPECT_LE(half.size(), 865 / 2);
  EXPECT_TRUE(half.startsWith('L'));
  EXPECT_TRUE(client.hungUp);
  EXPECT_EQ(sim.Wait(5000), 3);
  EXPECT_FALSE(QFileInfo(link).isSymLink());
}

TEST(SimProgram, EndsCleanlyAtEndOfInput) {
  QProcess process;
  process.start(TSimProcess::Binary(), {"--no-pace"});
  ASSERT_TRUE(process.waitForReadyRead(10000));
  EXPECT_TRUE(process.readLine().startsWith("ready /dev/pts/"));
  process.closeWriteChannel();
  ASSERT_TRUE(process.waitForFinished(5000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
}

TEST(SimProgram, RefusesBadArgumentsWithoutReadyLine) {
  QTemporaryDir dir;
  QFile plain(dir.filePath(QStringLiteral("plain")));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  QFile scenario(dir.filePath(QStringLiteral("bad.txt")));
  ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
  scenario.write("T1=20\nT2=hot\n");
  scenario.close();
  const QStringList cases[] = {
      {"--set", "T99=1"},
      {"--fault", "melt"},
      {"--bogus"},
      {"--link"},
      {"--scenario", dir.filePath(QStringLiteral("missing.txt"))},
      {"--scenario", scenario.fileName()},
      {"--link", plain.fileName()},  // an existing file is not replaced by the link
  };
  for (const QStringList& args : cases) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(TSimProcess::Binary(), args);
    ASSERT_TRUE(process.waitForFinished(5000)) << args.join(' ').toStdString();
    EXPECT_EQ(process.exitCode(), 2) << args.join(' ').toStdString();
    EXPECT_FALSE(process.readAllStandardOutput().contains("ready"));
    EXPECT_FALSE(process.readAllStandardError().isEmpty());
  }
  EXPECT_TRUE(QFileInfo(plain.fileName()).isFile());
}

TEST(SimProgram, ScenarioFileSetsTheValues) {
  QTemporaryDir dir;
  QFile scenario(dir.filePath(QStringLiteral("winter.txt")));
  ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
  scenario.write("# cold night\nT1=-7.25\nP32=1\nS1=Дача\n");
  scenario.close();
  TSimProcess sim({"--scenario", scenario.fileName(), "--set", "P32=0", "--no-pace"});
  EXPECT_EQ(sim.Command(QStringLiteral("get T1")), QStringLiteral("-7.25"));
  EXPECT_EQ(sim.Command(QStringLiteral("get P32")), QStringLiteral("0"));
  EXPECT_EQ(sim.Command(QStringLiteral("set O4=1")), QStringLiteral("ok"));
  EXPECT_EQ(sim.Command(QStringLiteral("get O4")), QStringLiteral("1"));
  EXPECT_TRUE(sim.Command(QStringLiteral("get DISPLAY")).startsWith(QStringLiteral("Дaчa|")));
}

// Whether a new client could take the line now: it opens and is not exclusive. (Root
// may open an exclusive line; anybody else gets EBUSY.)
bool LineFree(const QString& path) {
  const int fd = open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int exclusive = 1;
  const bool free = ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive == 0;
  close(fd);
  return free;
}

// A client killed while it holds the line exclusively would leave it exclusive for
// good, since the simulator keeps its side open: a real device forgets the mode at its
// last close, and so does the simulator's line once the client is gone.
TEST(SimProgram, ALineLeftExclusiveByAKilledClientIsGivenBack) {
  TSimProcess sim;
  ASSERT_FALSE(sim.Path().isEmpty());
  if (UnderQemuUser()) {
    // qemu-user 7.2 does not pass TIOCGEXCL on (it answers ENOSYS, as it does for
    // any ioctl it does not know): neither the simulator nor this test can read the
    // mode back there.
    const int fd = open(sim.Path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int exclusive = 0;
    const bool unanswered = ioctl(fd, TIOCGEXCL, &exclusive) != 0 && (errno == ENOSYS || errno == ENOTTY || errno == EINVAL);
    close(fd);
    if (unanswered) GTEST_SKIP() << "qemu-user does not implement the TIOCGEXCL ioctl";
  }
  QProcess client;
  client.start("/usr/bin/python3",
               {"-c", "import os,fcntl,termios,sys,time\n"
                      "fd=os.open(sys.argv[1], os.O_RDWR|os.O_NOCTTY)\n"
                      "fcntl.ioctl(fd, termios.TIOCEXCL)\n"
                      "print('held', flush=True)\n"
                      "time.sleep(60)\n",
                sim.Path()});
  ASSERT_TRUE(client.waitForReadyRead(10000));
  ASSERT_EQ(client.readAll().trimmed(), QByteArray("held"));
  // While the client lives the line stays its own.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 700) {
    EXPECT_FALSE(LineFree(sim.Path()));
    usleep(100000);
  }
  kill(pid_t(client.processId()), SIGKILL);
  client.waitForFinished(5000);
  t.restart();
  bool free = false;
  while (!free && t.elapsed() < 3000) {
    free = LineFree(sim.Path());
    if (!free) usleep(50000);
  }
  EXPECT_TRUE(free) << "the line stayed exclusive after its client was killed";
  EXPECT_TRUE(sim.Running());
}

}  // namespace
