#pragma once

#include <QString>

// What an alert rule watches.
enum class TAlertKind {
  Below,       // a temperature or analog input under Limit
  Above,       // a temperature or analog input over Limit
  Stale,       // a temperature or analog input without a valid value
  Expect,      // an output or program not in the state Limit
  Controller,  // no complete poll for Limit seconds
  Publishing,  // no successful upload for Limit seconds
  Disk,        // under Limit MB free on the working folder's file system
};

// One rule of the alerts section, checked once per control cycle.
struct TAlertRule {
  // Names the rule in the state file and in messages about the configuration: the
  // setting it comes from in its canonical spelling ("T2below", "controller", "diskmb").
  QString Key;
  TAlertKind Kind = TAlertKind::Below;
  // The channel ("T2", "P3"); empty for the controller, publishing and disk rules.
  QString Channel;
  // Below and Above: the limit in the channel's unit. Expect: the state expected.
  // Controller and Publishing: seconds without success. Disk: megabytes.
  double Limit = 0;
  // How far the value must come back past the limit before a raised alert clears
  // (Below, Above, Disk), in the limit's unit.
  double Hysteresis = 0;
  // Seconds the condition must hold before the alert is raised.
  double ForSeconds = 0;
  // What the owner reads: "Cellar (T2) below 3", "controller not answering".
  QString Text;
  // The limit as written into messages ("3", "10 min"), and the unit of the channel's
  // values ("°C", the analog input's suffix; empty for the others).
  QString LimitText;
  QString Unit;

  // Position of the channel in its table (0 for T1), or -1 without a channel.
  int Index = -1;
};
