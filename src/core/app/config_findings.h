#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/alerts/alert_rules.h"

struct TCommandKey;
struct TConfig;
class TConfigFile;
class ISettingsStore;

// What start-up says about a configuration, and `tarnhof --check-config` with it: one
// list, so that the check finds whatever a start would say.
//
// A mistake is something written that is not used as written: a line the reader
// passes over, a value replaced by a default or a bound, a rule or a delivery that is
// refused, a key that is refused, a file that is not written or not read by whom it
// is written for. A warning is a setting that works as written but gives something
// away: a password that may cross the network in clear, programs that anyone on the
// broker or the server can switch.
struct TConfigFinding {
  enum class TKind { Mistake, Warning };
  TKind Kind = TKind::Mistake;
  QString Text;
};

// The alert rules of the configuration as start-up runs them: the publishing limit is
// raised to two file intervals (one late upload is no outage); `raised` receives one
// line for each rule so changed.
TAlertRuleSet ConfigAlertRules(const TConfig& config, QStringList* raised = nullptr);

// The findings beyond those of the file's reading (TConfigFile::Findings): alert
// rules, deliveries, signing, the SFTP key files, metrics and status.json, MQTT. `key`: the command key
// as start-up obtained it; `pageFile` and `taken` as start-up hands them to the
// export files.
QList<TConfigFinding> SettingFindings(const TConfigFile& file, const TConfig& config, const TCommandKey& key,
                                      const QStringList& taken);

// Every finding of a configuration as the check gives it: the file's findings, then
// SettingFindings with the command key obtained as start-up would obtain it, read
// from the file and the store without asking anyone and without writing the store.
// `configName` names the file in the messages ("tarnhof.xml"); `baseName` is the
// program's base name in the folder (its history, seq state and log are named after
// it).
QList<TConfigFinding> ConfigFindings(const TConfigFile& file, const TConfig& config, ISettingsStore* store,
                                     const QByteArray& machineTag, const QString& configName,
                                     const QString& baseName);

// The phone page's file as start-up takes it: the setting's name beside the page, or
// empty when the setting is empty, is no plain file name (the file's check says so) or
// names another file the program writes (`clash` then receives the finding).
QString PhonePageFile(const TConfig& config, const QStringList& taken, QString* clash = nullptr);

// The files of the folder that a metrics file may not replace (the configuration and
// the history of `baseName`).
QStringList FilesTakenBy(const QString& baseName);
