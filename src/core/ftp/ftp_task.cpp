#include "core/ftp/ftp_task.h"

#include <QFileInfo>
#include <algorithm>
#include <iterator>

namespace {

bool HasControl(const QString& text) {
  for (QChar c : text)
    if (c.unicode() < 32 || c.unicode() == 127) return true;
  return false;
}

}  // namespace

QString TFtpTask::Text() const { return Command + QLatin1Char(' ') + FileName + QLatin1Char(' ') + Argument; }

namespace {

QString Marked(const QString& fileName, const QString& mark) {
  const int slash = fileName.lastIndexOf(QLatin1Char('/'));
  const int point = fileName.lastIndexOf(QLatin1Char('.'));
  if (point > slash) return fileName.left(point) + mark + fileName.mid(point);
  return fileName + mark;
}

}  // namespace

QString TemporaryName(const QString& fileName) { return Marked(fileName, QStringLiteral("_tmp_")); }
QString AsideName(const QString& fileName) { return Marked(fileName, QStringLiteral("_old_")); }

bool IsLoginRefused(const QString& result) {
  return result.startsWith(QLatin1String("530")) &&
         (result.size() == 3 || result[3] == QLatin1Char(' ') || result[3] == QLatin1Char('-'));
}

qint64 DownloadLimit(const QString& argument) {
  if (argument.isEmpty()) return -1;
  for (QChar c : argument)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
  bool ok = false;
  const qint64 limit = argument.toLongLong(&ok);
  return ok && limit > 0 ? limit : 0;
}

bool ResultWithoutConnecting(const TFtpJob& job, QString& result) {
  const TFtpTask& t = job.Task;
  if (job.Connection.Host.isEmpty()) {
    result.clear();
    return true;
  }
  static const QString known[] = {QStringLiteral("put"), QStringLiteral("get"), QStringLiteral("ren"),
                                  QStringLiteral("del"), QStringLiteral("nul")};
  const bool commandKnown = std::find(std::begin(known), std::end(known), t.Command) != std::end(known);
  const bool badLimit = t.Command == QLatin1String("get") && DownloadLimit(t.Argument) == 0;
  if (!commandKnown || badLimit || HasControl(t.FileName) || HasControl(t.Argument) ||
      HasControl(job.Connection.Dir)) {
    result = FtpResult::WrongCommand;
    return true;
  }
  if (t.Command == QLatin1String("put") && !QFileInfo(t.FileName).isFile()) {
    result = FtpResult::FileNotFound;
    return true;
  }
  return false;
}
