#pragma once

#include <QString>

#include "core/doc/xml_doc.h"

// The tolerant reader shared by the configuration file and the status page. It never
// rejects input and resolves no entities; attributes stay in the tag text.
//
// ParseText cuts `text` into tags and appends them to `doc`, which must be empty.
// A tag runs from "<" to the first ">" outside double quotes (single quotes have no
// role); a comment "<!--" runs to the first "-->" whose ">" stands at least six
// places after its "<"; a CDATA section "<![CDATA[" to the first "]]>" at least
// eleven places after. A "<" outside quotes inside an unfinished tag starts the tag
// anew, a ">" outside any tag is text, and a tag that never ends is not a tag: its
// text stays in the text after the last tag (or, when there is no tag at all, the
// document stays empty).
void ParseText(TXmlDoc& doc, const QString& text);

// Lays the element structure over the chain: each closing tag is paired with the
// innermost open element when the names match (ignoring case) and closes nothing
// otherwise; elements are never closed implicitly. Sets Parent and Depth of each
// opening and single tag. Iterative: any nesting depth is safe.
void LinkTags(TXmlDoc& doc);

// The names of tags that always stand alone (compared ignoring case): "?xml", "!--",
// "![CDATA[", "", "area", "br", "img", "meta", "hr", "input", "!DOCTYPE".
bool IsSingleTagName(QStringView name);
