#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/alerts/alert_engine.h"
#include "core/support/datetime.h"

class TRawData;

// One named channel as the exports give it. A value without a reading (never read, or
// "NoData") is empty.
struct TExportChannel {
  QString Id;    // "T1", "A2", "O12", "P32"
  QString Name;  // the configured name, never empty
  std::optional<double> Value;
  QString Unit;  // "°C" for temperatures, the configured suffix of an analog input
};

// What the exports tell of the house after a cycle: the data set's named channels,
// the display, the raised alerts and the state of the controller and of publishing.
struct TExportState {
  QString Title;
  // The end of the last complete poll; 0 before the first.
  TDateTime LastPoll = 0;
  // The controller gave a complete reply at this cycle's poll.
  bool ControllerAnswers = false;
  QString Port;
  // The firmware's version number alone ("1.95"); empty before the controller said it.
  QString Firmware;
  // This program's version ("0.1").
  QString Version;
  // The last successful upload, of this run or of an earlier one; 0 for none known.
  TDateTime LastUpload = 0;
  // Events counted since the program started: polls that were not complete (with the
  // controller switched on), uploads that failed, delivery attempts of alert messages
  // that failed, command files refused.
  qint64 FailedPolls = 0, FailedUploads = 0, FailedDeliveries = 0, RefusedCommandFiles = 0;
  // Whether the MQTT broker has the program connected; empty without MQTT configured.
  std::optional<bool> MqttConnected;
  // Every configured alert rule with whether it is raised, in rule order.
  struct TRule {
    QString Key;
    bool Raised = false;
  };
  QList<TRule> Rules;
  // Channels in ascending number; outputs and programs hold 0 or 1.
  QList<TExportChannel> Temperatures, Analogs, Outputs, Programs;
  QString Display[2];
  QList<TAlertEngine::TRaised> Alerts;
};

// The named channels and the display of the data set; the other fields are left as
// they are. Temperatures and analog inputs take a value only when their text is a
// number; outputs and programs are 1 for any value other than "0" and empty text.
void TakeReadings(const TRawData& data, TExportState& state);

// A date-time of the program's clock (local time) as seconds since 1970-01-01 UTC;
// 0 for 0.
double UnixSeconds(TDateTime t);
// The reverse of UnixSeconds.
TDateTime FromUnixSeconds(double seconds);

// This program's version, as `tarnhof --version` prints it.
QString ProgramVersion();
