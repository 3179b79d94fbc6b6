#include "platform/serial/sys_calls.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/serial/device_holders.h"

int ISysCalls::Open(const char* path, int flags) { return ::open(path, flags); }
int ISysCalls::Close(int fd) { return ::close(fd); }
int ISysCalls::Flock(int fd, int operation) { return ::flock(fd, operation); }
int ISysCalls::Ioctl(int fd, unsigned long request, int* argument) {
  return argument != nullptr ? ::ioctl(fd, request, argument) : ::ioctl(fd, request);
}
int ISysCalls::TcGetAttr(int fd, termios* settings) { return ::tcgetattr(fd, settings); }
int ISysCalls::TcSetAttr(int fd, int when, const termios* settings) {
  return ::tcsetattr(fd, when, settings);
}
int ISysCalls::TcFlush(int fd, int queues) { return ::tcflush(fd, queues); }
ssize_t ISysCalls::Read(int fd, void* buffer, size_t count) { return ::read(fd, buffer, count); }
ssize_t ISysCalls::Write(int fd, const void* buffer, size_t count) {
  return ::write(fd, buffer, count);
}
int ISysCalls::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
  return ::poll(fds, count, timeoutMs);
}
int ISysCalls::EventFdCreate() { return ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
int ISysCalls::EventFdSignal(int fd) { return ::eventfd_write(fd, 1); }
int ISysCalls::EventFdDrain(int fd) {
  eventfd_t value = 0;
  return ::eventfd_read(fd, &value);
}

int ISysCalls::InotifyInit() { return ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }
int ISysCalls::InotifyAddWatch(int fd, const char* path, uint32_t mask) {
  return ::inotify_add_watch(fd, path, mask);
}
QStringList ISysCalls::OtherHolders(int fd) { return DeviceHolders(fd); }

ISysCalls& SystemCalls() {
  static ISysCalls calls;
  return calls;
}
