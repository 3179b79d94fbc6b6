#pragma once

// Pseudo-terminals as serial devices for the port tests: the port opens the slave side
// by its path, the test plays the device on the master side.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>


// One pseudo-terminal. The test keeps a descriptor of the slave open, so that the
// terminal (and its number) stays allocated while ports open and close it.
class TPty {
 public:
  TPty() {
    // The terminal's own defaults (echo, line editing, CR/NL translation, XON/XOFF), as
    // a serial port has them before anyone configured it: the port must undo them.
    char name[128] = {};
    int master = -1;
    if (openpty(&master, &slave_, name, nullptr, nullptr) != 0) {
      slave_ = -1;
      return;
    }
    master_ = master;
    path_ = QByteArray(name);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~TPty() {
    CloseMaster();
    if (slave_ >= 0) ::close(slave_);
  }
  TPty(const TPty&) = delete;
  TPty& operator=(const TPty&) = delete;

  bool Ok() const { return master_ >= 0; }
  const QByteArray& SlavePath() const { return path_; }
  int Master() const { return master_; }
  int Slave() const { return slave_; }

  // Writes every byte to the port's side.
  void Write(const QByteArray& bytes) const {
    qsizetype done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
      if (n > 0) {
        done += n;
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        return;
      } else {
        pollfd fd{master_, POLLOUT, 0};
        ::poll(&fd, 1, 10);
      }
    }
  }

  // What the port wrote: reads until `count` bytes came or `ms` passed without them.
  QByteArray Read(qsizetype count, int ms = 2000) const {
    QByteArray got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
      pollfd fd{master_, POLLIN, 0};
      if (::poll(&fd, 1, 10) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, n);
    }
    return got;
  }

  // The device goes away: the port's side is hung up, its path disappears.
  void CloseMaster() {
    const int master = master_.exchange(-1);
    if (master >= 0) ::close(master);
  }

 private:
  std::atomic<int> master_{-1};
  int slave_ = -1;
  QByteArray path_;
};

// A device on a pty that answers on its own thread: `answer` gets each request as it
// arrived and writes to the master what it likes (in pieces, with pauses).
class TResponder {
 public:
  using Answer = std::function<void(const QByteArray& request, TPty& pty)>;
  TResponder(TPty& pty, Answer answer) : pty_(pty), answer_(std::move(answer)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~TResponder() {
    stop_ = true;
    thread_.join();
  }
  int Requests() const { return requests_; }
  QByteArray Heard() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return heard_;
  }

 private:
  void Run() {
    while (!stop_) {
      const int master = pty_.Master();
      if (master < 0) return;
      pollfd fd{master, POLLIN, 0};
      if (::poll(&fd, 1, 5) <= 0 || (fd.revents & POLLIN) == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) continue;
      const QByteArray request(buffer, n);
      {
        std::lock_guard<std::mutex> guard(mutex_);
        heard_ += request;
      }
      ++requests_;
      answer_(request, pty_);
    }
  }

  TPty& pty_;
  Answer answer_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  mutable std::mutex mutex_;
  QByteArray heard_;
  std::thread thread_;
};
