#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "core/alerts/alert_rule.h"
#include "core/alerts/section_attributes.h"

// The rules of the configuration's optional alerts section, one attribute per setting,
// named after the channel as the analog section's A1min is:
//
//   <alerts T2below="3" T2hysteresis="1" T5below="40" T5for="1800" A1above="2.8"
//           T1stale="30" P3expect="1" P3for="600" controller="10" publishing="120"
//           diskmb="50" remind="24" />
//
//   Xbelow, Xabove   X (T1..T32, A1, A2) under or over the number given
//   Xhysteresis      how far X must come back past its limit before the alert clears
//   Xstale           X without a valid value (NoData, or left out of a complete reply)
//                    for this many minutes
//   Xexpect          X (O1..O12, P1..P32) not in this state ("1" on, "0" off)
//   Xfor             seconds X's below, above or expect condition must hold first
//   controller       minutes without a complete poll (default 10)
//   publishing       minutes without a successful upload (default 120)
//   diskmb           megabytes free under which the working folder's disk is nearly
//                    full (default 50)
//   remind           hours between reminders of a raised alert (default 24)
// "off" or "0" switches controller, publishing, diskmb and remind off. Names match in
// any letter case. Numbers are read as the configuration reads numbers (point or
// comma). A setting that cannot be used is refused with a problem naming it, and
// everything else still works.
struct TAlertRuleSet {
  static constexpr double kDefaultControllerMinutes = 10;
  static constexpr double kDefaultPublishingMinutes = 120;
  static constexpr double kDefaultDiskMb = 50;
  static constexpr double kDefaultRemindHours = 24;

  // In a fixed order: the channel rules by table (temperatures, analog inputs,
  // outputs, programs), number and kind, then controller, publishing and disk.
  QList<TAlertRule> Rules;
  // Hours between reminders; 0: no reminders.
  double RemindHours = kDefaultRemindHours;
  // One line per refused or useless setting: "alert rule T2belwo=\"3\" refused: ...".
  QStringList Problems;
};

// The names and units the rule texts and messages use.
struct TAlertChannelNames {
  // Configured names by channel ("T2" -> "Cellar"); a channel missing here or with an
  // empty name is named by its identifier alone.
  QMap<QString, QString> Names;
  // Units of the analog inputs ("A1" -> "bar"); temperatures are in degrees Celsius.
  QMap<QString, QString> Units;
};

// The rule set of a section's attributes (SectionAttributes of the alerts tag; an empty
// list, as with no section, gives the built-in rules alone). `publishing`: whether
// anything is published at all (an FTP host is configured); without it the publishing
// rule is left out.
TAlertRuleSet ParseAlertRules(const TAttributeList& attributes, const TAlertChannelNames& channels,
                              bool publishing = true);

// "Cellar (T2)" for a named channel, "T2" for one without a name.
QString AlertChannelName(const QString& id, const TAlertChannelNames& channels);
