#include "platform/serial/posix_comm_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/ioctl.h>
#include <system_error>
#include <utility>

#include <QFile>

#include "core/support/runtime.h"
#include "platform/serial/device.h"

namespace {

// The pace of the passes where nothing can be waited for: without a wake-up channel,
// on a device that reports itself ready but gives nothing, after a failed poll.
constexpr int kPassMs = 10;
constexpr int kMostBytesPerWrite = 100;
// Bytes without an announced length go over once nothing came for this many character
// times (3.4 ms at 9600 baud 8N2): a reply is not split at the gap of a slow sender.
constexpr int kQuietChars = 3;
// At most this much is held back, whatever comes and however long.
constexpr int kMostBytesHeld = 4096;

struct TBaud {
  int rate;
  speed_t code;
};

constexpr TBaud kBaudRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool BaudCode(int rate, speed_t& code) {
  for (const TBaud& baud : kBaudRates) {
    if (baud.rate == rate) {
      code = baud.code;
      return true;
    }
  }
  return false;
}

// The rate of a speed code; 0 for one the table does not hold.
int BaudRate(speed_t code) {
  for (const TBaud& baud : kBaudRates)
    if (baud.code == code) return baud.rate;
  return 0;
}

// Start bit, data bits, parity bit and stop bits of one character, in nanoseconds at
// the output speed (9600 baud when the speed is none of the table's).
qint64 CharNs(const termios& s) {
  int bits = 1 + (s.c_cflag & CSTOPB ? 2 : 1) + (s.c_cflag & PARENB ? 1 : 0);
  switch (s.c_cflag & CSIZE) {
    case CS5: bits += 5; break;
    case CS6: bits += 6; break;
    case CS7: bits += 7; break;
    default: bits += 8; break;
  }
  const int rate = BaudRate(cfgetospeed(&s));
  return qint64(bits) * 1000000000LL / (rate > 0 ? rate : 9600);
}

constexpr tcflag_t kFramingBits = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;

// Whether the device kept what was written: a driver may quietly ignore a speed or
// framing it cannot do (a pseudo-terminal always keeps 8 bits without parity).
bool SameLine(const termios& a, const termios& b) {
  return cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b) &&
         (a.c_cflag & kFramingBits) == (b.c_cflag & kFramingBits);
}

// The line discipline of a terminal would echo, edit lines, turn CR into NL and take
// XON/XOFF out of the data; the controller's replies are binary, so all of that goes.
void MakeTransparent(termios& s) {
  s.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                 IXANY | IUCLC | IMAXBEL);
  s.c_oflag &= ~OPOST;
  s.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | XCASE);
  s.c_cflag |= CREAD | CLOCAL;
  s.c_cc[VMIN] = 0;
  s.c_cc[VTIME] = 0;
}

void ShowError(const QString& text, int error) {
  errno = error;
  ShowSystemError(text);
}

}  // namespace

TPosixCommPort::TPosixCommPort(const QString& name, const QByteArray& devicePath,
                               ISysCalls& sys, TDeviceOpenWatch* watch,
                               const TDeviceClaim* claim)
    : sys_(sys) {
  OnData = [this](const QByteArray& chunk) { AppendReceived(chunk); };
  const QString unavailable = QLatin1String("Comm-port ") + name + QLatin1String(" isnt available");
  if (devicePath.isEmpty()) {
    ShowError(unavailable, ENOENT);
    return;
  }
  // The device and the reason on the line below, in the words of the port search
  // ("/dev/ttyUSB0: in use by minicom (pid 1234)").
  const QString unavailableDevice = unavailable + QLatin1String("\r\n") + QFile::decodeName(devicePath) +
                                    QLatin1String(": ");
  QStringList holders;
  handle_ = OpenDevice(sys_, devicePath, &holders, watch, claim);
  if (handle_ < 0) {
    const int error = errno;
    openProblem_ = DeviceProblem(error, holders);
    Messages().ShowTimedMessage(unavailableDevice + openProblem_, 5);
    return;
  }
  // A port that cannot be configured is reported invalid, not left open and idle.
  if (sys_.TcGetAttr(handle_, &lineSettings_) < 0) {
    ShowError(QStringLiteral("GetCommState"), errno);
    CloseHandle();
    return;
  }
  MakeTransparent(lineSettings_);
  if (!WriteLineSettings(QStringLiteral("reWrite DCB"))) {
    CloseHandle();
    return;
  }
  sys_.TcFlush(handle_, TCIOFLUSH);
  wakeFd_ = sys_.EventFdCreate();  // without it the worker just passes every 10 ms
  try {
    worker_ = std::thread(&TPosixCommPort::Execute, this);
  } catch (const std::system_error& failure) {
    Messages().ShowTimedMessage(unavailableDevice + SystemErrorText(failure.code().value()), 5);
    CloseHandle();
  }
}

TPosixCommPort::~TPosixCommPort() { Close(); }

bool TPosixCommPort::IsInvalid() const { return handle_ < 0; }

void TPosixCommPort::CloseHandle() {
  if (wakeFd_ >= 0) {
    sys_.Close(wakeFd_);
    wakeFd_ = -1;
  }
  if (handle_ >= 0) {
    CloseDevice(sys_, handle_);
    handle_ = -1;
  }
}

void TPosixCommPort::Close() {
  stop_ = true;
  if (worker_.joinable()) {
    if (wakeFd_ >= 0) sys_.EventFdSignal(wakeFd_);
    worker_.join();
  }
  CloseHandle();
}

bool TPosixCommPort::WriteLineSettings(const QString& label) {
  const QString text = QLatin1String("SetCommState ") + label + QLatin1Char(' ');
  if (handle_ < 0) {
    ShowError(text, EBADF);
    return false;
  }
  int result;
  do {
    result = sys_.TcSetAttr(handle_, TCSANOW, &lineSettings_);
  } while (result < 0 && errno == EINTR);
  if (result == 0) {
    termios kept{};
    if (sys_.TcGetAttr(handle_, &kept) == 0 && !SameLine(kept, lineSettings_)) {
      errno = EINVAL;
      result = -1;
    }
  }
  if (result < 0) {
    ShowSystemError(text);
    return false;
  }
  charNs_ = CharNs(lineSettings_);
  return true;
}

template <typename Change>
bool TPosixCommPort::ChangeSettings(const char* label, Change change) {
  const termios previous = lineSettings_;
  if (!change(lineSettings_)) {
    ShowError(QLatin1String("SetCommState ") + QLatin1String(label) + QLatin1Char(' '), EINVAL);
    return false;
  }
  if (WriteLineSettings(QLatin1String(label))) return true;
  // A refused value is not kept, or every later setter would write it again and fail.
  lineSettings_ = previous;
  // A driver that refuses part of a record may keep the rest (a pseudo-terminal drops
  // the parity bit but keeps "odd"): the device goes back to the record it had, so that
  // it runs as LineSettings() says. The failure was shown already.
  if (handle_ >= 0) {
    const int error = errno;
    while (sys_.TcSetAttr(handle_, TCSANOW, &lineSettings_) < 0 && errno == EINTR) {
    }
    charNs_ = CharNs(lineSettings_);
    errno = error;
  }
  return false;
}

bool TPosixCommPort::SetBaudRate(int value) {
  return ChangeSettings("BaudRate", [value](termios& s) {
    speed_t code;
    if (!BaudCode(value, code)) return false;
    cfsetispeed(&s, code);
    cfsetospeed(&s, code);
    return true;
  });
}

bool TPosixCommPort::SetByteSize(int value) {
  return ChangeSettings("ByteSize", [value](termios& s) {
    tcflag_t size;
    switch (value) {
      case 5: size = CS5; break;
      case 6: size = CS6; break;
      case 7: size = CS7; break;
      case 8: size = CS8; break;
      default: return false;
    }
    s.c_cflag = (s.c_cflag & ~CSIZE) | size;
    return true;
  });
}

bool TPosixCommPort::SetStopBits(int value) {
  return ChangeSettings("StopBits", [value](termios& s) {
    if (value == 0)
      s.c_cflag &= ~CSTOPB;
    else if (value == 2)
      s.c_cflag |= CSTOPB;
    else
      return false;  // one and a half stop bits: termios has no such setting
    return true;
  });
}

bool TPosixCommPort::SetParity(int value) {
  return ChangeSettings("Parity", [value](termios& s) {
    tcflag_t bits;
    switch (value) {
      case 0: bits = 0; break;                          // none
      case 1: bits = PARENB | PARODD; break;            // odd
      case 2: bits = PARENB; break;                     // even
      case 3: bits = PARENB | PARODD | CMSPAR; break;   // mark
      case 4: bits = PARENB | CMSPAR; break;            // space
      default: return false;
    }
    s.c_cflag = (s.c_cflag & ~(PARENB | PARODD | CMSPAR)) | bits;
    return true;
  });
}

void TPosixCommPort::Send(const QByteArray& bytes, int replyLength) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    outgoing_ += bytes;
    newRequest_ = true;
    replyLength_ = std::max(0, replyLength);
  }
  if (wakeFd_ >= 0) sys_.EventFdSignal(wakeFd_);
}

QByteArray TPosixCommPort::TakeReceived() {
  std::lock_guard<std::mutex> guard(lock_);
  return std::exchange(received_, QByteArray());
}

void TPosixCommPort::AppendReceived(const QByteArray& chunk) {
  std::lock_guard<std::mutex> guard(lock_);
  received_ += chunk;
}

void TPosixCommPort::Report(const char* caption, int error) {
  OnError(QString::fromLatin1(caption), SystemErrorText(error));
}

void TPosixCommPort::HandOver() {
  if (valid_ <= 0) return;
  const QByteArray chunk(readBuffer_.constData(), valid_);
  valid_ = 0;
  OnData(chunk);
  Pump().Wake();
}

void TPosixCommPort::Execute() {
  while (!stop_) {
    const int got = ReadStep();
    const auto now = std::chrono::steady_clock::now();
    deviceWasReady_ = deviceWasReady_ && got == 0;  // ready, yet it gave nothing
    if (got > 0) {
      const bool whole = awaiting_ > 0 && got >= awaiting_;
      awaiting_ = std::max(0, awaiting_ - got);
      gathering_ = !whole;
      // The rest of an announced reply needs its time on the line, counted from this
      // read (which came after the bytes it found); other bytes wait for the line to
      // fall quiet.
      const qint64 chars = awaiting_ > 0 ? awaiting_ : kQuietChars;
      gatherUntil_ = now + std::chrono::nanoseconds(chars * charNs_);
      if (whole || valid_ >= kMostBytesHeld) HandOver();
    } else if (gathering_ && now >= gatherUntil_) {
      // Nothing came in the time the rest needed: the line is quiet.
      gathering_ = false;
      HandOver();
    }
    if (stop_) break;
    TakeRequest();
    WriteStep();
    if (lastWritten_ > 0) {
      OnWritten(lastWritten_);
      lastWritten_ = 0;
    }
    if (stop_) break;
    WaitStep();
  }
}

void TPosixCommPort::TakeRequest() {
  int length;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!newRequest_) return;
    newRequest_ = false;
    length = replyLength_;
  }
  // What came before the request is no part of its reply.
  HandOver();
  awaiting_ = length;
  gathering_ = false;
}

int TPosixCommPort::ReadStep() {
  int total = 0;
  // A short read leaves the rest in the driver: read until it holds nothing.
  for (;;) {
    int waiting = 0;
    int result;
    do {
      result = sys_.Ioctl(handle_, FIONREAD, &waiting);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
      Report("Error clearing port", errno);
      return total;
    }
    if (waiting <= 0) return total;
    if (readBuffer_.size() < valid_ + waiting) readBuffer_.resize(valid_ + waiting);
    ssize_t got;
    do {
      got = sys_.Read(handle_, readBuffer_.data() + valid_, size_t(waiting));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) Report("ReadFile", errno);
      return total;
    }
    if (got == 0) return total;
    valid_ += int(got);
    total += int(got);
    if (valid_ >= kMostBytesHeld) return total;
  }
}

void TPosixCommPort::WriteStep() {
  int error = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    const int count = std::min<int>(outgoing_.size(), kMostBytesPerWrite);
    writePending_ = count > 0;
    if (count <= 0) return;
    ssize_t written;
    do {
      written = sys_.Write(handle_, outgoing_.constData(), size_t(count));
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
      // A full driver queue takes nothing now; the bytes wait until it takes more.
      if (errno != EAGAIN && errno != EWOULDBLOCK) error = errno;
    } else {
      outgoing_.remove(0, int(written));
      lastWritten_ = int(written);
    }
    writePending_ = !outgoing_.isEmpty();
  }
  if (error != 0) Report("Error writing data", error);
}

void TPosixCommPort::WaitStep() {
  int timeoutMs;
  short events = 0;
  if (gathering_) {
    // The rest is on its way: wait for the time it needs on the line, without waking
    // for each of its bytes.
    const auto left = gatherUntil_ - std::chrono::steady_clock::now();
    timeoutMs = int(std::max<qint64>(
        1, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
  } else {
    // A device that was ready but gave nothing (it hung up, or its count fails) would
    // make poll() return at once forever; such a pass waits without it.
    if (!deviceWasReady_) events |= POLLIN;
    const bool wakeable = wakeFd_ >= 0 && watchWake_;
    timeoutMs = wakeable && !deviceWasReady_ && !writePending_ ? -1 : kPassMs;
  }
  if (writePending_) events |= POLLOUT;
  const bool watchDevice = watchDevice_ && events != 0;
  pollfd fds[2] = {{watchWake_ ? wakeFd_ : -1, POLLIN, 0}, {watchDevice ? handle_ : -1, events, 0}};
  const int ready = sys_.Poll(fds, 2, timeoutMs);
  if (ready < 0) {
    deviceWasReady_ = false;
    if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(kPassMs));
    return;
  }
  if (fds[0].revents != 0 && sys_.EventFdDrain(wakeFd_) < 0 && errno != EAGAIN) watchWake_ = false;
  if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) watchDevice_ = false;
  deviceWasReady_ = (fds[1].revents & POLLIN) != 0;
}
