#pragma once

#include <QByteArray>
#include <QString>

#include "core/export/export_state.h"

// The state in Prometheus' text exposition format (version 0.0.4), as node_exporter's
// textfile collector reads it. Every family is a gauge with HELP and TYPE lines:
//   tarnhof_up                                1 when this cycle's poll was complete
//   tarnhof_last_poll_timestamp_seconds       end of the last complete poll (absent before one)
//   tarnhof_last_upload_timestamp_seconds     last successful upload of this run (absent before one)
//   tarnhof_alerts_raised                     how many alerts are raised
//   tarnhof_temperature_celsius{channel,name}
//   tarnhof_analog{channel,name,unit}
//   tarnhof_output{channel,name}              0 or 1
//   tarnhof_program{channel,name}             0 or 1
// Only named channels with a value have a sample, and only while the controller
// answers: a reading it did not give this cycle is not passed off as current.
QByteArray MetricsText(const TExportState& state);

// A label value as the format writes it between its quotes: backslash, double quote
// and line feed escaped.
QString EscapeLabelValue(const QString& value);
