#pragma once

#include <QByteArray>
#include <QStringList>

class ISysCalls;
class TDeviceClaim;
class TDeviceOpenWatch;

// Opens a serial device for reading and writing, exclusively (an flock that every
// other opener of this code takes too, and TIOCEXCL against other programs), without
// making it the controlling terminal and without waiting for a carrier. Returns the
// descriptor, or -1 with errno set; a device already held by another opener gives
// EBUSY, and so does one that other processes have open without asking for exclusive
// use (they are named in `holders`, see DeviceHolders). With a `watch`, the search for
// such processes is left out while the watch knows the device free since it was last
// searched; without one it runs at every open. A device that this process holds for
// the run (`claim`) carries that flock already and opens all the same.
int OpenDevice(ISysCalls& sys, const QByteArray& path, QStringList* holders = nullptr,
               TDeviceOpenWatch* watch = nullptr, const TDeviceClaim* claim = nullptr);

// Why OpenDevice failed with `error`, as the person who can mend it needs it: the
// system's text, with what to do for a device this user may not open or one in use,
// or the processes holding it ("in use by minicom (pid 1234)").
QString DeviceProblem(int error, const QStringList& holders = {});

// Gives up the exclusive mode and closes. Returns 0, or -1 with errno set when the
// close itself failed (the descriptor is gone either way).
int CloseDevice(ISysCalls& sys, int fd);
