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

QString TemporaryName(const QString& fileName) {
  const int slash = fileName.lastIndexOf(QLatin1Char('/'));
  const int point = fileName.lastIndexOf(QLatin1Char('.'));
  if (point > slash) return fileName.left(point) + QStringLiteral("_tmp_") + fileName.mid(point);
  return fileName + QStringLiteral("_tmp_");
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
  if (!commandKnown || HasControl(t.FileName) || HasControl(t.Argument) || HasControl(job.Connection.Dir)) {
    result = FtpResult::WrongCommand;
    return true;
  }
  if (t.Command == QLatin1String("put") && !QFileInfo(t.FileName).isFile()) {
    result = FtpResult::FileNotFound;
    return true;
  }
  return false;
}
