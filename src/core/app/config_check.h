#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

class TXmlDoc;

// The check of the configuration file. The reader (config.h) is tolerant: a misspelt
// name, a value it cannot use, a stray quote or a tag without its ">" are passed over
// and the defaults apply in silence. The check reads the same text and document and
// says, once, each thing that makes the reading differ from what the file's writer
// meant, naming the file and the line:
//
//   tarnhof.xml:3: prot: unknown setting in data; did you mean port?
//   tarnhof.xml:7: fileinterval="ten": not a whole number of seconds; 600 used
//
// It changes nothing of what is read. Time and memory are linear in the text; at most
// kMaxConfigFindings findings are given, and a last line counts the rest.

struct TConfigCheck {
  QStringList Findings;     // by line; the file's own findings (no line) first
  bool Unreadable = false;  // the file is no configuration text (binary bytes)
};

inline constexpr int kMaxConfigFindings = 30;

// A section of the file and the names of its settings.
struct TConfigSection {
  QString Name;
  QStringList Settings;
};
// Every section the reader knows with every setting it reads, in the order of the
// documentation: data, temperature, output, analog, program, ftp.
const QList<TConfigSection>& KnownConfigSections();

// Empty when the file can be read as a configuration; otherwise the finding that says
// why not and that the defaults apply: missing (or a link to nothing), a folder, a
// named pipe, a device, a socket, no permission to read, or more than maxBytes (the
// file is not opened in any of these cases but the last two).
QString ProbeConfigFile(const QString& fileName, qint64 maxBytes);

// The findings for `text`, as read from the file named `fileName` (the name that
// starts each finding), and `doc`, the document made of it.
TConfigCheck CheckConfigText(const QString& fileName, const QString& text, const TXmlDoc& doc);

// The optimal string alignment distance of two names, ignoring letter case: the
// fewest insertions, deletions, substitutions and swaps of two neighbours that make
// one of the other ("prot" -> "port" is 1).
int NameDistance(QStringView a, QStringView b);
// The candidate nearest to `name` when it is close enough to be a likely misspelling
// (one edit for names up to four letters, two for longer ones); empty otherwise.
// Of equally near candidates the first one.
QString NearestName(const QString& name, const QStringList& candidates);
