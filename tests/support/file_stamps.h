#pragma once
// Sets a file's modification time, to the millisecond, with utimensat. Qt's own
// QFileDevice::setFileTime goes through the C library's 32-bit timespec on a 32-bit
// system built with a 32-bit time_t (Debian 12's Qt on armhf): there it wraps a time
// after 2038 round to 1901 and still reports success. This takes the build's time_t,
// 64 bits on every build of this tree (cmake/Tarnhof.cmake).
#include <QDateTime>
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <sys/stat.h>

inline bool SetModified(const QString& file, const QDateTime& when) {
  const qint64 ms = when.toMSecsSinceEpoch();
  const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the access time stays
  times[1].tv_sec = time_t(seconds);
  times[1].tv_nsec = long((ms - seconds * 1000) * 1000000);
  if (qint64(times[1].tv_sec) != seconds) return false;  // beyond this build's time_t
  return utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) == 0;
}
