#pragma once

#include <QByteArray>

#include "core/export/export_state.h"

// status.json: the state as one JSON object, written beside the page and published
// with it, for readers such as Home Assistant's REST sensor. Its fields (the README
// describes them for users; readers rely on their names):
//   "format": 1, "title", "written" (ISO 8601 with offset, when the file was made),
//   "lastPoll" (the same form, null before the first complete poll) and
//   "lastPollTimestamp" (whole seconds since 1970, null before it),
//   "controller": {"answers": bool, "port", "firmware" (the version number alone)},
//   "temperatures", "analog": [{"id", "name", "value": number or null, "unit"}],
//   "outputs", "programs": [{"id", "name", "value": bool or null}],
//   "display": [line 1, line 2],
//   "alerts": [{"key", "text", "since" (ISO 8601)}].
// Only named channels are listed.
QByteArray StatusJson(const TExportState& state, TDateTime now);

// A date-time of the program's clock in ISO 8601 with its offset from UTC
// ("2024-05-01T13:05:00+02:00"); empty for 0.
QString IsoTime(TDateTime t);
