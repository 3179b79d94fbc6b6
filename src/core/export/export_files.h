#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/alerts/background_writer.h"
#include "core/export/export_state.h"

class TAlerts;
class TRawData;

// The two export files of the running program: status.json, replaced whole each time
// the page is written, and the metrics file, replaced whole after every poll (the
// textfile collector must never read half a file). The texts are made on the main
// thread and written on a thread of their own: the flush to the disk takes longer
// than everything else together. A file that cannot be written is said once (at the
// next call after the write), and once more when it is written again. Main thread only.
class TExportFiles {
 public:
  using TReport = std::function<void(const QString& text)>;

  // status.json in the page's folder ("www/index.html" -> "www/status.json"); empty
  // when the page itself has that name.
  static QString StatusFileFor(const QString& pageFile);

  // What the constructor says of these names, one line each: a page named
  // status.json, a refused metrics file, one that node_exporter would not read.
  static QStringList SetupFindings(const QString& pageFile, const QString& metricsFile, const QStringList& taken);
  // Whether `metricsFile` would overwrite one of `taken`, the page or status.json.
  static bool MetricsFileRefused(const QString& pageFile, const QString& metricsFile, const QStringList& taken);

  // `metricsFile` empty: no metrics. A metrics file that would overwrite one of
  // `taken` (the page, the history, ...) or status.json is refused, and said. What a
  // killed program left of an earlier replacement of either file is removed. The last
  // upload's time is read back from the metrics file an earlier run wrote, so that it
  // does not vanish at a restart until the next upload.
  TExportFiles(const QString& title, const QString& pageFile, const QString& metricsFile,
               const QStringList& taken, TReport report);

  // After the poll (and the alerts' cycle): whether it was complete, kept for
  // status.json and counted when not (only with the controller switched on); the
  // metrics file rewritten. `alerts` is only read. `mqttConnected`: empty without MQTT.
  void Polled(const TRawData& data, bool complete, TAlerts* alerts, TDateTime lastUpload, bool controllerOn = true,
              std::optional<bool> mqttConnected = std::nullopt);
  // With the page: status.json rewritten.
  void PageWritten(const TRawData& data, TAlerts* alerts, TDateTime lastUpload, TDateTime now);
  // Counted for the metrics: an upload that failed; a command file refused.
  void CountFailedUpload() { ++failedUploads_; }
  void CountRefusedCommandFile() { ++refusedCommandFiles_; }

  // Blocks until what was handed over is on the disk, and says what failed.
  void Flush();

  const QString& StatusFile() const { return statusFile_; }
  const QString& MetricsFile() const { return metricsFile_; }

  // The state status.json gives of the data set and the alerts now (the phone page
  // shows the same). `alerts` is only read.
  TExportState State(const TRawData& data, TAlerts* alerts, TDateTime lastUpload) const;

 private:
  void ReportWrites();
  // The last upload's time in the metrics file of an earlier run; 0 for none.
  TDateTime UploadOfEarlierRun() const;

  QString title_, statusFile_, metricsFile_;
  TReport report_;
  bool answers_ = false;
  std::optional<bool> mqttConnected_;
  TDateTime earlierUpload_ = 0;
  qint64 failedPolls_ = 0, failedUploads_ = 0, refusedCommandFiles_ = 0;
  bool statusFailing_ = false, metricsFailing_ = false;
  // Declared last: ended (having written everything) before the rest goes.
  TBackgroundWriter writer_;
};
