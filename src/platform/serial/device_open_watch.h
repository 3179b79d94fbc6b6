#pragma once

#include <QHash>

class ISysCalls;

// Whether anybody opened a device since this process last found it free of other
// holders, so that the scan of /proc (DeviceHolders) runs only where it can find one:
// when a device is first taken, and again after anybody else opened it, or after it
// was found held. Each device taken is watched with inotify for opens; the control
// cycle opens and closes its port every few seconds, and without the watch each of
// those opens would walk every descriptor of every process.
//
// Use, around each open of this process (one thread):
//   BeforeOwnOpen(); fd = open(...); AfterOwnOpen(fd); flock and TIOCEXCL;
//   StillFree() ? use it : scan, then Record(scan found nobody).
//
// inotify names no process and folds two equal events in a row into one, so this
// process's own open is the one event seen right after it: a program that opens the
// device within the same open() call cannot be told from it. Every other open is seen.
// A device whose watch cannot be set, a lost event queue (overflow) and a device node
// that went away all count as "not known free", so the scan runs again.
class TDeviceOpenWatch {
 public:
  explicit TDeviceOpenWatch(ISysCalls& sys);
  ~TDeviceOpenWatch();
  TDeviceOpenWatch(const TDeviceOpenWatch&) = delete;
  TDeviceOpenWatch& operator=(const TDeviceOpenWatch&) = delete;

  // Takes in every open seen since the last look: those devices are no longer free.
  void BeforeOwnOpen();
  // Right after this process opened `fd`: watches its device from now on and takes the
  // one open that follows as this process's own.
  void AfterOwnOpen(int fd);
  // After the exclusive mode is set: true when the device just opened was found free
  // before and nobody else opened it since.
  bool StillFree();
  // The scan's verdict on the device just opened: free of other holders or not.
  void Record(bool free);

 private:
  // Reads every queued event; an open of `ownWatch` (if >= 0) is this process's own.
  void Drain(int ownWatch);

  ISysCalls& sys_;
  int fd_ = -1;
  int current_ = -1;      // the watch of the device just opened, -1 when it has none
  QHash<int, bool> free_;  // per watch: found free, and nobody else opened it since
};
