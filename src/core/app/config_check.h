#pragma once

#include <QString>
#include <QStringList>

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

// The findings for `text`, as read from the file named `fileName` (the name that
// starts each finding), and `doc`, the document made of it.
TConfigCheck CheckConfigText(const QString& fileName, const QString& text, const TXmlDoc& doc);
