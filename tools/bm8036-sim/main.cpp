// bm8036-sim: the BM8036 controller on a pseudo-terminal. Prints "ready <device>" when
// it answers, paces its replies as a 9600 baud 8N2 line would (11 bits a byte), and
// takes operator commands on stdin, one answer line each. Exit codes: 0 after "quit",
// end of stdin or a termination signal; 2 for a bad command line or no pseudo-
// terminal; 3 when the "vanish" fault has made the device disappear.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <deque>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "sim_device.h"
#include "sim_link.h"

namespace {

constexpr qint64 kNsPerMs = 1000000;
// 1 start bit, 8 data bits, 2 stop bits at 9600 baud.
constexpr qint64 kByteNs = 11LL * 1000000000LL / 9600;
// How long a vanishing device leaves its last bytes to the reader.
constexpr qint64 kVanishDrainNs = 500 * kNsPerMs;

volatile sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

qint64 NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void PrintLine(const QString& line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  fflush(stdout);
}

int Usage(const QString& why) {
  fprintf(stderr, "bm8036-sim: %s\n", why.toLocal8Bit().constData());
  fprintf(stderr,
          "usage: bm8036-sim [--link PATH] [--scenario FILE] [--no-pace] "
          "[--fault MODE[:LETTERS]] [--set NAME=VALUE]...\n");
  return 2;
}

struct TOptions {
  QByteArray link;
  bool pace = true;
};

struct TOutgoing {
  sim::TReplyPlan plan;
  int written = 0;
};

class TSimulator {
 public:
  TSimulator(sim::TDevice& device, sim::TPty& pty, bool pace)
      : device_(device), pty_(pty), pace_(pace) {}

  // Runs until quit, end of stdin or a signal (0) or until the device vanishes (3).
  int Run() {
    QByteArray input;
    bool stdinOpen = true;
    for (;;) {
      if (gStop) return 0;
      pollfd fds[2] = {{pty_.master, POLLIN, 0}, {STDIN_FILENO, short(stdinOpen ? POLLIN : 0), 0}};
      if (blocked_) fds[0].events |= POLLOUT;
      // Idle, it looks four times a second for a line left exclusive by a dead client.
      timespec wait{0, 250 * kNsPerMs};
      const timespec* timeout = &wait;
      if (out_.empty() && NowNs() >= nextLineCheck_) {
        nextLineCheck_ = NowNs() + 250 * kNsPerMs;
        if (sim::ReleaseAbandonedLine(pty_)) {
          fprintf(stderr, "bm8036-sim: the client left the line exclusive and is gone; line released\n");
          device_.ResetLine();
        }
      }
      if (!out_.empty() && !blocked_) {
        const qint64 ns = qMax<qint64>(0, due_ - NowNs());
        wait.tv_sec = time_t(ns / 1000000000LL);
        wait.tv_nsec = long(ns % 1000000000LL);
        timeout = &wait;
      }
      sigset_t none;
      sigemptyset(&none);
      const int ready = ppoll(fds, stdinOpen ? 2 : 1, timeout, &none);
      if (ready < 0 && errno != EINTR) {
        perror("bm8036-sim: poll");
        return 0;
      }
      if (gStop) return 0;
      if (ready > 0 && (fds[0].revents & POLLIN)) ReadDevice();
      if (ready > 0 && (fds[0].revents & POLLOUT)) blocked_ = false;
      if (stdinOpen && ready > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buffer[4096];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
          if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
          stdinOpen = false;
          return 0;
        }
        input.append(buffer, int(n));
        int newline;
        while ((newline = input.indexOf('\n')) >= 0) {
          const QString line = QString::fromUtf8(input.left(newline));
          input.remove(0, newline + 1);
          if (line.trimmed().isEmpty()) continue;
          bool quit = false;
          const sim::TFault before = device_.fault;
          PrintLine(device_.Command(line, quit));
          if (!(device_.fault == before)) DropSlowReplies();
          if (quit) return 0;
        }
      }
      if (!WriteDue()) return 3;
    }
  }

 private:
  void ReadDevice() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(pty_.master, buffer, sizeof buffer);
      if (n <= 0) return;
      const qint64 now = NowNs();
      for (auto& plan : device_.Receive(QByteArray(buffer, int(n)), now / kNsPerMs)) {
        if (out_.empty()) due_ = qMax(due_, now);
        out_.push_back({std::move(plan), 0});
      }
    }
  }

  // A fault that is set anew ends the one before it: the replies still dripping out
  // under it (one for every request a client sent meanwhile, each taking many seconds)
  // are dropped, the one under way too, so that the next request is answered at once
  // and the client's recovery is what gets tested.
  void DropSlowReplies() {
    const auto first = std::remove_if(out_.begin(), out_.end(), [](const TOutgoing& o) { return o.plan.drip; });
    if (first == out_.end()) return;
    out_.erase(first, out_.end());
    due_ = NowNs();
  }

  // Writes what is due now. False when the device has just vanished.
  bool WriteDue() {
    while (!out_.empty() && !blocked_) {
      TOutgoing& item = out_.front();
      const int vanishAt = item.plan.vanishAfter;
      if (vanishAt >= 0 && item.written >= vanishAt) {
        // The device is gone: nothing more comes from it, its line is closed. What it
        // wrote is first left to the reader (a hang-up discards unread input), for a
        // short while.
        // Bytes on their way to the reader's queue do not show in it yet, hence the
        // settling pause before each look.
        const qint64 until = NowNs() + kVanishDrainNs;
        int waiting = 0;
        do {
          usleep(20000);
        } while (ioctl(pty_.slave, FIONREAD, &waiting) == 0 && waiting > 0 && NowNs() < until);
        sim::ClosePty(pty_);
        return false;
      }
      const qint64 now = NowNs();
      if (now < due_) return true;
      const qint64 interval = item.plan.drip ? sim::kDripIntervalMs * kNsPerMs : kByteNs;
      int count = int(item.plan.bytes.size()) - item.written;
      if (pace_ || item.plan.drip) count = int(qMin<qint64>(count, (now - due_) / interval + 1));
      if (vanishAt >= 0) count = qMin(count, vanishAt - item.written);
      if (count > 0) {
        const ssize_t n = write(pty_.master, item.plan.bytes.constData() + item.written, size_t(count));
        if (n < 0) {
          if (errno == EAGAIN || errno == EINTR) {
            blocked_ = errno == EAGAIN;
            return true;
          }
          perror("bm8036-sim: write");
          return true;
        }
        item.written += int(n);
        device_.stats.bytesOut += n;
        if (pace_ || item.plan.drip) due_ += qint64(n) * interval;
      }
      if (item.written >= item.plan.bytes.size() && item.plan.vanishAfter < 0) out_.pop_front();
    }
    return true;
  }

  sim::TDevice& device_;
  qint64 nextLineCheck_ = 0;
  sim::TPty& pty_;
  bool pace_;
  std::deque<TOutgoing> out_;
  qint64 due_ = 0;
  bool blocked_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  sim::TDevice device;
  TOptions options;
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    const bool hasNext = i + 1 < args.size();
    QString error;
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      printf("usage: bm8036-sim [--link PATH] [--scenario FILE] [--no-pace] "
             "[--fault MODE[:LETTERS]] [--set NAME=VALUE]...\n"
             "  values: T1..T32 degrees, O1..O12 0/1, A1 A2 raw, P1..P32 state, VERSION,\n"
             "          S1 S2 idle screen lines, MENU presses to the program menu (0: none)\n"
             "  faults: none silent short long garbage drip vanish, LETTERS from VSzvLstK\n"
             "  stdin:  set NAME=VALUE | fault MODE[:LETTERS] | get NAME|DISPLAY|FAULT |\n"
             "          stats | quit\n");
      return 0;
    }
    if (a == QLatin1String("--no-pace")) {
      options.pace = false;
    } else if (a == QLatin1String("--link") && hasNext) {
      options.link = args[++i].toLocal8Bit();
    } else if (a == QLatin1String("--set") && hasNext) {
      if (!sim::SetAssignment(device.values, args[++i], &error)) return Usage(error);
    } else if (a == QLatin1String("--fault") && hasNext) {
      const auto fault = sim::ParseFault(args[++i], &error);
      if (!fault) return Usage(error);
      device.fault = *fault;
    } else if (a == QLatin1String("--scenario") && hasNext) {
      QFile file(args[++i]);
      if (!file.open(QIODevice::ReadOnly))
        return Usage(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
      if (!sim::LoadScenario(device.values, QString::fromUtf8(file.readAll()), &error))
        return Usage(QStringLiteral("%1: %2").arg(file.fileName(), error));
    } else {
      return Usage(QStringLiteral("unknown or incomplete argument: %1").arg(a));
    }
  }

  // Termination signals only interrupt the wait, so the link is always removed.
  struct sigaction action{};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&blocked, s);
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
  signal(SIGPIPE, SIG_IGN);

  sim::TPty pty;
  QString error;
  if (!sim::OpenPty(pty, error)) {
    fprintf(stderr, "bm8036-sim: %s\n", error.toLocal8Bit().constData());
    return 2;
  }
  sim::TDeviceLink link;
  if (!options.link.isEmpty() && !link.Create(options.link, pty.slavePath, error)) {
    fprintf(stderr, "bm8036-sim: %s\n", error.toLocal8Bit().constData());
    sim::ClosePty(pty);
    return 2;
  }
  PrintLine(QStringLiteral("ready ") +
            QString::fromLocal8Bit(options.link.isEmpty() ? pty.slavePath : options.link));

  TSimulator simulator(device, pty, options.pace);
  const int code = simulator.Run();
  link.Remove();
  sim::ClosePty(pty);
  return code;
}
