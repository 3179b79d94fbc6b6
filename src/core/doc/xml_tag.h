#pragma once

#include <QString>
#include <QStringView>

#include "core/doc/chain_link.h"

class TXmlDoc;

// Tag names compare equal ignoring letter case (Unicode case folding, the same on
// every machine whatever its locale), for tags and for attribute names alike.
bool XmlNameIs(QStringView name, QStringView other);

// One tag of a document: its own text, the plain text that follows it up to the next
// tag, and the element structure laid over the chain as non-owning links.
//
// Roles, told by the two element links alone:
//   opening tag  OpenTag() == this, CloseTag() its matching closing tag or null
//   closing tag  CloseTag() == this, OpenTag() its matching opening tag or null
//   single tag   OpenTag() == CloseTag() == this ("/>" at the end, a comment, a
//                CDATA section, a declaration, or a name such as br, img, meta)
// At least one of the two links always points to the tag itself.
//
// Tags are made by the reader and owned by their document; the links stay valid for
// the document's lifetime.
class TXmlTag : public TChainLink {
 public:
  // A tag from its complete text, "<" through ">". Name and role are taken from the
  // text; Parent, the partner link and TailText are left empty for the reader.
  explicit TXmlTag(const QString& tagText);

  // The name as cut from the text: "p", "/p" for a closing tag (the slash stays),
  // "!--" for a comment, "![CDATA[" for a CDATA section, "" for "<>" or "< ...>".
  const QString& Name() const { return name_; }
  // The complete tag text, quotes and line breaks included.
  const QString& TagText() const { return tagText_; }
  // The text after the tag up to the "<" of the next tag (to the end for the last).
  const QString& TailText() const { return tailText_; }
  TXmlTag* OpenTag() const { return openTag_; }
  TXmlTag* CloseTag() const { return closeTag_; }
  // The innermost opening tag still open when this tag was read; null at top level
  // and for every closing tag.
  TXmlTag* Parent() const { return parent_; }
  // Number of tags reached by following Parent links from this tag (0 at top level
  // and for closing tags).
  int Depth() const { return depth_; }

  TXmlTag* NextTag() const { return static_cast<TXmlTag*>(Next()); }
  TXmlTag* PrevTag() const { return static_cast<TXmlTag*>(Prev()); }

  // Name equal to `s`, ignoring case.
  bool NameIs(QStringView s) const { return XmlNameIs(name_, s); }
  bool IsSingle() const { return openTag_ == this && closeTag_ == this; }
  // An opening tag that is not single (matched or not).
  bool IsOpening() const { return openTag_ == this && closeTag_ != this; }
  // A closing tag (matched or not).
  bool IsClosing() const { return closeTag_ == this && openTag_ != this; }
  // "/" + Name. Only an opening tag may be asked; anything else is a programming
  // error, TAssertionFailure(kUnitText).
  QString ClosingName() const;

  // The first tag after this one whose name is `name` (ignoring case); with an empty
  // name simply the next tag; null at the end. This tag itself is never a candidate.
  // Closing tags keep their slash, so "ftp" finds only opening or single ftp tags.
  TXmlTag* FindNext(const QString& name) const;

  // The value of the first NAME="value" pair named `name` (ignoring case) in this
  // tag's own text, doubled quotes read as one; empty when missing.
  QString Attribute(const QString& name) const;

 private:
  friend class TXmlDoc;
  friend void ParseText(TXmlDoc& doc, const QString& text);
  friend void LinkTags(TXmlDoc& doc);

  QString name_;
  TXmlTag* openTag_ = nullptr;
  TXmlTag* closeTag_ = nullptr;
  QString tagText_;
  QString tailText_;
  TXmlTag* parent_ = nullptr;
  int depth_ = 0;
};

// Attribute of a tag that may be missing (a FindTag that found nothing): the empty
// text for a null tag, else tag->Attribute(name).
QString Attribute(const TXmlTag* tag, const QString& name);
