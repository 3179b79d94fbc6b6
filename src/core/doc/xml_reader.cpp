#include "core/doc/xml_reader.h"

#include <QStack>
#include <array>
#include <climits>

namespace {

// The open elements of LinkTags, innermost on top.
using TStackM = QStack<TXmlTag*>;

const std::array<QStringView, 11> kSingleTagNames = {
    u"?xml", u"!--", u"![CDATA[", u"", u"area", u"br",
    u"img",  u"meta", u"hr",      u"input", u"!DOCTYPE"};

// The characters of `text` from `at` on begin with `prefix`.
bool HasAt(QStringView text, qsizetype at, QStringView prefix) {
  return text.size() - at >= prefix.size() && text.sliced(at, prefix.size()) == prefix;
}

// The three characters ending at `at` are `suffix`.
bool EndsAt(QStringView text, qsizetype at, QStringView suffix) {
  return at + 1 >= suffix.size() && text.sliced(at + 1 - suffix.size(), suffix.size()) == suffix;
}

}  // namespace

bool IsSingleTagName(QStringView name) {
  for (QStringView single : kSingleTagNames) {
    if (XmlNameIs(name, single)) return true;
  }
  return false;
}

void ParseText(TXmlDoc& doc, const QString& text) {
  const QStringView view(text);
  const qsizetype length = view.size();
  // Positions are 0-based here; -1 stands for "no tag being read".
  qsizetype tagStart = -1;
  bool inQuote = false;
  bool inComment = false;
  bool inCdata = false;
  TXmlTag* last = nullptr;
  qsizetype lastEnd = -1;

  auto emitTag = [&](qsizetype end) {
    auto* tag = new TXmlTag(text.mid(tagStart, end - tagStart + 1));
    if (last == nullptr) {
      doc.first_ = tag;
      doc.leadText_ = text.left(tagStart);
    } else {
      TChainLink::InsertChainAfter(last, tag);
      last->tailText_ = text.mid(lastEnd + 1, tagStart - lastEnd - 1);
    }
    last = tag;
    lastEnd = end;
    tagStart = -1;
    inQuote = inComment = inCdata = false;
  };

  for (qsizetype i = 0; i < length; ++i) {
    const char16_t c = view[i].unicode();
    if (inComment) {
      if (c == '>' && i - tagStart >= 6 && EndsAt(view, i, u"-->")) emitTag(i);
    } else if (inCdata) {
      if (c == '>' && i - tagStart >= 11 && EndsAt(view, i, u"]]>")) emitTag(i);
    } else {
      if (c == '"' && tagStart >= 0) inQuote = !inQuote;
      if (!inQuote) {
        if (c == '<') {
          tagStart = i;
          if (HasAt(view, i, u"<!--")) inComment = true;
          if (HasAt(view, i, u"<![CDATA[")) inCdata = true;
        } else if (c == '>' && tagStart >= 0) {
          emitTag(i);
        }
      }
    }
  }
  if (last != nullptr) last->tailText_ = text.mid(lastEnd + 1);
}

void LinkTags(TXmlDoc& doc) {
  TStackM open;
  for (TXmlTag* tag = doc.first_; tag != nullptr; tag = tag->NextTag()) {
    TXmlTag* top = open.isEmpty() ? nullptr : open.top();
    if (top != nullptr && tag->openTag_ == tag) {
      tag->parent_ = top;
      // Saturates rather than overflows: the indent reads it and is capped anyway.
      tag->depth_ = top->depth_ < INT_MAX ? top->depth_ + 1 : INT_MAX;
    }
    if (tag->closeTag_ == nullptr) {
      open.push(tag);
    } else if (tag->openTag_ == nullptr && top != nullptr) {
      // The name must be "/" followed by the top's name; compared in place rather
      // than through ClosingName to spare a text per closing tag.
      const QStringView name(tag->name_);
      if (name.startsWith(u'/') && XmlNameIs(name.sliced(1), top->name_)) {
        open.pop();
        tag->openTag_ = top;
        top->closeTag_ = tag;
      }
    }
  }
}
