#pragma once

#include <QString>

#include "core/doc/xml_tag.h"

// A whole document: the text before the first tag and the chain of tags, which the
// document owns. Any text gives a document; nothing is ever rejected. Reading and
// writing back gives the text unchanged, character for character, whenever it holds
// at least one complete tag (a text without one gives an empty document).
//
// Typical use, the configuration:
//   TXmlDoc doc(ReadTextFile(name));
//   QString host = Attribute(doc.FindTag("ftp"), "host");
// and the status page:
//   TXmlDoc doc(pageText); doc.Tidy(); QString out = doc.WriteText();
class TXmlDoc {
 public:
  // Reads `text`: ParseText, then LinkTags (xml_reader.h).
  explicit TXmlDoc(const QString& text = QString());
  ~TXmlDoc();
  TXmlDoc(const TXmlDoc&) = delete;
  TXmlDoc& operator=(const TXmlDoc&) = delete;
  TXmlDoc(TXmlDoc&& other) noexcept;
  TXmlDoc& operator=(TXmlDoc&& other) noexcept;

  // The text before the first tag.
  const QString& LeadText() const { return leadText_; }
  // The first tag, or null for a document without tags.
  TXmlTag* First() const { return first_; }

  // With an empty name, First(); otherwise First()->FindNext(name). The first tag of
  // the document is therefore never found by name: a section that is looked up must
  // follow a declaration or an enclosing root tag.
  TXmlTag* FindTag(const QString& name) const;

  // LeadText, then each tag's TagText and TailText in chain order.
  QString WriteText() const;

  // Lays out the first element that is not a single tag for a human reader: each tag
  // but i, b and em on a line of its own, one space of indent per enclosing element
  // (at most kTidyMaxIndent), runs of three line breaks (CR LF) cut to two, no
  // blanks at line ends in the text after a tag, the closing tags of a, p, b, i, li
  // and em pulled back to the end of their content. Elements named pre or script,
  // comments and tags with an empty name keep their exact text. Only spaces, tabs
  // and CR LF pairs are ever removed or added. Linear in the size of the result.
  void Tidy();

 private:
  friend void ParseText(TXmlDoc& doc, const QString& text);
  friend void LinkTags(TXmlDoc& doc);

  // Lays out `element` and everything inside it (tidy.cpp). Elements named pre,
  // script, "!--" or "" keep their text, content and closing tag exactly.
  static void TidyElement(TXmlTag& element);
  // One tag at its indent: its own lines one space deeper, blank runs cut, and the
  // text before it (the previous tag's TailText) ended as the layout wants.
  static void TidyTag(TXmlTag& tag);

  QString leadText_;
  TXmlTag* first_ = nullptr;
};

// The indent Tidy gives is one space per enclosing element up to this many. Deeper
// tags stand at this indent, so that a document of any depth lays out in time and
// space linear in its size.
inline constexpr int kTidyMaxIndent = 32;

// FindTag on a document that may be missing: null for a null document.
TXmlTag* FindTag(const TXmlDoc* doc, const QString& name);
