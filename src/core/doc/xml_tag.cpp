#include "core/doc/xml_tag.h"

#include "core/doc/xml_reader.h"
#include "core/support/assertion.h"
#include "core/support/text_utils.h"

bool XmlNameIs(QStringView name, QStringView other) {
  return name.size() == other.size() && name.compare(other, Qt::CaseInsensitive) == 0;
}

namespace {

// Characters that end a tag name from the third character of the tag text on.
bool EndsName(QChar c) {
  switch (c.unicode()) {
    case ' ':
    case '>':
    case '/':
    case '\t':
    case '\r':
    case '\n':
      return true;
    default:
      return false;
  }
}

QString NameOf(const QString& text) {
  if (text.startsWith(u"<!--")) return QStringLiteral("!--");
  if (text.startsWith(u"<![CDATA[")) return QStringLiteral("![CDATA[");
  if (text.size() < 2 || text[1].unicode() <= 32) return QString();
  // A "/" in the second place belongs to the name ("/p"), a later one ends it ("br/").
  // Every tag text ends with ">", so the search always stops; only "<>" has no
  // character from the third on, and its name is empty.
  qsizetype end = 2;
  while (end < text.size() && !EndsName(text[end])) ++end;
  if (end >= text.size() && text.endsWith(QLatin1Char('>'))) end = text.size() - 1;
  return text.mid(1, end - 1);
}

}  // namespace

TXmlTag::TXmlTag(const QString& tagText) : name_(NameOf(tagText)), tagText_(tagText) {
  if (tagText_.endsWith(u"/>") || IsSingleTagName(name_)) {
    openTag_ = this;
    closeTag_ = this;
  } else if (tagText_.startsWith(u"</")) {
    closeTag_ = this;
  } else {
    openTag_ = this;
  }
}

QString TXmlTag::ClosingName() const {
  Require(IsOpening(), kUnitText);
  return QLatin1Char('/') + name_;
}

TXmlTag* TXmlTag::FindNext(const QString& name) const {
  TXmlTag* tag = NextTag();
  if (name.isEmpty()) return tag;
  while (tag != nullptr && !tag->NameIs(name)) tag = tag->NextTag();
  return tag;
}

QString TXmlTag::Attribute(const QString& name) const { return GetQuotedValue(tagText_, name); }

QString Attribute(const TXmlTag* tag, const QString& name) {
  return tag == nullptr ? QString() : tag->Attribute(name);
}
