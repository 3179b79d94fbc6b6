#pragma once

#include <QStringList>
#include <cstdint>
#include <poll.h>
#include <sys/types.h>
#include <termios.h>

// Every system call the serial port makes goes through this seam, so that tests can
// make any of them fail, be interrupted (EINTR), take part of a write or report
// EAGAIN. Each returns what the call returns and leaves errno as the call left it.
// The default implementation calls the system; a test derives from it and overrides
// the calls it wants to disturb.
class ISysCalls {
 public:
  virtual ~ISysCalls() = default;
  virtual int Open(const char* path, int flags);
  virtual int Close(int fd);
  virtual int Flock(int fd, int operation);
  // ioctl with an int argument (FIONREAD) or none (TIOCEXCL, TIOCNXCL: pass nullptr).
  virtual int Ioctl(int fd, unsigned long request, int* argument);
  virtual int TcGetAttr(int fd, termios* settings);
  virtual int TcSetAttr(int fd, int when, const termios* settings);
  virtual int TcFlush(int fd, int queues);
  virtual ssize_t Read(int fd, void* buffer, size_t count);
  virtual ssize_t Write(int fd, const void* buffer, size_t count);
  virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs);
  // The worker's wake-up channel: eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC), its signal
  // (adds 1) and its drain (reads the counter back to 0).
  virtual int EventFdCreate();
  virtual int EventFdSignal(int fd);
  virtual int EventFdDrain(int fd);
  // The watch on who opens a device: inotify_init1(IN_NONBLOCK | IN_CLOEXEC) and
  // inotify_add_watch; its events are read with Read.
  virtual int InotifyInit();
  virtual int InotifyAddWatch(int fd, const char* path, uint32_t mask);
  // The scan of /proc for the other processes holding the device `fd` is open on
  // (DeviceHolders), the costly step of opening a port.
  virtual QStringList OtherHolders(int fd);
};

// The process-wide instance that calls the system.
ISysCalls& SystemCalls();
