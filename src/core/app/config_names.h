#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The names the configuration file knows, in one place: its sections and the settings
// of each, as the reader (config.h) looks them up, in any letter case; and, for a
// name that is none of them, the one most likely meant.

// A section of the file and the names of its settings.
struct TConfigSection {
  QString Name;
  QStringList Settings;
  // Settings named after a channel, beside the fixed ones: a channel letter of
  // ChannelLetters, its number within that table's range, then one of the
  // conditions its table takes ("T2below", "P3expect"). Empty: none.
  QString ChannelLetters = QString();
  QStringList MeasuredConditions = QStringList();  // of the temperatures and analog inputs
  QStringList StateConditions = QStringList();     // of the outputs and programs
};
// Every section with every setting the reader takes, in the order of the
// documentation: data, temperature, output, analog, program, ftp, alerts, mail,
// webhook.
const QList<TConfigSection>& KnownConfigSections();
// The known section of that name, or null.
const TConfigSection* ConfigSectionNamed(QStringView name);
bool ConfigSectionKnows(const TConfigSection& section, QStringView name);

// The names a misspelt setting of the section is compared with: its fixed settings,
// and for a name that begins like a channel setting ("T2belwo") that channel with each
// condition.
QStringList SettingCandidates(const TConfigSection& section, const QString& name);

// For a numbered channel past the section's own ("T33", "T0", "A3min"): what the
// channels are ("the channels are T1 to T32"); empty for any other name.
QString ChannelRange(const TConfigSection& section, const QString& name);
// The setting of the section people often mean by another word ("password" -> "pw",
// "folder" -> "dir"); empty when there is none.
QString SettingMeant(const TConfigSection& section, const QString& name);

// The optimal string alignment distance of two names, ignoring letter case: the
// fewest insertions, deletions, substitutions and swaps of two neighbours that make
// one of the other ("prot" -> "port" is 1).
int NameDistance(QStringView a, QStringView b);
// The candidate nearest to `name` when it is close enough to be a likely misspelling
// (one edit for names up to four letters, two for longer ones); empty otherwise.
// Of equally near candidates the first one.
QString NearestName(const QString& name, const QStringList& candidates);
