#include "core/export/export_files.h"

#include <QFileInfo>

#include "core/alerts/alerts.h"
#include "core/controller/raw_data.h"
#include "core/export/metrics_text.h"
#include "core/export/status_json.h"
#include "core/support/file_writes.h"

namespace {

const QString kStatusName = QStringLiteral("status.json");

QString SamePlace(const QString& file) { return QFileInfo(file).absoluteFilePath(); }

}  // namespace

QString TExportFiles::StatusFileFor(const QString& pageFile) {
  const QString status = pageFile.left(pageFile.lastIndexOf(QLatin1Char('/')) + 1) + kStatusName;
  return SamePlace(status) == SamePlace(pageFile) ? QString() : status;
}

TExportFiles::TExportFiles(const QString& title, const QString& pageFile, const QString& metricsFile,
                           const QStringList& taken, TReport report)
    : title_(title), statusFile_(StatusFileFor(pageFile)), report_(std::move(report)) {
  if (statusFile_.isEmpty())
    report_(QStringLiteral("the page is named %1: no %1 is written beside it").arg(kStatusName));
  if (!metricsFile.isEmpty()) {
    QStringList refused = taken;
    refused << pageFile << statusFile_;
    const QString place = SamePlace(metricsFile);
    bool clash = false;
    for (const QString& t : refused) clash = clash || (!t.isEmpty() && SamePlace(t) == place);
    if (clash) {
      report_(QStringLiteral("metricsfile %1 is a file the program writes otherwise: no metrics written")
                  .arg(metricsFile));
    } else {
      metricsFile_ = metricsFile;
      if (!metricsFile_.endsWith(QLatin1String(".prom")))
        report_(QStringLiteral("metricsfile %1: node_exporter's textfile collector reads only names ending in .prom")
                    .arg(metricsFile_));
    }
  }
  for (const QString& file : {statusFile_, metricsFile_})
    if (!file.isEmpty()) RemoveStaleReplacements(file);
}

TExportState TExportFiles::State(const TRawData& data, const TAlerts* alerts, TDateTime lastUpload) const {
  TExportState state;
  TakeReadings(data, state);
  state.Title = title_;
  state.ControllerAnswers = answers_;
  state.LastUpload = lastUpload;
  if (alerts) state.Alerts = alerts->Raised();
  return state;
}

void TExportFiles::Polled(const TRawData& data, bool complete, const TAlerts* alerts, TDateTime lastUpload) {
  ReportWrites();
  answers_ = complete;
  if (!metricsFile_.isEmpty()) writer_.Put(metricsFile_, MetricsText(State(data, alerts, lastUpload)));
}

void TExportFiles::PageWritten(const TRawData& data, const TAlerts* alerts, TDateTime lastUpload, TDateTime now) {
  ReportWrites();
  if (!statusFile_.isEmpty()) writer_.Put(statusFile_, StatusJson(State(data, alerts, lastUpload), now));
}

void TExportFiles::Flush() {
  writer_.Flush();
  ReportWrites();
}

void TExportFiles::ReportWrites() {
  for (const TBackgroundWriter::TResult& r : writer_.TakeResults()) {
    const bool metrics = r.Name == metricsFile_;
    bool& failing = metrics ? metricsFailing_ : statusFailing_;
    const QString what = metrics ? QStringLiteral("metrics file") : QStringLiteral("status file");
    if (!r.Ok && !failing)
      report_(QStringLiteral("cannot write the %1 %2%3")
                  .arg(what, r.Name, r.Why.isEmpty() ? QString() : QStringLiteral(": ") + r.Why));
    else if (r.Ok && failing)
      report_(QStringLiteral("%1 %2 written again").arg(what, r.Name));
    failing = !r.Ok;
  }
}
