#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

class TAlerts;
class TRawData;

// What the controller shows at the end of a cycle, in the form MQTT publishes it.
struct TMqttSnapshot {
  enum class TKind { Temperature, Analog, Output, Program };
  struct TChannel {
    QString Id;    // "T1", "A2", "O3", "P4"
    QString Name;  // the configured name; never empty here (unnamed channels are left out)
    TKind Kind = TKind::Temperature;
    // A number (temperatures, analog inputs), "ON"/"OFF" (outputs, programs), or
    // null: no value yet, or the sensor gives none.
    QJsonValue Value;
    QString Unit;  // "°C", the analog input's suffix; empty for the others
  };
  struct TAlertRule {
    QString Key;   // "T2below", "controller"
    QString Text;  // "Cellar (T2) below 3"
    bool Raised = false;
    // About the program and its house-keeping (the controller answering, publishing,
    // the disk), not about the heating: Home Assistant's diagnostic entities.
    bool Diagnostic = false;
  };

  QList<TChannel> Channels;
  QString Display1, Display2;
  QList<TAlertRule> Alerts;
  // The controller's firmware number ("1.95"); empty before the first answer.
  QString Firmware;
  // The last poll of the cycle was complete.
  bool Answering = false;
};

// The named channels of the data set with their values, the display lines, and every
// alert rule with whether it is raised now (`alerts` may be null).
TMqttSnapshot MakeMqttSnapshot(const TRawData& data, TAlerts* alerts, bool answering);
