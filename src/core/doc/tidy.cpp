#include <algorithm>
#include <array>
#include <unordered_set>

#include "core/doc/tidy_text.h"
#include "core/doc/xml_doc.h"
#include "core/support/text_utils.h"

namespace {

const QString kBreak = QStringLiteral("\r\n");
const QString kThreeBreaks = QStringLiteral("\r\n\r\n\r\n");
const QString kTwoBreaks = QStringLiteral("\r\n\r\n");

// Elements whose text, content and closing tag keep their exact characters.
bool KeepsItsText(const TXmlTag& tag) {
  return tag.NameIs(u"") || tag.NameIs(u"pre") || tag.NameIs(u"script") || tag.NameIs(u"!--");
}

// Inline tags that do not start a line of their own.
bool StaysInLine(const TXmlTag& tag) {
  return tag.NameIs(u"i") || tag.NameIs(u"b") || tag.NameIs(u"em");
}

// Closing tags pulled back to the end of the content line before them.
bool PullsBack(const TXmlTag& tag) {
  return tag.NameIs(u"/a") || tag.NameIs(u"/p") || tag.NameIs(u"/b") || tag.NameIs(u"/i") ||
         tag.NameIs(u"/li") || tag.NameIs(u"/em");
}

// One space per enclosing element of the element the tag belongs to; an unmatched
// closing tag belongs to none.
int IndentOf(const TXmlTag& tag) {
  const TXmlTag* open = tag.OpenTag();
  return open == nullptr ? 0 : std::min(open->Depth(), kTidyMaxIndent);
}

struct TPads {
  std::array<QString, kTidyMaxIndent + 1> pad;     // the indent itself
  std::array<QString, kTidyMaxIndent + 1> deeper;  // a line break, the indent, one space
};

const TPads& Pads() {
  static const TPads pads = [] {
    TPads p;
    for (int i = 0; i <= kTidyMaxIndent; ++i) {
      p.pad[i] = QString(i, u' ');
      p.deeper[i] = kBreak + p.pad[i] + u' ';
    }
    return p;
  }();
  return pads;
}

// Lines that continue a tag or the text after it stand one space deeper than the tag.
QString IndentLines(const QString& text, int indent) {
  const QString s = TrimLineStarts(text);
  if (!s.contains(kBreak)) return s;
  return ReplaceAll(ReplaceAll(s, kThreeBreaks, kTwoBreaks), kBreak, Pads().deeper[indent]);
}

}  // namespace

void TXmlDoc::TidyTag(TXmlTag& tag) {
  const int indent = IndentOf(tag);
  tag.tagText_ = IndentLines(tag.tagText_, indent);
  tag.tailText_ = TrimLineEnds(IndentLines(tag.tailText_, indent));

  TXmlTag* prev = tag.PrevTag();
  if (prev == nullptr) return;
  QString before = TrimRightBlanks(prev->tailText_);
  if (tag.OpenTag() == &tag && !before.endsWith(kBreak) && !StaysInLine(tag)) before += kBreak;
  if (before.endsWith(kBreak)) before += Pads().pad[indent];
  if (tag.IsClosing() && PullsBack(tag)) {
    before = TrimRightBlanks(before);
    if (before.endsWith(kBreak)) before.chop(2);
  }
  prev->tailText_ = before;
}

// An element is laid out in chain order: its opening tag, then each child opening or
// single tag with that child's content, then its closing tag. Every tag between the
// element and its closing tag (to the end of the chain when it has none) lies inside
// it: its Parent chain leads back to the element. So one walk over that stretch lays
// out the whole element, each tag once, unless an element that keeps its text encloses
// it; unmatched closing tags belong to no element and are passed over. No element
// walks its own content again and no indent walks the Parent links: linear in the
// size of the element.
void TXmlDoc::TidyElement(TXmlTag& element) {
  if (KeepsItsText(element)) return;
  TidyTag(element);
  // A single tag, or an unmatched closing tag: nothing lies inside it.
  if (element.CloseTag() == &element) return;

  // Elements inside this one whose content is not laid out (rare: pre, script and
  // what they enclose).
  std::unordered_set<const TXmlTag*> blocked;
  const TXmlTag* end = element.CloseTag() == nullptr ? nullptr : element.CloseTag()->NextTag();
  for (TXmlTag* tag = element.NextTag(); tag != end; tag = tag->NextTag()) {
    if (tag->OpenTag() == tag) {
      const bool inBlocked = !blocked.empty() && blocked.count(tag->Parent()) != 0;
      if (inBlocked || KeepsItsText(*tag)) {
        if (!tag->IsSingle()) blocked.insert(tag);
        continue;
      }
      TidyTag(*tag);
    } else if (tag->OpenTag() != nullptr) {
      if (blocked.empty() || blocked.count(tag->OpenTag()) == 0) TidyTag(*tag);
    }
  }
}

void TXmlDoc::Tidy() {
  TXmlTag* root = first_;
  while (root != nullptr && root->IsSingle()) root = root->NextTag();
  if (root != nullptr) TidyElement(*root);
}
