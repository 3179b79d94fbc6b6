// The serial port against real pseudo-terminals: the port opens the slave side, the
// test plays the device on the master side. The system-call seam is used only to
// inject faults (failures, EINTR, short writes) into otherwise real calls.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QString>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/serial/comm_port.h"
#include "core/support/runtime.h"
#include "integration/serial/pty_fixture.h"
#include "platform/serial/posix_comm_port.h"
#include "platform/serial/posix_port_system.h"
#include "platform/serial/sys_calls.h"
#include "support/ports_folder.h"
#include "support/proc_entries.h"
#include "support/recording_messages.h"
#include "support/sim_process.h"
#include "support/test_clock.h"
#include "support/waiting.h"

namespace {

constexpr double kMs = 1.0 / 86400000.0;

QByteArray AllByteValues(int rounds) {
  QByteArray bytes;
  for (int r = 0; r < rounds; ++r)
    for (int b = 0; b < 256; ++b) bytes.append(char(b));
  return bytes;
}

QString Strerror(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Everything received until `count` bytes are there or the wait is over.
QByteArray TakeAtLeast(TCommPort& port, qsizetype count, int ms = 2000) {
  QByteArray got;
  WaitUntil(
      [&] {
        got += port.TakeReceived();
        return got.size() >= count;
      },
      ms);
  return got;
}

// OnError reports, gathered on the worker thread.
struct TErrorLog {
  std::mutex mutex;
  std::vector<std::pair<QString, QString>> reports;
  void Attach(TCommPort& port) {
    port.OnError = [this](const QString& caption, const QString& text) {
      std::lock_guard<std::mutex> guard(mutex);
      reports.emplace_back(caption, text);
    };
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(mutex);
    return reports.size();
  }
  std::pair<QString, QString> First() {
    std::lock_guard<std::mutex> guard(mutex);
    return reports.front();
  }
};

// Real calls, with faults switched on by the test. The worker thread calls it too.
class TFaultyCalls : public ISysCalls {
 public:
  std::atomic<int> failGetAttr{0};   // errno for TcGetAttr, 0: none
  std::atomic<int> failSetAttr{0};   // errno for TcSetAttr
  std::atomic<bool> interrupt{false};  // every other call of each kind: EINTR first
  std::atomic<int> writeLimit{0};    // > 0: a write takes at most this many bytes
  std::atomic<int> readLimit{0};     // > 0: a read gives at most this many bytes
  std::atomic<bool> writeAgain{false};  // every third write: EAGAIN (driver queue full)
  std::atomic<int> failClose{0};     // errno for Close after the descriptor was closed

  std::mutex mutex;
  std::vector<termios> written;  // every record handed to TcSetAttr
  std::atomic<int> interrupted{0};
  std::atomic<int> polls{0};
  std::atomic<int> scans{0};  // searches of /proc for other holders

  QStringList OtherHolders(int fd) override {
    ++scans;
    return ISysCalls::OtherHolders(fd);
  }

  int Close(int fd) override {
    const int result = ISysCalls::Close(fd);
    if (const int error = failClose.load()) return Fail(error);
    return result;
  }
  int Open(const char* path, int flags) override {
    if (Interrupt(opens_)) return -1;
    return ISysCalls::Open(path, flags);
  }
  int Flock(int fd, int operation) override {
    if (Interrupt(flocks_)) return -1;
    return ISysCalls::Flock(fd, operation);
  }
  int Ioctl(int fd, unsigned long request, int* argument) override {
    if (request == FIONREAD && Interrupt(ioctls_)) return -1;
    return ISysCalls::Ioctl(fd, request, argument);
  }
  int TcGetAttr(int fd, termios* settings) override {
    if (const int error = failGetAttr.load()) return Fail(error);
    return ISysCalls::TcGetAttr(fd, settings);
  }
  int TcSetAttr(int fd, int when, const termios* settings) override {
    {
      std::lock_guard<std::mutex> guard(mutex);
      written.push_back(*settings);
    }
    if (const int error = failSetAttr.load()) return Fail(error);
    if (Interrupt(setattrs_)) return -1;
    return ISysCalls::TcSetAttr(fd, when, settings);
  }
  ssize_t Read(int fd, void* buffer, size_t count) override {
    if (Interrupt(reads_)) return -1;
    if (readLimit > 0) count = std::min(count, size_t(readLimit.load()));
    return ISysCalls::Read(fd, buffer, count);
  }
  ssize_t Write(int fd, const void* buffer, size_t count) override {
    if (Interrupt(writes_)) return -1;
    if (writeAgain && (++writeCalls_ % 3) == 0) return Fail(EAGAIN);
    if (writeLimit > 0) count = std::min(count, size_t(writeLimit.load()));
    return ISysCalls::Write(fd, buffer, count);
  }
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    ++polls;
    if (Interrupt(polls_)) return -1;
    return ISysCalls::Poll(fds, count, timeoutMs);
  }

  termios LastWritten() {
    std::lock_guard<std::mutex> guard(mutex);
    return written.back();
  }

 private:
  static int Fail(int error) {
    errno = error;
    return -1;
  }
  bool Interrupt(std::atomic<int>& calls) {
    if (!interrupt || (calls++ % 2) != 0) return false;
    ++interrupted;
    errno = EINTR;
    return true;
  }
  std::atomic<int> opens_{0}, flocks_{0}, ioctls_{0}, setattrs_{0}, reads_{0}, writes_{0},
      polls_{0}, writeCalls_{0};
};

bool SameRecord(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// --- Bytes both ways -------------------------------------------------------------

TEST(SerialPortTransfer, QueuedTextLeavesInWritesOfAtMostHundredBytes) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  TPosixCommPort port(QStringLiteral("com0"), pty.SlavePath());
  ASSERT_FALSE(port.IsInvalid());
  std::mutex mutex;
  std::vector<int> writes;
  port.OnWritten = [&](int count) {
    std::lock_guard<std::mutex> guard(mutex);
    writes.push_back(count);
  };
  const QByteArray text = AllByteValues(1).left(250);
  port.Send(text);
  EXPECT_EQ(pty.Read(250), text);
  WaitUntil([&] {
    std::lock_guard<std::mutex> guard(mutex);
    return writes.size() >= 3;
  });
  std::lock_guard<std::mutex> guard(mutex);
  EXPECT_EQ(writes, (std::vector<int>{100, 100, 50}));
}

TEST(SerialPortTransfer, EveryByteValuePassesBothWaysUnchanged) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  TPosixCommPort port(QStringLiteral("com0"), pty.SlavePath());
  ASSERT_FALSE(port.IsInvalid());
  // Zero, CR, LF, XON/XOFF, DEL and every byte above 127, twice over.
  const QByteArray bytes = AllByteValues(2);
  port.Send(bytes);
  EXPECT_EQ(pty.Read(bytes.size()), bytes);
  pty.Write(bytes);
  const QByteArray got = TakeAtLeast(port, bytes.size());
  EXPECT_EQ(got.size(), bytes.size());
  EXPECT_EQ(got, bytes);
}

// --- SendAndWait -------------------------------------------------------------------

TEST(SerialPortExchange, DiscardsEarlierBytesAndSeesSplitReplyGrow) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  TPosixCommPort port(QStringLiteral("com0"), pty.SlavePath());
  ASSERT_FALSE(port.IsInvalid());
  std::atomic<int> chunks{0};
  port.OnData = [&](const QByteArray& chunk) {
    port.AppendReceived(chunk);
    ++chunks;
  };
  pty.Write("stale bytes");
  ASSERT_TRUE(WaitUntil([&] { return chunks > 0; }));

  QByteArray reply(1, char(0x20));
  for (int i = 0; i < 64; ++i) reply.append(char(i % 3 == 0 ? 0 : 0x80 + i));
  TResponder device(pty, [&](const QByteArray&, TPty& p) {
    p.Write(reply.left(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    p.Write(reply.mid(20, 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    p.Write(reply.mid(40));
  });
  std::vector<qsizetype> seen;
  QByteArray accepted;
  const bool ok = port.SendAndWait("t", 1, 3000 * kMs, [&](const QByteArray& text) {
    seen.push_back(text.size());
    if (text.size() < 65) return false;
    accepted = text;
    return true;
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(accepted, reply);
  EXPECT_EQ(device.Heard(), QByteArray("t"));
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](qsizetype n) { return n > 0 && n < 65; }));
}

TEST(SerialPortExchange, NoPassesReturnsAtOnceButStillSends) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  TPosixCommPort port(QStringLiteral("com0"), pty.SlavePath());
  int calls = 0;
  EXPECT_FALSE(port.SendAndWait("x", 0, 1.0, [&](const QByteArray&) { return ++calls > 0; }));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(pty.Read(1), QByteArray("x"));
}

TEST(SerialPortExchange, SilentDeviceTimesOutWithoutResending) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  TPosixCommPort port(QStringLiteral("com0"), pty.SlavePath());
  int calls = 0;
  EXPECT_FALSE(port.SendAndWait("t", 1, 100 * kMs, [&](const QByteArray& text) {
    ++calls;
    return !text.isEmpty();
  }));
  EXPECT_GT(calls, 0);
  // The wait blocks in the event pump between checks: a spinning wait would make
  // tens of thousands of checks in 100 ms.
  EXPECT_LT(calls, 200);
  EXPECT_EQ(pty.Read(10, 200), QByteArray("t"));
}

// With nothing to send or receive the worker sleeps until it is asked for something:
// a worker that still passed at a fixed pace would poll about twenty times here. A
// request still leaves at once.
TEST(SerialPortTransfer, AnIdleWorkerSleepsAndARequestStillLeavesAtOnce) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  TFaultyCalls calls;
  TPosixCommPort port(QStringLiteral("com0"), pty.SlavePath(), calls);
  ASSERT_FALSE(port.IsInvalid());
  ASSERT_TRUE(WaitUntil([&] { return calls.polls > 0; }));
  const int before = calls.polls.load();
  Delay(200);
  EXPECT_LE(calls.polls.load() - before, 1);
  port.Send("x");
  EXPECT_EQ(pty.Read(1), QByteArray("x"));
}

// The paced simulator sends at the wire rate, a byte every 1.15 ms at 9600 baud 8N2.
// A reply is handed over whole, and with its length given the worker sleeps for the
// time it needs instead of waking every few bytes (about ten times for 33 bytes, some
// 250 for 865, with every wake of the worker also waking the waiting thread). Bytes
// whose length was not given go over once the line has been quiet.
TEST(SerialPortTransfer, AReplyAtTheWireRateGoesOverWholeAfterAFewWakes) {
  TSimProcess sim;
  ASSERT_FALSE(sim.Path().isEmpty());
  TFaultyCalls calls;
  TPosixPortSystem ports(TPortOptions{QString(), sim.Path()}, calls);
  auto port = OpenPort(ports, QStringLiteral("com0"), 9600, 8, 2, 0);
  ASSERT_FALSE(port->IsInvalid());
  std::atomic<int> chunks{0};
  auto* posix = static_cast<TPosixCommPort*>(port.get());
  port->OnData = [&](const QByteArray& chunk) {
    ++chunks;
    posix->AppendReceived(chunk);
  };
  struct TCase {
    char request;
    int length;      // of the reply
    bool announced;  // given with the request
    int mostWakes;   // of the worker for the reply, when announced
  } const cases[] = {{'v', 33, true, 6}, {'L', 865, true, 8}, {'v', 33, false, 0}};
  for (const TCase& c : cases) {
    const std::string label = std::string(1, c.request) + (c.announced ? " announced" : " not announced");
    // Nothing but the reply is on its way: the line has been quiet since the last one.
    port->TakeReceived();
    chunks = 0;
    const int polls = calls.polls.load();
    port->Send(QByteArray(1, c.request), c.announced ? c.length : 0);
    const QByteArray reply = TakeAtLeast(*port, c.length, 10000);
    EXPECT_EQ(reply.size(), c.length) << label;
    EXPECT_LE(chunks.load(), 2) << label;
    if (c.announced) {
      EXPECT_LE(calls.polls.load() - polls, c.mostWakes) << label;
    }
  }
}

// A reply shorter than its announced length still goes over once the line is quiet;
// one that goes on after it goes over whole as well.
TEST(SerialPortTransfer, RepliesOfAnotherLengthThanAnnouncedStillGoOver) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  TPosixCommPort port(QStringLiteral("com0"), pty.SlavePath());
  ASSERT_TRUE(port.SetBaudRate(9600));
  const QByteArray reply = AllByteValues(1).left(10);
  TResponder device(pty, [&](const QByteArray&, TPty& p) { p.Write(reply); });
  for (const int announced : {65, 4}) {
    port.Send("t", announced);
    EXPECT_EQ(TakeAtLeast(port, reply.size()), reply) << announced;
  }
}

// The wait counts the clock's forward steps only: the local clock going back an hour
// (the end of daylight saving time) must not hold a reply wait for an hour.
TEST(SerialPortExchange, ClockSetBackDoesNotStretchTheWait) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  TPosixCommPort port(QStringLiteral("com0"), pty.SlavePath());
  TTestClock clock(45000.5);
  TTestPump pump(clock, 10);
  pump.onPass = [&](int pass) {
    if (pass == 3) clock.Set(clock.Now() - 1.0 / 24);
  };
  ScopedServices scope(&clock, &pump, nullptr);
  EXPECT_FALSE(port.SendAndWait("t", 1, 100 * kMs, [](const QByteArray&) { return false; }));
  // 100 ms in steps of 10 ms, the step back counting as none.
  EXPECT_LE(pump.bounds.size(), 12u);
  EXPECT_GE(pump.bounds.size(), 10u);
}

TEST(SerialPortExchange, FurtherPassesConfirmTheSameReply) {
  struct TCase {
    QList<QByteArray> answers;  // given in turn, the last one again and again
    int passes;
    bool expected;
    int requests;
  };
  const TCase cases[] = {
      {{"ok"}, 3, true, 3},
      {{"ok", "no"}, 2, false, 2},
      {{"ok", "ok", "no"}, 3, false, 3},
  };
  for (const TCase& c : cases) {
    TPty pty;
    ASSERT_TRUE(pty.Ok());
    TPosixCommPort port(QStringLiteral("com0"), pty.SlavePath());
    std::atomic<int> turn{0};
    TResponder device(pty, [&](const QByteArray&, TPty& p) {
      const int t = turn++;
      p.Write(c.answers[std::min<int>(t, c.answers.size() - 1)]);
    });
    EXPECT_EQ(port.SendAndWait("t", c.passes, 3000 * kMs,
                               [](const QByteArray& text) { return text.size() >= 2; }),
              c.expected)
        << c.passes;
    EXPECT_TRUE(WaitUntil([&] { return device.Requests() >= c.requests; }));
    EXPECT_EQ(device.Heard(), QByteArray(c.requests, 't'));
  }
}

// --- Line settings -------------------------------------------------------------------

TEST(SerialPortSettings, ControllerSettingsReachTheDeviceAndTheRestIsKept) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  termios before{};
  ASSERT_EQ(tcgetattr(pty.Slave(), &before), 0);
  before.c_cc[VKILL] = 0x07;  // a mark of the port's own settings
  before.c_cc[VSTART] = 0x05;
  ASSERT_EQ(tcsetattr(pty.Slave(), TCSANOW, &before), 0);

  TInstalledMessages messages;
  TPosixPortSystem ports(TPortOptions{QString(), QFile::decodeName(pty.SlavePath())});
  auto port = OpenPort(ports, QStringLiteral("com0"), 9600, 8, 2, 0);
  ASSERT_FALSE(port->IsInvalid());
  EXPECT_TRUE(messages.TimedTexts().isEmpty()) << messages.TimedTexts().join(QLatin1String(" | ")).toStdString();

  termios now{};
  ASSERT_EQ(tcgetattr(pty.Slave(), &now), 0);
  EXPECT_EQ(cfgetospeed(&now), speed_t(B9600));
  EXPECT_EQ(cfgetispeed(&now), speed_t(B9600));
  EXPECT_EQ(now.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_NE(now.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(now.c_cflag & PARENB, 0u);
  EXPECT_EQ(now.c_cc[VKILL], 0x07);
  EXPECT_EQ(now.c_cc[VSTART], 0x05);
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(now.c_iflag & (IXON | ICRNL | ISTRIP), 0u);
}

// A pseudo-terminal keeps 8 data bits without parity whatever is asked, so the other
// values are refused by the device itself, as a real adapter refuses what it cannot do.
TEST(SerialPortSettings, EveryRefusedValueShowsItsMessageAndLeavesThePortInvalid) {
  struct TCase {
    int baud, bits, stop, parity;
    QStringList labels;
  };
  const TCase cases[] = {
      {9600, 7, 2, 2, {"ByteSize", "Parity"}},
      {12345, 8, 1, 0, {"BaudRate", "StopBits"}},
      {9600, 9, 2, 5, {"ByteSize", "Parity"}},
  };
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  TPortsFolder folder;
  ASSERT_TRUE(folder.Link(QStringLiteral("com4"), pty.SlavePath()));
  TPosixPortSystem ports(folder.Options());
  for (const TCase& c : cases) {
    TInstalledMessages messages;
    auto port = OpenPort(ports, QStringLiteral("com4"), c.baud, c.bits, c.stop, c.parity);
    EXPECT_TRUE(port->IsInvalid());
    QStringList expected;
    for (const QString& label : c.labels)
      expected << QLatin1String("SetCommState ") + label + QLatin1String(" \r\n") + Strerror(EINVAL);
    EXPECT_EQ(messages.TimedTexts(), expected);
    EXPECT_EQ(messages.LastSeconds(), 5);
    port.reset();
    EXPECT_TRUE(ports.PortAvailable(QStringLiteral("com4")));  // closed again
  }
}

TEST(SerialPortSettings, SettersWriteTheWholeRecordAndAFailedOneIsNotKept) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  TFaultyCalls calls;
  TInstalledMessages messages;
  TPosixCommPort port(QStringLiteral("com0"), pty.SlavePath(), calls);
  ASSERT_FALSE(port.IsInvalid());
  const speed_t opened = cfgetospeed(&calls.written.front());

  ASSERT_TRUE(port.SetStopBits(2));
  EXPECT_TRUE(SameRecord(calls.LastWritten(), port.LineSettings()));
  termios device{};
  ASSERT_EQ(tcgetattr(pty.Slave(), &device), 0);
  EXPECT_TRUE(SameRecord(device, port.LineSettings()));

  calls.failSetAttr = EIO;
  EXPECT_FALSE(port.SetBaudRate(9600));
  EXPECT_EQ(messages.TimedTexts(),
            QStringList{QLatin1String("SetCommState BaudRate \r\n") + Strerror(EIO)});
  calls.failSetAttr = 0;

  ASSERT_TRUE(port.SetParity(0));
  const termios last = calls.LastWritten();
  EXPECT_TRUE(SameRecord(last, port.LineSettings()));
  EXPECT_EQ(cfgetospeed(&last), opened);  // the refused speed was not kept
  EXPECT_NE(last.c_cflag & CSTOPB, 0u);   // the earlier setter's value was
  EXPECT_EQ(messages.TimedTexts().size(), 1);

  // Values the device itself refuses in part: a pseudo-terminal drops the parity bit
  // and keeps 8 data bits but would keep "odd" or "mark". The device must not be left
  // with such a remainder while the port says it runs without parity.
  struct TRefusal {
    const char* label;
    std::function<bool()> set;
  };
  const TRefusal refusals[] = {
      {"Parity", [&] { return port.SetParity(1); }},
      {"Parity", [&] { return port.SetParity(3); }},
      {"ByteSize", [&] { return port.SetByteSize(7); }},
  };
  for (const TRefusal& r : refusals) {
    messages.Clear();
    EXPECT_FALSE(r.set()) << r.label;
    EXPECT_EQ(messages.TimedTexts(), QStringList{QLatin1String("SetCommState ") + QLatin1String(r.label) +
                                          QLatin1String(" \r\n") + Strerror(EINVAL)});
    ASSERT_EQ(tcgetattr(pty.Slave(), &device), 0);
    EXPECT_TRUE(SameRecord(device, port.LineSettings())) << r.label;
    EXPECT_EQ(device.c_cflag & (PARENB | PARODD | CMSPAR), 0u) << r.label;
  }
}

TEST(SerialPortSettings, FailuresWhileOpeningShowTheirTextAndLeaveNoPortOpen) {
  struct TCase {
    bool getFails;
    QString text;
  };
  const TCase cases[] = {
      {true, QLatin1String("GetCommState\r\n") + Strerror(EIO)},
      {false, QLatin1String("SetCommState reWrite DCB \r\n") + Strerror(EIO)},
  };
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  for (const TCase& c : cases) {
    TFaultyCalls calls;
    (c.getFails ? calls.failGetAttr : calls.failSetAttr) = EIO;
    TInstalledMessages messages;
    const int fds = CountEntries("/proc/self/fd");
    {
      TPosixCommPort port(QStringLiteral("com0"), pty.SlavePath(), calls);
      EXPECT_TRUE(port.IsInvalid());
    }
    EXPECT_EQ(messages.TimedTexts(), QStringList{c.text});
    EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
  }
}

// --- Opening, names, listing ---------------------------------------------------------

TEST(SerialPortOpen, MissingDeviceIsReportedWithTheNameAsGiven) {
  TPortsFolder folder;
  ASSERT_TRUE(folder.Link(QStringLiteral("com6"), "/nonexistent/ttyGone"));
  TPosixPortSystem ports(folder.Options());
  for (const QString& name : {QStringLiteral("com3"), QStringLiteral("COM6"),
                              QStringLiteral("ttyS0"), QStringLiteral("com100")}) {
    TInstalledMessages messages;
    {
      auto port = ports.Open(name);
      EXPECT_TRUE(port->IsInvalid());
      EXPECT_FALSE(ports.PortAvailable(name));
    }
    // Destroying the invalid port shows nothing more.
    // The device on the line below, where the name has one (a name that is no port
    // of this machine has none).
    const QString device = QFile::decodeName(ports.DevicePath(name));
    EXPECT_EQ(device.isEmpty(), name == QLatin1String("ttyS0") || name == QLatin1String("com100"));
    EXPECT_EQ(messages.TimedTexts(), QStringList{QLatin1String("Comm-port ") + name + QLatin1String(" isnt available\r\n") +
                                                 (device.isEmpty() ? QString() : device + QLatin1String(": ")) +
                                                 Strerror(ENOENT)});
    EXPECT_EQ(messages.LastSeconds(), 5);
  }
}

TEST(SerialPortOpen, AnOpenPortIsHeldExclusively) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  TPortsFolder folder;
  ASSERT_TRUE(folder.Link(QStringLiteral("com1"), pty.SlavePath()));
  TPosixPortSystem ports(folder.Options());
  TInstalledMessages messages;
  auto first = ports.Open(QStringLiteral("com1"));
  ASSERT_FALSE(first->IsInvalid());
  EXPECT_FALSE(ports.PortAvailable(QStringLiteral("com1")));
  auto second = ports.Open(QStringLiteral("com1"));
  EXPECT_TRUE(second->IsInvalid());
  // The search says once why the port is not available; opening it says it again.
  const QString device = QFile::decodeName(ports.DevicePath(QStringLiteral("com1")));
  EXPECT_EQ(messages.TimedTexts(),
            (QStringList{"port " + device + ": " + Strerror(EBUSY) + ": the port is in use",
                         QLatin1String("Comm-port com1 isnt available\r\n") + device + ": " + Strerror(EBUSY) + ": the port is in use"}));
  EXPECT_FALSE(ports.PortAvailable(QStringLiteral("com1")));
  EXPECT_EQ(messages.TimedTexts().size(), 2);
  // The holder still works.
  first->Send("a");
  EXPECT_EQ(pty.Read(1), QByteArray("a"));
  first.reset();
  EXPECT_TRUE(ports.PortAvailable(QStringLiteral("com1")));
  EXPECT_EQ(messages.TimedTexts().last(), "port " + device + " available again");
  EXPECT_FALSE(ports.Open(QStringLiteral("com1"))->IsInvalid());
}

// A configured device that cannot be opened says so once, with its path and the
// system's reason, instead of a silent "controller: none" at every cycle; and once
// more when it is back.
TEST(SerialPortOpen, AConfiguredDeviceThatCannotBeOpenedSaysWhyOnce) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  QTemporaryDir dir;
  const QString link = QDir(dir.path()).filePath(QStringLiteral("usb-missing-port0"));
  TPosixPortSystem ports(TPortOptions{QString(), link});
  TInstalledMessages messages;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(ports.PortAvailable(QStringLiteral("com0")));
  QFile plain(link);
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(ports.PortAvailable(QStringLiteral("com0")));
  ASSERT_TRUE(QFile::remove(link));
  ASSERT_TRUE(QFile::link(QFile::decodeName(pty.SlavePath()), link));
  EXPECT_TRUE(ports.PortAvailable(QStringLiteral("com0")));
  EXPECT_TRUE(ports.PortAvailable(QStringLiteral("com0")));
  EXPECT_EQ(messages.TimedTexts(), (QStringList{"port " + link + ": " + Strerror(ENOENT),
                                                "port " + link + ": " + Strerror(ENOTTY),
                                                "port " + link + " available again"}));
}

// A configured device lost while the program uses it: opening it again says the
// port's name and, below it, the device and the reason; the search that follows does
// not say it again, and says when it is back.
TEST(SerialPortOpen, AConfiguredDeviceLostDuringARunSaysItsPathAndWhyOnce) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  QTemporaryDir dir;
  const QString link = QDir(dir.path()).filePath(QStringLiteral("usb-controller-port0"));
  ASSERT_TRUE(QFile::link(QFile::decodeName(pty.SlavePath()), link));
  TPosixPortSystem ports(TPortOptions{QString(), link});
  TInstalledMessages messages;
  ASSERT_FALSE(ports.Open(QStringLiteral("com0"))->IsInvalid());
  ASSERT_TRUE(QFile::remove(link));  // unplugged
  EXPECT_TRUE(ports.Open(QStringLiteral("com0"))->IsInvalid());
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(ports.PortAvailable(QStringLiteral("com0")));
  ASSERT_TRUE(QFile::link(QFile::decodeName(pty.SlavePath()), link));
  EXPECT_TRUE(ports.PortAvailable(QStringLiteral("com0")));
  EXPECT_EQ(messages.TimedTexts(), (QStringList{"Comm-port com0 isnt available\r\n" + link + ": " + Strerror(ENOENT),
                                                "port " + link + " available again"}));
}

// TIOCEXCL and flock keep out only those who ask for them: a plain reader such as cat
// would share the line and take the replies. It is found, named, and the port refused.
TEST(SerialPortOpen, AProgramReadingThePortPlainlyIsNamedAndThePortRefused) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  TPortsFolder folder;
  ASSERT_TRUE(folder.Link(QStringLiteral("com3"), pty.SlavePath()));
  TPosixPortSystem ports(folder.Options());
  TInstalledMessages messages;
  // The reader must not inherit this side's descriptors: holding the master, it would
  // count as the terminal's far end.
  fcntl(pty.Master(), F_SETFD, FD_CLOEXEC);
  fcntl(pty.Slave(), F_SETFD, FD_CLOEXEC);
  QProcess reader;
  reader.start(QStringLiteral("cat"), {QFile::decodeName(pty.SlavePath())});
  ASSERT_TRUE(reader.waitForStarted(5000));
  const QString expected = QStringLiteral("in use by cat (pid %1)").arg(reader.processId());
  ASSERT_TRUE(WaitUntil([&] { return !ports.PortAvailable(QStringLiteral("com3")); }, 5000));
  EXPECT_TRUE(messages.TimedTexts().last().endsWith(expected)) << messages.TimedTexts().join('|').toStdString();
  auto port = ports.Open(QStringLiteral("com3"));
  EXPECT_TRUE(port->IsInvalid());
  // Opening it names the reader too, on the line below the port's name.
  EXPECT_EQ(messages.TimedTexts().last(), QStringLiteral("Comm-port com3 isnt available\r\n") +
                                              QFile::decodeName(ports.DevicePath(QStringLiteral("com3"))) + ": " +
                                              expected);
  // The search that follows does not say it a third time, and says its end.
  const qsizetype said = messages.TimedTexts().size();
  EXPECT_FALSE(ports.PortAvailable(QStringLiteral("com3")));
  EXPECT_EQ(messages.TimedTexts().size(), said);
  reader.kill();
  reader.waitForFinished(5000);
  EXPECT_TRUE(ports.PortAvailable(QStringLiteral("com3")));
  EXPECT_EQ(messages.TimedTexts().last(),
            "port " + QFile::decodeName(ports.DevicePath(QStringLiteral("com3"))) + " available again");
}

// The search of /proc walks every descriptor of every process; the control cycle opens
// its port every few seconds. The search runs when a device is first taken, and again
// only after somebody else opened it (between two cycles here, as any user can) or it
// was found held, or another device stands behind the name: the guarantee above holds
// without the search at every open.
TEST(SerialPortOpen, OtherHoldersAreSearchedForOnlyWhenSomebodyMayHaveOpenedTheDevice) {
  TPty pty, other;
  ASSERT_TRUE(pty.Ok() && other.Ok());
  TPortsFolder folder;
  ASSERT_TRUE(folder.Link(QStringLiteral("com3"), pty.SlavePath()));
  TFaultyCalls calls;
  TPosixPortSystem ports(folder.Options(), calls);
  TInstalledMessages messages;
  const auto cycles = [&](int count) {
    for (int i = 0; i < count; ++i) {
      auto port = OpenPort(ports, QStringLiteral("com3"), 9600, 8, 2, 0);
      EXPECT_FALSE(port->IsInvalid()) << i;
    }
    EXPECT_TRUE(ports.PortAvailable(QStringLiteral("com3")));
  };
  cycles(5);
  EXPECT_EQ(calls.scans.load(), 1);

  // A program that keeps the line open without reading it (cat would end at once on
  // the raw line's first empty read).
  fcntl(pty.Master(), F_SETFD, FD_CLOEXEC);
  fcntl(pty.Slave(), F_SETFD, FD_CLOEXEC);
  QProcess holder;
  holder.setStandardInputFile(QFile::decodeName(pty.SlavePath()));
  holder.start(QStringLiteral("sleep"), {QStringLiteral("600")});
  ASSERT_TRUE(holder.waitForStarted(5000));
  EXPECT_FALSE(ports.PortAvailable(QStringLiteral("com3")));
  const QString expected = QStringLiteral("in use by sleep (pid %1)").arg(holder.processId());
  EXPECT_TRUE(messages.TimedTexts().last().endsWith(expected)) << messages.TimedTexts().join('|').toStdString();
  EXPECT_TRUE(ports.Open(QStringLiteral("com3"))->IsInvalid());
  holder.kill();
  holder.waitForFinished(5000);
  int scans = calls.scans.load();
  cycles(3);
  EXPECT_EQ(calls.scans.load(), scans + 1);  // found free once more, then known free

  QFile::remove(QDir(folder.Path()).filePath(QStringLiteral("com3")));
  ASSERT_TRUE(folder.Link(QStringLiteral("com3"), other.SlavePath()));
  scans = calls.scans.load();
  cycles(3);
  EXPECT_EQ(calls.scans.load(), scans + 1);
}

TEST(SerialPortOpen, PortAvailableWantsAComNameAndATerminal) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  TPortsFolder folder;
  ASSERT_TRUE(folder.Link(QStringLiteral("com2"), pty.SlavePath()));
  ASSERT_TRUE(folder.Link(QStringLiteral("dev2"), pty.SlavePath()));
  QFile plain(QDir(folder.Path()).filePath(QStringLiteral("com4")));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  TPosixPortSystem ports(folder.Options());
  const struct {
    const char* name;
    bool available;
  } cases[] = {{"com2", true}, {"COM2", true}, {"cOm2", true}, {" com2", false},
               {"dev2", false}, {"com02", false}, {"com4", false}, {"com3", false}};
  for (const auto& c : cases)
    EXPECT_EQ(ports.PortAvailable(QString::fromLatin1(c.name)), c.available) << c.name;
}

TEST(SerialPortOpen, ProbeWhoseCloseFailsIsAvailableAndShowsCloseHandle) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  TPortsFolder folder;
  ASSERT_TRUE(folder.Link(QStringLiteral("com2"), pty.SlavePath()));
  TFaultyCalls calls;
  TPosixPortSystem ports(folder.Options(), calls);
  TInstalledMessages messages;
  const int fds = CountEntries("/proc/self/fd");
  calls.failClose = EIO;
  EXPECT_TRUE(ports.PortAvailable(QStringLiteral("com2")));
  calls.failClose = 0;
  EXPECT_EQ(messages.TimedTexts(), QStringList{QLatin1String("CloseHandle ...\r\n") + Strerror(EIO)});
  EXPECT_EQ(messages.LastSeconds(), 5);
  EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
  EXPECT_TRUE(ports.PortAvailable(QStringLiteral("com2")));  // the probe let go of it
}

TEST(SerialPortOpen, ListingStopsAtTwoHundredFiftyFiveCharacters) {
  std::vector<std::unique_ptr<TPty>> ptys;
  TPortsFolder folder;
  for (int n = 0; n < 100; ++n) {
    ptys.push_back(std::make_unique<TPty>());
    ASSERT_TRUE(ptys.back()->Ok());
    ASSERT_TRUE(folder.Link(QStringLiteral("com%1").arg(n), ptys.back()->SlavePath()));
  }
  TPosixPortSystem ports(folder.Options());
  QString expected;
  for (int n = 0; n <= 36; ++n) expected += QStringLiteral("com%1\r\n").arg(n);
  ASSERT_EQ(expected.size(), 249);  // com37 with its line break would make 256
  EXPECT_EQ(ListPorts(ports, 99), expected);

  auto held = ports.Open(QStringLiteral("com3"));
  ASSERT_FALSE(held->IsInvalid());
  EXPECT_EQ(ListPorts(ports, 5), QStringLiteral("com0\r\ncom1\r\ncom2\r\ncom4\r\ncom5\r\n"));
}

// --- Port search -----------------------------------------------------------------------

const QByteArray kVersionReply("V\xC2\xE5\xF0\xF1\xE8\xFF 1.95");
bool IsVersion(const QByteArray& text) { return text.contains("\xC2\xE5\xF0\xF1\xE8\xFF"); }

TEST(SerialPortScan, FindsTheAnsweringPortAndClosesEveryOther) {
  TPty silent1, answering, silent3;
  ASSERT_TRUE(silent1.Ok() && answering.Ok() && silent3.Ok());
  TPortsFolder folder;
  ASSERT_TRUE(folder.Link(QStringLiteral("com1"), silent1.SlavePath()));
  ASSERT_TRUE(folder.Link(QStringLiteral("com2"), answering.SlavePath()));
  ASSERT_TRUE(folder.Link(QStringLiteral("com3"), silent3.SlavePath()));
  TResponder quiet1(silent1, [](const QByteArray&, TPty&) {});
  TResponder device(answering, [](const QByteArray&, TPty& p) { p.Write(kVersionReply); });
  TResponder quiet3(silent3, [](const QByteArray&, TPty&) {});
  TPosixPortSystem ports(folder.Options());

  QString name;
  QByteArray reply("left over");
  std::vector<QByteArray> offered;
  const auto check = [&](const QByteArray& text) {
    offered.push_back(text);
    return IsVersion(text);
  };
  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_TRUE(ScanPorts(ports, name, "V", 9600, 8, 2, 0, check, 200 * kMs, reply));
  // Each port that opened was looked at once, after the whole wait, although com2
  // answered within milliseconds.
  EXPECT_GE(elapsed.elapsed(), 2 * 200 - 2);
  EXPECT_EQ(offered, (std::vector<QByteArray>{QByteArray(), kVersionReply}));
  EXPECT_EQ(name, QStringLiteral("com2"));
  EXPECT_EQ(reply, kVersionReply);
  EXPECT_EQ(quiet1.Heard(), QByteArray("V"));
  EXPECT_EQ(quiet3.Heard(), QByteArray());  // the search stopped at the answer
  for (const char* n : {"com1", "com2", "com3"})
    EXPECT_TRUE(ports.PortAvailable(QString::fromLatin1(n))) << n;

  // With a name given only that port is tried; a miss keeps the name, empties the reply.
  name = QStringLiteral("com3");
  EXPECT_FALSE(ScanPorts(ports, name, "V", 9600, 8, 2, 0, IsVersion, 100 * kMs, reply));
  EXPECT_EQ(name, QStringLiteral("com3"));
  EXPECT_TRUE(reply.isEmpty());
  EXPECT_EQ(quiet3.Heard(), QByteArray("V"));
  EXPECT_EQ(device.Requests(), 1);
  EXPECT_EQ(quiet1.Heard(), QByteArray("V"));
}

// The listing holds only com0..com36 when every port opens; the search still tries all.
TEST(SerialPortScan, TriesPortsBeyondTheListingLimit) {
  std::vector<std::unique_ptr<TPty>> ptys;
  TPortsFolder folder;
  for (int n = 0; n <= 40; ++n) {
    ptys.push_back(std::make_unique<TPty>());
    ASSERT_TRUE(ptys.back()->Ok());
    ASSERT_TRUE(folder.Link(QStringLiteral("com%1").arg(n), ptys.back()->SlavePath()));
  }
  TResponder device(*ptys.back(), [](const QByteArray&, TPty& p) { p.Write(kVersionReply); });
  TPosixPortSystem ports(folder.Options());
  ASSERT_FALSE(ListPorts(ports, 99).contains(QLatin1String("com40")));
  QString name;
  QByteArray reply;
  EXPECT_TRUE(ScanPorts(ports, name, "V", 9600, 8, 2, 0, IsVersion, 40 * kMs, reply));
  EXPECT_EQ(name, QStringLiteral("com40"));
  EXPECT_EQ(reply, kVersionReply);
}

TEST(SerialPortScan, ConfiguredDeviceIsTheOnlyCandidate) {
  TPty other, configured;
  ASSERT_TRUE(other.Ok() && configured.Ok());
  TPortsFolder folder;
  ASSERT_TRUE(folder.Link(QStringLiteral("com0"), other.SlavePath()));
  TResponder otherDevice(other, [](const QByteArray&, TPty& p) { p.Write(kVersionReply); });
  TResponder device(configured, [](const QByteArray&, TPty& p) { p.Write(kVersionReply); });
  auto ports = MakePosixPortSystem(QFile::decodeName(configured.SlavePath()), folder.Path());
  EXPECT_EQ(ListPorts(*ports, 99), QStringLiteral("com0\r\n"));
  QString name;
  QByteArray reply;
  EXPECT_TRUE(ScanPorts(*ports, name, "V", 9600, 8, 2, 0, IsVersion, 200 * kMs, reply));
  EXPECT_EQ(name, QStringLiteral("com0"));
  EXPECT_EQ(device.Requests(), 1);
  EXPECT_EQ(otherDevice.Requests(), 0);
}

TEST(SerialPortScan, WithoutAnyPortItWaitsOnNone) {
  TPortsFolder folder;
  TPosixPortSystem ports(folder.Options());
  TTestClock clock(40000.0);
  TTestPump pump(clock, 0);
  ScopedServices scope(&clock, &pump, nullptr);
  QString name;
  QByteArray reply("x");
  int checks = 0;
  EXPECT_FALSE(ScanPorts(ports, name, "V", 9600, 8, 2, 0,
                         [&](const QByteArray&) { return ++checks > 0; }, 1000 * kMs, reply));
  EXPECT_TRUE(name.isEmpty());
  EXPECT_TRUE(reply.isEmpty());
  EXPECT_EQ(checks, 0);
  // Only the listing's passes over pending events, one per port name, none blocking.
  EXPECT_EQ(pump.bounds.size(), 100u);
  EXPECT_TRUE(std::all_of(pump.bounds.begin(), pump.bounds.end(), [](int b) { return b <= 0; }));
}

// --- Faults --------------------------------------------------------------------------

TEST(SerialPortFaults, DeviceVanishingMidReply) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  TPortsFolder folder;
  ASSERT_TRUE(folder.Link(QStringLiteral("com1"), pty.SlavePath()));
  TPosixPortSystem ports(folder.Options());
  auto port = OpenPort(ports, QStringLiteral("com1"), 9600, 8, 2, 0);
  ASSERT_FALSE(port->IsInvalid());
  TErrorLog errors;
  errors.Attach(*port);
  {
    TResponder device(pty, [](const QByteArray&, TPty& p) {
      p.Write(QByteArray(10, char(0x20)));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      p.CloseMaster();
    });
    QByteArray last;
    EXPECT_FALSE(port->SendAndWait("t", 1, 400 * kMs, [&](const QByteArray& text) {
      last = text;
      return text.size() >= 65;
    }));
    EXPECT_LE(last.size(), 10);
  }
  ASSERT_TRUE(WaitUntil([&] { return errors.Count() > 0; }));
  const auto first = errors.First();
  EXPECT_TRUE(first.first == QLatin1String("Error clearing port") ||
              first.first == QLatin1String("ReadFile"))
      << first.first.toStdString();
  EXPECT_EQ(first.second, Strerror(EIO));
  // The worker goes on; a request now fails as well, with a write error.
  EXPECT_FALSE(port->IsInvalid());
  EXPECT_FALSE(port->SendAndWait("t", 1, 50 * kMs, [](const QByteArray& t) { return !t.isEmpty(); }));
  port.reset();

  TInstalledMessages messages;
  auto again = ports.Open(QStringLiteral("com1"));
  EXPECT_TRUE(again->IsInvalid());
  ASSERT_EQ(messages.TimedTexts().size(), 1);
  EXPECT_TRUE(messages.TimedTexts()[0].startsWith(QLatin1String("Comm-port com1 isnt available\r\n") +
                                                  QFile::decodeName(ports.DevicePath(QStringLiteral("com1"))) +
                                                  QLatin1String(": ")))
      << messages.TimedTexts()[0].toStdString();
  EXPECT_GT(messages.TimedTexts()[0].size(), QStringLiteral("Comm-port com1 isnt available\r\n").size());
  EXPECT_FALSE(ports.PortAvailable(QStringLiteral("com1")));
}

TEST(SerialPortFaults, InterruptedCallsAndShortTransfersLoseNothing) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  TFaultyCalls calls;
  calls.interrupt = true;
  calls.writeLimit = 7;
  calls.readLimit = 5;
  calls.writeAgain = true;
  TPortsFolder folder;
  ASSERT_TRUE(folder.Link(QStringLiteral("com1"), pty.SlavePath()));
  TPosixPortSystem ports(folder.Options(), calls);
  TInstalledMessages messages;
  EXPECT_TRUE(ports.PortAvailable(QStringLiteral("com1")));
  auto port = OpenPort(ports, QStringLiteral("com1"), 9600, 8, 2, 0);
  ASSERT_FALSE(port->IsInvalid());
  TErrorLog errors;
  errors.Attach(*port);

  const QByteArray out = AllByteValues(1).left(250);
  port->Send(out);
  EXPECT_EQ(pty.Read(out.size(), 5000), out);
  const QByteArray in = AllByteValues(1) + QByteArray(44, '\0');
  pty.Write(in);
  EXPECT_EQ(TakeAtLeast(*port, in.size(), 5000), in);

  EXPECT_GT(calls.interrupted.load(), 10);
  EXPECT_EQ(errors.Count(), 0u);
  EXPECT_TRUE(messages.TimedTexts().isEmpty()) << messages.TimedTexts().join(QLatin1String(" | ")).toStdString();
}

TEST(SerialPortLeaks, ThousandOpenCloseCyclesLeaveNoThreadOrDescriptor) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  TPortsFolder folder;
  ASSERT_TRUE(folder.Link(QStringLiteral("com1"), pty.SlavePath()));
  TPosixPortSystem ports(folder.Options());
  TInstalledMessages messages;  // keeps the failure messages off the log
  const int fds = CountEntries("/proc/self/fd");
  const int threads = CountEntries("/proc/self/task");
  for (int i = 0; i < 1000; ++i) {
    auto port = i % 2 == 0 ? ports.Open(QStringLiteral("com1"))
                           : OpenPort(ports, QStringLiteral("com1"), 9600, 8, 2, 0);
    ASSERT_FALSE(port->IsInvalid()) << i;
    if (i % 100 == 0) {
      port->Send("abc");
      ASSERT_EQ(pty.Read(3), QByteArray("abc"));
      EXPECT_TRUE(ports.Open(QStringLiteral("com1"))->IsInvalid());  // busy
      EXPECT_TRUE(ports.Open(QStringLiteral("com9"))->IsInvalid());  // missing
      EXPECT_TRUE(OpenPort(ports, QStringLiteral("com1"), 9600, 7, 2, 0)->IsInvalid());
    }
  }
  EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
  EXPECT_EQ(CountEntries("/proc/self/task"), threads);
  EXPECT_EQ(messages.TimedTexts().size(), 30);
}

}  // namespace
