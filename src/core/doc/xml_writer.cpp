#include <climits>

#include "core/doc/xml_doc.h"
#include "core/support/containers.h"

QString TXmlDoc::WriteText() const {
  // One pass to size the buffer, so that the text is copied once and never regrown.
  qsizetype total = leadText_.size();
  for (const TXmlTag* tag = first_; tag != nullptr; tag = tag->NextTag())
    total += tag->TagText().size() + tag->TailText().size();
  if (total > INT_MAX) {
    // Beyond what the 32-bit text builder counts; build the text directly.
    QString text;
    text.reserve(total);
    text += leadText_;
    for (const TXmlTag* tag = first_; tag != nullptr; tag = tag->NextTag())
      text.append(tag->TagText()).append(tag->TailText());
    return text;
  }
  TWideString buffer{int(total)};
  buffer.Append(leadText_);
  for (const TXmlTag* tag = first_; tag != nullptr; tag = tag->NextTag()) {
    buffer.Append(tag->TagText());
    buffer.Append(tag->TailText());
  }
  return buffer.GetText();
}
