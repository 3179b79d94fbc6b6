#pragma once

#include <QList>
#include <QPair>
#include <QString>

class TXmlTag;

// The NAME="value" pairs of a section's start tag in the order they are written, the
// names as written (callers compare them ignoring case, as the configuration does) and
// the values with doubled quotes made single. A pair whose value is never closed is
// left out, as the single-attribute lookup leaves it out.
using TAttributeList = QList<QPair<QString, QString>>;

TAttributeList SectionAttributes(const TXmlTag* tag);
// The same from a tag's text, "<alerts T2below=\"3\" />".
TAttributeList AttributesOfTagText(const QString& tagText);
