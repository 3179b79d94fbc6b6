#pragma once

#include <QDir>
#include <QString>

// The number of entries of a /proc/self folder: "/proc/self/fd" for the open
// descriptors, "/proc/self/task" for the threads. Descriptor links to sockets and pipes
// lead nowhere in the file system, so system entries count too.
inline int CountEntries(const char* folder) {
  return int(QDir(QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}
