#include "core/controller/firmware.h"

QString FirmwareNumber(const QString& versionReply) {
  const qsizetype n = versionReply.size();
  qsizetype start = 0;
  while (start < n && !versionReply[start].isDigit()) ++start;
  if (start == n) return QString();
  qsizetype end = start;
  // Digits and single dots between digits: "1.95." keeps "1.95".
  while (end < n) {
    if (versionReply[end].isDigit()) {
      ++end;
    } else if (versionReply[end] == QLatin1Char('.') && end + 1 < n && versionReply[end + 1].isDigit()) {
      ++end;
    } else {
      break;
    }
  }
  return versionReply.mid(start, end - start);
}
