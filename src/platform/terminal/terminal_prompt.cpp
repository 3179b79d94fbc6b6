#include "platform/terminal/terminal_prompt.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

void WriteAll(int fd, const QByteArray& bytes) {
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= n;
  }
}

// Switches echo off for its lifetime and restores the terminal's settings after.
class TEchoOff {
 public:
  TEchoOff(int fd, bool active) : fd_(fd) {
    if (!active || ::tcgetattr(fd, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL;  // the Enter still moves to the next line
    restore_ = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
  }
  ~TEchoOff() {
    if (restore_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  TEchoOff(const TEchoOff&) = delete;
  TEchoOff& operator=(const TEchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool restore_ = false;
};

// Overwrites the buffer before it is freed: a typed password does not linger in
// freed memory.
void Wipe(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

}  // namespace

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

TPromptResult PromptLine(const QString& prompt, bool hidden, QString& answer, int inFd, int outFd,
                         int cancelFd) {
  answer.clear();
  if (!IsTerminal(inFd)) return TPromptResult::NoTerminal;

  std::string line;
  TPromptResult result = TPromptResult::Cancelled;
  {
    // Echo goes off before the prompt shows, so nothing typed in answer to it is
    // echoed or thrown away by the switch.
    TEchoOff echo(inFd, hidden);
    WriteAll(outFd, prompt.toUtf8());
    for (;;) {
      pollfd fds[2] = {{inFd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
      const int n = ::poll(fds, cancelFd >= 0 ? 2 : 1, -1);
      if (n < 0) break;  // EINTR: a signal asks the program to end
      if (cancelFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP)) != 0) break;
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char c = 0;
      const ssize_t got = ::read(inFd, &c, 1);
      if (got < 0 && errno == EINTR) break;
      if (got <= 0) break;  // end of input
      if (c == '\n') {
        result = TPromptResult::Answered;
        break;
      }
      line.push_back(c);
    }
  }
  if (result == TPromptResult::Answered) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    answer = QString::fromUtf8(line.data(), qsizetype(line.size()));
  } else {
    WriteAll(outFd, QByteArrayLiteral("\n"));
  }
  Wipe(line);
  return result;
}
