#include "core/alerts/section_attributes.h"

#include "core/doc/xml_tag.h"
#include "core/support/text_utils.h"

namespace {

bool EndsName(QChar c) {
  return c.unicode() <= 32 || c == QLatin1Char('"') || c == QLatin1Char('=') || c.unicode() == 127;
}

// The last word of `segment` before its last "=": the name of the pair whose value
// opens right after the segment.
QString NameBefore(const QString& segment) {
  qsizetype end = segment.lastIndexOf(QLatin1Char('='));
  if (end < 0) return QString();
  while (end > 0 && EndsName(segment.at(end - 1))) --end;
  qsizetype start = end;
  while (start > 0 && !EndsName(segment.at(start - 1))) --start;
  return segment.mid(start, end - start);
}

}  // namespace

TAttributeList AttributesOfTagText(const QString& text) {
  TAttributeList pairs;
  const QList<int> quotes = QuotePositions(text);
  int segmentStart = 1;
  for (qsizetype k = 0; k + 1 < quotes.size(); k += 2) {
    const int open = quotes.at(k);
    const int close = quotes.at(k + 1);
    const QString name = NameBefore(text.mid(segmentStart - 1, open - segmentStart));
    if (!name.isEmpty()) {
      QString value = text.mid(open, close - open - 1);
      value.replace(QLatin1String("\"\""), QLatin1String("\""));
      pairs.append({name, value});
    }
    segmentStart = close + 1;
  }
  return pairs;
}

TAttributeList SectionAttributes(const TXmlTag* tag) {
  return tag ? AttributesOfTagText(tag->TagText()) : TAttributeList();
}
