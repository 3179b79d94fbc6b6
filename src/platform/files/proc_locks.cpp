#include "platform/files/proc_locks.h"

#include <sys/sysmacros.h>

#include <QByteArray>
#include <QFile>
#include <QList>

qint64 FlockHolderOf(const struct stat& st, qint64 except) {
  const QByteArray node = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(quint64(st.st_ino));
  QFile locks(QStringLiteral("/proc/locks"));
  if (!locks.open(QIODevice::ReadOnly)) return 0;
  // A line a lock, read one by one (the file shows no size, so atEnd() cannot tell).
  for (;;) {
    const QByteArray line = locks.readLine(4096);
    if (line.isEmpty()) return 0;
    const QList<QByteArray> fields = line.simplified().split(' ');
    // A lock someone waits for is listed with "->" before its fields.
    if (fields.size() > 1 && fields[1] == "->") continue;
    if (fields.size() < 6 || fields[1] != "FLOCK" || fields[5] != node) continue;
    bool ok = false;
    const qint64 pid = fields[4].toLongLong(&ok);
    if (ok && pid > 0 && pid != except) return pid;
  }
}
