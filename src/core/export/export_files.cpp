#include "core/export/export_files.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "core/alerts/alerts.h"
#include "core/controller/raw_data.h"
#include "core/export/metrics_text.h"
#include "core/export/status_json.h"
#include "core/support/file_writes.h"
#include "core/support/runtime.h"

namespace {

const QString kStatusName = QStringLiteral("status.json");

QString SamePlace(const QString& file) { return QFileInfo(file).absoluteFilePath(); }

}  // namespace

QString TExportFiles::StatusFileFor(const QString& pageFile) {
  const QString status = pageFile.left(pageFile.lastIndexOf(QLatin1Char('/')) + 1) + kStatusName;
  return SamePlace(status) == SamePlace(pageFile) ? QString() : status;
}

bool TExportFiles::MetricsFileRefused(const QString& pageFile, const QString& metricsFile, const QStringList& taken) {
  if (metricsFile.isEmpty()) return false;
  QStringList refused = taken;
  refused << pageFile << StatusFileFor(pageFile);
  const QString place = SamePlace(metricsFile);
  return std::any_of(refused.begin(), refused.end(),
                     [&](const QString& t) { return !t.isEmpty() && SamePlace(t) == place; });
}

QStringList TExportFiles::SetupFindings(const QString& pageFile, const QString& metricsFile,
                                        const QStringList& taken) {
  QStringList said;
  if (StatusFileFor(pageFile).isEmpty())
    said << QStringLiteral("the page is named %1: no %1 is written beside it").arg(kStatusName);
  if (MetricsFileRefused(pageFile, metricsFile, taken))
    said << QStringLiteral("metricsfile %1 is a file the program writes otherwise: no metrics written").arg(metricsFile);
  else if (!metricsFile.isEmpty() && !metricsFile.endsWith(QLatin1String(".prom")))
    said << QStringLiteral("metricsfile %1: node_exporter's textfile collector reads only names ending in .prom")
                .arg(metricsFile);
  return said;
}

TExportFiles::TExportFiles(const QString& title, const QString& pageFile, const QString& metricsFile,
                           const QStringList& taken, TReport report)
    : title_(title), statusFile_(StatusFileFor(pageFile)), report_(std::move(report)) {
  for (const QString& finding : SetupFindings(pageFile, metricsFile, taken)) report_(finding);
  if (!MetricsFileRefused(pageFile, metricsFile, taken)) metricsFile_ = metricsFile;
  for (const QString& file : {statusFile_, metricsFile_})
    if (!file.isEmpty()) RemoveStaleReplacements(file);
  earlierUpload_ = UploadOfEarlierRun();
}

TDateTime TExportFiles::UploadOfEarlierRun() const {
  if (metricsFile_.isEmpty()) return 0;
  QFile file(metricsFile_);
  // Our file is a few KB; anything much larger is not ours to read through.
  if (!file.open(QIODevice::ReadOnly) || file.size() > (qint64(1) << 20)) return 0;
  static const QByteArray kName = "tarnhof_last_upload_timestamp_seconds ";
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (!line.startsWith(kName)) continue;
    bool ok = false;
    const double seconds = line.mid(kName.size()).trimmed().toDouble(&ok);
    // A time after now (give or take a day of clock trouble) is no upload of ours.
    if (!ok || !std::isfinite(seconds) || seconds <= 0) return 0;
    const TDateTime t = FromUnixSeconds(seconds);
    return t > 0 && t < Clock().Now() + 1.0 ? t : 0;
  }
  return 0;
}

TExportState TExportFiles::State(const TRawData& data, TAlerts* alerts, TDateTime lastUpload) const {
  TExportState state;
  TakeReadings(data, state);
  state.Title = title_;
  state.Version = ProgramVersion();
  state.ControllerAnswers = answers_;
  state.LastUpload = std::max(lastUpload, earlierUpload_);
  state.FailedPolls = failedPolls_;
  state.FailedUploads = failedUploads_;
  state.RefusedCommandFiles = refusedCommandFiles_;
  state.MqttConnected = mqttConnected_;
  if (alerts) {
    state.Alerts = alerts->Raised();
    state.FailedDeliveries = alerts->Outbox().FailedAttempts();
    for (const TAlertRule& rule : alerts->Engine().Rules()) {
      bool raised = false;
      for (const TAlertEngine::TRaised& r : state.Alerts) raised = raised || r.Key == rule.Key;
      state.Rules.append({rule.Key, raised});
    }
  }
  return state;
}

void TExportFiles::Polled(const TRawData& data, bool complete, TAlerts* alerts, TDateTime lastUpload,
                          bool controllerOn, std::optional<bool> mqttConnected) {
  ReportWrites();
  answers_ = complete;
  if (!complete && controllerOn) ++failedPolls_;
  mqttConnected_ = mqttConnected;
  if (!metricsFile_.isEmpty()) writer_.Put(metricsFile_, MetricsText(State(data, alerts, lastUpload)));
}

void TExportFiles::PageWritten(const TRawData& data, TAlerts* alerts, TDateTime lastUpload, TDateTime now) {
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
