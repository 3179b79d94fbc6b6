#include "platform/serial/device_open_watch.h"

#include <QByteArray>

#include <cerrno>
#include <sys/inotify.h>

#include "platform/serial/sys_calls.h"

TDeviceOpenWatch::TDeviceOpenWatch(ISysCalls& sys) : sys_(sys) { fd_ = sys_.InotifyInit(); }

TDeviceOpenWatch::~TDeviceOpenWatch() {
  if (fd_ >= 0) sys_.Close(fd_);
}

void TDeviceOpenWatch::Drain(int ownWatch) {
  if (fd_ < 0) return;
  bool ownSeen = false;
  for (;;) {
    alignas(inotify_event) char buffer[4096];
    const ssize_t got = sys_.Read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;  // EAGAIN: nothing more queued
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += ssize_t(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        for (bool& free : free_) free = false;
      } else if (event->mask & IN_IGNORED) {
        free_.remove(event->wd);  // the device node went away
      } else if (event->mask & IN_OPEN) {
        if (event->wd == ownWatch && !ownSeen)
          ownSeen = true;
        else
          free_[event->wd] = false;
      }
    }
  }
}

void TDeviceOpenWatch::BeforeOwnOpen() {
  current_ = -1;
  Drain(-1);
}

void TDeviceOpenWatch::AfterOwnOpen(int fd) {
  current_ = -1;
  if (fd_ < 0) return;
  // The descriptor's own link names the very device opened, whatever the path was.
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
  current_ = sys_.InotifyAddWatch(fd_, self.constData(), IN_OPEN);
  if (current_ >= 0) Drain(current_);
}

bool TDeviceOpenWatch::StillFree() {
  if (current_ < 0) return false;
  Drain(-1);
  return free_.value(current_, false);
}

void TDeviceOpenWatch::Record(bool free) {
  if (current_ >= 0) free_[current_] = free;
}
