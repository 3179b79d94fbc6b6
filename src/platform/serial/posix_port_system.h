#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>

#include "core/serial/comm_port.h"
#include "platform/serial/device_claim.h"
#include "platform/serial/device_open_watch.h"
#include "platform/serial/sys_calls.h"

// Where the port names com0..com99 lead on this machine. By default a built-in map:
//   com0..com31   /dev/ttyS0..31     (serial ports on the board)
//   com32..com63  /dev/ttyUSB0..31   (USB serial adapters)
//   com64..com99  /dev/ttyACM0..35   (USB modem-class devices)
// `portsFolder` replaces the map with a folder whose entries com0..com99 are links to
// the devices (a test's simulator, or stable /dev/serial/by-id/... links). `device`
// names one device, which is then the only port, under the name com0, so the search
// tries it alone; it wins over a folder.
// `lockFolder` is where the UUCP lock files of held devices go.
struct TPortOptions {
  QString portsFolder;
  QString device;
  QByteArray lockFolder = "/run/lock";
};

// 0..99 for "COM" followed by the number in decimal (no leading zero), in any letter
// case, with blanks around it; -1 for anything else ("com05", "com100", "com 5").
int PortNumber(const QString& name);

class TPosixPortSystem final : public IPortSystem {
 public:
  explicit TPosixPortSystem(TPortOptions options = {}, ISysCalls& sys = SystemCalls());

  // A name that is no port here is never opened: the port is invalid and the message
  // says "Comm-port <name> isnt available" with "No such file or directory". Other
  // processes holding the device are searched for when it is first opened, and again
  // only once anybody else opened it or it was found held (see TDeviceOpenWatch); the
  // port must not outlive this port system. Why a device could not be opened counts as
  // shown for PortAvailable: it is not said again, and its end is.
  std::unique_ptr<TCommPort> Open(const QString& name) override;
  // False unless the name itself begins with "COM" in some letter case (no blank
  // before it) and names a port here. Opens the device exclusively and closes it
  // again at once; a close that fails shows "CloseHandle ...". A port in use (here or
  // by another program) is not available. Why a port is not available is shown once,
  // with its path and the system's reason, and once more when it is available again:
  // for the configured device every reason, for the others a port in use (and, in a
  // ports folder, one this user may not open). Ports that are simply absent stay quiet.
  // A device whose UUCP lock file names a live process other than this one is not
  // opened at all (its holder and the file are said); one held by another tarnhof
  // while it is the configured device goes to OnHeldByOther.
  bool PortAvailable(const QString& name) override;

  // Takes the port's device for the rest of the run (see TDeviceClaim), giving up the
  // one held before. A device that another program holds is passed over (false), said
  // once with its holder's pid and folder; a missing or read-only lock folder is said
  // once and holds the device by its flock alone.
  bool Hold(const QString& name) override;

  // The device path behind a port name; empty for a name that is no port here.
  QByteArray DevicePath(const QString& name) const;

  // Called with the text to say when the configured device (`device`) is held by
  // another run of this program, found by PortAvailable or Hold: this run cannot work,
  // and the handler ends it. Without a handler the port is passed over as any other.
  std::function<void(const QString& text)> OnHeldByOther;

 private:
  void Tell(const QByteArray& path, const QString& problem);
  // Another program holds the device at `path` for its run.
  void HeldByOther(const QByteArray& path, const TDeviceHolder& holder);

  TPortOptions options_;
  ISysCalls& sys_;
  // Which devices are known free of other holders; its ports must not outlive it.
  TDeviceOpenWatch watch_;
  // The problem last shown for each device path; a path with none is not here.
  QMap<QByteArray, QString> shown_;
  // The device held for the run; declared after the watch, so it goes first.
  TDeviceClaim claim_;
  bool lockNoteShown_ = false;
};

// The port system of the configuration: `device` (the `port` attribute) names the one
// device, else `portsFolder` (the `ports` attribute) replaces the built-in map; both
// empty gives the built-in map.
std::unique_ptr<IPortSystem> MakePosixPortSystem(const QString& device,
                                                 const QString& portsFolder);
