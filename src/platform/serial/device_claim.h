#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

// Who holds a serial device for a whole run: the pid, its program name (/proc/PID/comm)
// and its working folder (/proc/PID/cwd, empty where it cannot be read).
struct TDeviceHolder {
  qint64 pid = 0;
  QString program;
  QString folder;
  // The holder runs the same program file as this process, or one of its name:
  // another Tarnhof.
  bool sameProgram = false;
  // The UUCP lock file that names it; empty when it was found by its flock.
  QByteArray lockFile;
  // "tarnhof (pid 1234) in /home/house" or "pid 1234".
  QString Describe() const;
};

// The device of one port held for as long as this object lives, so that programs
// started in other folders do not poll the controller between this one's polls (the
// control cycle opens and closes the port every cycle). Two marks, as other serial
// programs look for one or the other:
// - an flock on the device node, on a descriptor of its own (no TIOCEXCL, so this
//   process can still open the port each cycle); the kernel lets go of it when the
//   process ends in any way;
// - a UUCP lock file in the lock folder (/run/lock/LCK..ttyUSB0: the device's name
//   from its real path, below /dev with '/' as '_'), holding the pid as ten characters
//   right-aligned and a newline, written whole under another name and linked into
//   place. A file whose pid names no process (ESRCH), or that holds no pid, is stale
//   and taken over; a lock folder that is missing or not writable, or a stale file
//   that cannot be removed, leaves the flock alone (Note() says so).
class TDeviceClaim {
 public:
  TDeviceClaim() = default;
  ~TDeviceClaim();
  TDeviceClaim(const TDeviceClaim&) = delete;
  TDeviceClaim& operator=(const TDeviceClaim&) = delete;

  // Gives up what was held, then takes the device at `path` (any link to it). False
  // when another process holds it (see Holder), or with errno when it cannot be opened.
  bool Take(const QByteArray& path, const QByteArray& lockFolder = "/run/lock");
  void Release();
  bool Held() const { return fd_ >= 0; }
  // Whether the device node `device` (st_rdev) is the one held.
  bool Covers(dev_t device) const { return fd_ >= 0 && device == device_; }
  // After a failed Take: the process that holds the device.
  const TDeviceHolder& Holder() const { return holder_; }
  // After a successful Take: why no lock file was written; empty when one was.
  const QString& Note() const { return note_; }

  // The process that holds the device at `path` by either mark; pid 0 for none.
  static TDeviceHolder FindHolder(const QByteArray& path, const QByteArray& lockFolder = "/run/lock");
  // The live process other than this one that the device's lock file names; pid 0
  // for none (no file, no pid in it, or a pid that names no process).
  static TDeviceHolder LockFileHolder(const QByteArray& path, const QByteArray& lockFolder = "/run/lock");
  // "LCK..ttyUSB0" for the device at `path`, after its links are followed; "LCK..pts_3"
  // for /dev/pts/3 (see the definition for the conventions).
  static QByteArray LockFileName(const QByteArray& path);

 private:
  int fd_ = -1;
  dev_t device_ = 0;
  QByteArray lockFile_;  // the lock file written, empty for none
  TDeviceHolder holder_;
  QString note_;
};
