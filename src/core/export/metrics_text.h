#pragma once

#include <QByteArray>
#include <QString>

#include "core/export/export_state.h"

// The state in Prometheus' text exposition format (version 0.0.4), as node_exporter's
// textfile collector reads it, named as Prometheus' conventions say (base units in
// the name, counters ending in _total). Every family has HELP and TYPE lines:
//   tarnhof_up                                1 when this cycle's poll was complete
//   tarnhof_last_poll_timestamp_seconds       end of the last complete poll (absent before one)
//   tarnhof_last_upload_timestamp_seconds     last successful upload, also of an earlier run
//   tarnhof_alerts_raised                     how many alerts are raised
//   tarnhof_alert{rule}                       1 raised, 0 not, for each configured rule
//   tarnhof_poll_failures_total, tarnhof_upload_failures_total,
//   tarnhof_delivery_failures_total, tarnhof_command_files_refused_total
//                                             counters since the start
//   tarnhof_mqtt_connected                    0 or 1; absent without MQTT
//   tarnhof_build_info{version,firmware}      1
//   tarnhof_temperature_celsius{channel,name}
//   tarnhof_analog_<unit>{channel,name}       one family per unit (MetricUnitFor)
//   tarnhof_output{channel,name}              0 or 1
//   tarnhof_program{channel,name}             0 or 1
// Only named channels with a value have a sample, and only while the controller
// answers: a reading it did not give this cycle is not passed off as current.
QByteArray MetricsText(const TExportState& state);

// A label value as the format writes it between its quotes: backslash, double quote
// and line feed escaped.
QString EscapeLabelValue(const QString& value);
