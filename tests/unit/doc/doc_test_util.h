#pragma once

// Helpers shared by the document tests and the fuzz run: a compact picture of a
// document's element structure, the structural invariants, and a step-by-step
// transcription of the layout pass (quadratic, recursive) to hold the linear one to.

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/doc/xml_doc.h"
#include "support/program_finder.h"

namespace doctest {

inline std::vector<const TXmlTag*> Tags(const TXmlDoc& doc) {
  std::vector<const TXmlTag*> tags;
  for (const TXmlTag* t = doc.First(); t != nullptr; t = t->NextTag()) tags.push_back(t);
  return tags;
}

inline int IndexOf(const std::vector<const TXmlTag*>& tags, const TXmlTag* tag) {
  auto it = std::find(tags.begin(), tags.end(), tag);
  return it == tags.end() ? -1 : int(it - tags.begin());
}

// One entry per tag, joined by " | ":
//   name/      single tag
//   name>k     opening tag closed by tag k ("name>?" while unmatched)
//   name<k     closing tag of opening tag k ("name<?" while unmatched)
// followed by "^p" when the tag's Parent is tag p.
inline QString Describe(const TXmlDoc& doc) {
  const auto tags = Tags(doc);
  QStringList parts;
  for (const TXmlTag* t : tags) {
    QString s = t->Name();
    if (t->IsSingle()) {
      s += u'/';
    } else if (t->OpenTag() == t) {
      s += u'>' + (t->CloseTag() ? QString::number(IndexOf(tags, t->CloseTag())) : QStringLiteral("?"));
    } else {
      s += u'<' + (t->OpenTag() ? QString::number(IndexOf(tags, t->OpenTag())) : QStringLiteral("?"));
    }
    if (t->Parent() != nullptr) s += u'^' + QString::number(IndexOf(tags, t->Parent()));
    parts << s;
  }
  return parts.join(u" | ");
}

// Every space, tab, CR and LF removed.
inline QString Stripped(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') out += c;
  return out;
}

// Spaces and tabs removed, then every CR LF pair; a lone CR or LF stays. The layout
// pass may move blanks and CR LF pairs only, so this form of its result must equal the
// same form of its input (Stripped alone would also let a lone CR or LF change).
inline QString WithoutBlanksAndBreaks(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (c != u' ' && c != u'\t') out += c;
  return out.replace(QStringLiteral("\r\n"), QString());
}

// The structural promises of the model; the empty text when they all hold.
inline QString CheckInvariants(const TXmlDoc& doc) {
  std::unordered_map<const TXmlTag*, int> index;
  int i = 0;
  const TXmlTag* prev = nullptr;
  for (const TXmlTag* t = doc.First(); t != nullptr; t = t->NextTag(), ++i) {
    if (index.count(t)) return QStringLiteral("ring in the chain at %1").arg(i);
    index[t] = i;
    if (t->Prev() != prev) return QStringLiteral("Prev of tag %1 is not the tag before").arg(i);
    prev = t;
  }
  if (doc.First() != nullptr && doc.First()->Prev() != nullptr)
    return QStringLiteral("first tag has a Prev");
  i = 0;
  for (const TXmlTag* t = doc.First(); t != nullptr; t = t->NextTag(), ++i) {
    const QString where = QStringLiteral(" (tag %1 %2)").arg(i).arg(t->TagText().left(40));
    if (t->OpenTag() != t && t->CloseTag() != t) return QStringLiteral("no self link") + where;
    if (!t->TagText().startsWith(u'<') || !t->TagText().endsWith(u'>'))
      return QStringLiteral("tag text not from < to >") + where;
    if (t->OpenTag() == t && t->CloseTag() != nullptr && t->CloseTag() != t) {
      const TXmlTag* c = t->CloseTag();
      if (!index.count(c) || index[c] <= i) return QStringLiteral("close tag not after its opening") + where;
      if (c->OpenTag() != t) return QStringLiteral("close tag does not point back") + where;
      if (c->Name().compare(u'/' + t->Name(), Qt::CaseInsensitive) != 0)
        return QStringLiteral("pair names differ") + where;
    }
    if (t->IsClosing() && t->OpenTag() != nullptr && t->OpenTag()->CloseTag() != t)
      return QStringLiteral("opening tag does not point back") + where;
    if (t->IsClosing() && t->Parent() != nullptr) return QStringLiteral("closing tag with a Parent") + where;
    if (const TXmlTag* p = t->Parent()) {
      if (!index.count(p) || index[p] >= i) return QStringLiteral("Parent not before the tag") + where;
      if (!p->IsOpening()) return QStringLiteral("Parent is not an opening tag") + where;
      if (t->Depth() != p->Depth() + 1) return QStringLiteral("Depth is not the Parent's + 1") + where;
    } else if (t->Depth() != 0) {
      return QStringLiteral("Depth without Parent") + where;
    }
  }
  return QString();
}

// The folder of the document corpus in the source tree.
inline QString CorpusDir() { return SourceDir() + QStringLiteral("/tests/data/doc/"); }

inline QString ReadUtf8(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

// The layout pass written out step by step, as plainly as it can be said: recursive
// elements, each walking its own content, indents counted along the Parent links, and
// regular expressions for the blank rules. Quadratic, so only for small documents.
// `maxIndent` is the indent limit of the real pass. Returns the written-back text.
class TTidyOracle {
 public:
  TTidyOracle(const TXmlDoc& doc, int maxIndent) : doc_(doc), maxIndent_(maxIndent) {}

  QString Run() {
    const TXmlTag* e = doc_.First();
    while (e != nullptr && e->IsSingle()) e = e->NextTag();
    if (e != nullptr) Element(e);
    QString out = doc_.LeadText();
    for (const TXmlTag* t = doc_.First(); t != nullptr; t = t->NextTag())
      out += Text(tag_, t, t->TagText()) + Text(tail_, t, t->TailText());
    return out;
  }

 private:
  using TTexts = std::unordered_map<const TXmlTag*, QString>;

  static QString Text(const TTexts& m, const TXmlTag* t, const QString& original) {
    auto it = m.find(t);
    return it == m.end() ? original : it->second;
  }
  QString& Ref(TTexts& m, const TXmlTag* t, const QString& original) {
    auto it = m.find(t);
    if (it == m.end()) it = m.emplace(t, original).first;
    return it->second;
  }

  static bool IsAnyOf(const TXmlTag* t, std::initializer_list<const char16_t*> names) {
    for (const char16_t* n : names)
      if (t->Name().compare(QStringView(n), Qt::CaseInsensitive) == 0) return true;
    return false;
  }

  void Element(const TXmlTag* e) {
    if (IsAnyOf(e, {u"", u"pre", u"script", u"!--"})) return;
    Tag(e);
    for (const TXmlTag* c = e->NextTag(); c != nullptr && c != e->CloseTag(); c = c->NextTag())
      if (c->Parent() == e && c->OpenTag() == c) Element(c);
    if (e->CloseTag() != nullptr && e->CloseTag() != e) Tag(e->CloseTag());
  }

  // Every match of `re` in s replaced by `with`. QRegularExpression finds nothing at
  // all in a text that is not valid UTF-16, and the reader passes lone surrogates
  // through; the blank rules never match a surrogate, so the matches are looked for in
  // a copy with every surrogate unit made U+FFFD and the spans replaced in s itself.
  static void Replace(QString& s, const QRegularExpression& re, const QString& with) {
    QString probe = s;
    for (QChar& c : probe)
      if (c.isSurrogate()) c = QChar(QChar::ReplacementCharacter);
    QString out;
    qsizetype from = 0;
    for (auto it = re.globalMatch(probe); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      out += s.mid(from, m.capturedStart() - from) + with;
      from = m.capturedEnd();
    }
    s = out + s.mid(from);
  }

  void Tag(const TXmlTag* t) {
    int depth = 0;
    if (t->OpenTag() != nullptr)
      for (const TXmlTag* p = t->OpenTag()->Parent(); p != nullptr; p = p->Parent()) ++depth;
    const QString indent(std::min(depth, maxIndent_), u' ');
    static const QRegularExpression lineStart(QStringLiteral("\r\n[ \t]+"));
    static const QRegularExpression lineEnd(QStringLiteral("[ \t]+\r\n"));
    static const QRegularExpression rightBlanks(QStringLiteral("[ \t]+\\z"));
    for (TTexts* m : {&tag_, &tail_}) {
      QString& s = Ref(*m, t, m == &tag_ ? t->TagText() : t->TailText());
      Replace(s, lineStart, QStringLiteral("\r\n"));
      s.replace(QStringLiteral("\r\n\r\n\r\n"), QStringLiteral("\r\n\r\n"));
      s.replace(QStringLiteral("\r\n"), QStringLiteral("\r\n") + indent + u' ');
    }
    QString& tail = Ref(tail_, t, t->TailText());
    Replace(tail, lineEnd, QStringLiteral("\r\n"));

    int steps = 1;
    const TXmlTag* p = static_cast<const TXmlTag*>(t->Walk(steps));
    if (steps == 0) return;
    QString& before = Ref(tail_, p, p->TailText());
    Replace(before, rightBlanks, QString());
    if (t->OpenTag() == t && !before.endsWith(u"\r\n") && !IsAnyOf(t, {u"i", u"b", u"em"}))
      before += u"\r\n";
    if (before.endsWith(u"\r\n")) before += indent;
    if (t->CloseTag() == t && t->OpenTag() != t &&
        IsAnyOf(t, {u"/a", u"/p", u"/b", u"/i", u"/li", u"/em"})) {
      Replace(before, rightBlanks, QString());
      if (before.endsWith(u"\r\n")) before.chop(2);
    }
  }

  const TXmlDoc& doc_;
  const int maxIndent_;
  TTexts tag_;
  TTexts tail_;
};

// The tag rules, character by character, positions from 1. Returns the [start, end]
// pairs of the complete tags.
inline std::vector<std::pair<qsizetype, qsizetype>> ReferenceTags(const QString& s) {
  std::vector<std::pair<qsizetype, qsizetype>> tags;
  qsizetype start = 0;
  bool quote = false, comment = false, cdata = false;
  auto at = [&](qsizetype i) { return s[i - 1]; };
  auto mid = [&](qsizetype i, qsizetype n) { return i - 1 + n <= s.size() ? s.mid(i - 1, n) : QString(); };
  for (qsizetype i = 1; i <= s.size(); ++i) {
    bool complete = false;
    if (comment) {
      complete = at(i) == u'>' && i >= start + 6 && mid(i - 2, 3) == QStringLiteral("-->");
    } else if (cdata) {
      complete = at(i) == u'>' && i >= start + 11 && mid(i - 2, 3) == QStringLiteral("]]>");
    } else {
      if (at(i) == u'"' && start > 0) quote = !quote;
      if (!quote) {
        if (at(i) == u'<') {
          start = i;
          comment = mid(i, 4) == QStringLiteral("<!--");
          cdata = mid(i, 9) == QStringLiteral("<![CDATA[");
        } else if (at(i) == u'>' && start > 0) {
          complete = true;
        }
      }
    }
    if (complete) {
      tags.emplace_back(start, i);
      start = 0;
      quote = comment = cdata = false;
    }
  }
  return tags;
}

// The reading, write-back and layout properties of one text: the empty text when they
// all hold, else what broke. `withOracle` also lays the text out step by step
// (quadratic, for small texts).
inline QString BrokenProperty(const QString& text, bool withOracle) {
  const auto expected = ReferenceTags(text);
  TXmlDoc doc(text);
  std::size_t n = 0;
  for (const TXmlTag* t = doc.First(); t != nullptr; t = t->NextTag(), ++n) {
    if (n >= expected.size()) return QStringLiteral("more tags than the plain scan");
    const auto [s, e] = expected[n];
    if (t->TagText() != text.mid(s - 1, e - s + 1))
      return QStringLiteral("tag %1 cut differently: %2").arg(n).arg(t->TagText());
  }
  if (n != expected.size()) return QStringLiteral("fewer tags than the plain scan");
  const QString broken = CheckInvariants(doc);
  if (!broken.isEmpty()) return broken;

  const QString written = doc.WriteText();
  if (expected.empty()) {
    if (!written.isEmpty() || !doc.LeadText().isEmpty())
      return QStringLiteral("a text without a complete tag wrote back text");
  } else if (written != text) {
    return QStringLiteral("written back differently");
  }

  QString oracle;
  if (withOracle) oracle = TTidyOracle(doc, kTidyMaxIndent).Run();
  doc.Tidy();
  const QString tidied = doc.WriteText();
  if (Stripped(tidied) != Stripped(written) ||
      WithoutBlanksAndBreaks(tidied) != WithoutBlanksAndBreaks(written))
    return QStringLiteral("the layout changed more than blanks and line breaks");
  if (withOracle && tidied != oracle)
    return QStringLiteral("the layout differs from the step-by-step one");
  return QString();
}

}  // namespace doctest
