#include "platform/signals/signal_watcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

int gPipe[2] = {-1, -1};

extern "C" void OnSignal(int number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
  // The next one of the same signal takes its default action.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(number, &dfl, nullptr);
  errno = saved;
}

}  // namespace

TSignalWatcher::TSignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent), signals_(signalNumbers) {
  if (gPipe[0] < 0) {
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      gPipe[0] = gPipe[1] = -1;
      return;
    }
  }
  notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TSignalWatcher::ReadPipe);
  for (int number : signals_) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
  }
}

TSignalWatcher::~TSignalWatcher() {
  for (int number : signals_) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(number, &dfl, nullptr);
  }
}

int TSignalWatcher::PendingFd() const { return gPipe[0]; }

void TSignalWatcher::ReadPipe() {
  unsigned char byte = 0;
  while (::read(gPipe[0], &byte, 1) == 1) emit Received(int(byte));
}
