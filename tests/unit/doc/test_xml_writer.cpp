#include <gtest/gtest.h>

#include "core/doc/xml_doc.h"
#include "unit/doc/doc_test_util.h"

namespace {

QString Q(const char16_t* s) { return QString::fromUtf16(s); }

// Reading and writing back gives the text unchanged whenever it holds a complete tag,
// whatever sits before, between and after the tags.
TEST(DocWriter, WritesBackWhatWasReadCharacterForCharacter) {
  const char16_t* texts[] = {
      u"<a>",
      u"<>",
      u"lead only before <br>",
      u"<br> trailing only",
      u"  \r\n<?xml version=\"1.0\"?>\r\n<cfg>\r\n  <ftp host=\"h\"/>\r\n</cfg>\r\n",
      u"a<b<c>d<e",
      u"x>y<p>z>w",
      u"<p>unclosed <!-- comment",
      u"<p>unclosed <![CDATA[ cdata",
      u"<p>unclosed <a href=\"quote",
      u"<a href='x>y'>t</a>",
      u"<!-->x--><!--->--><!---->",
      u"<![CDATA[]]><![CDATA[>]]]]><![CDATA[>]]>",
      u"<a><b></a></b></c>",
      u"\"<p>\"\"</p>\"",
      u"<дача>Улица — 21.6 гр</дача>",
      u"<a>\U0001F600<b/>\U0001F600",
      u"\r\n\r\n<a>\n\n\r\r</a>\t\t",
  };
  for (const char16_t* t : texts) {
    const QString text = Q(t);
    TXmlDoc doc(text);
    ASSERT_NE(doc.First(), nullptr) << text.toStdString();
    EXPECT_EQ(doc.WriteText(), text) << text.toStdString();
  }
}

TEST(DocWriter, ZeroCharactersAreOrdinaryText) {
  const QString text = QString::fromUtf16(u"\0<x>\0<y a=\"\0\">\0</x>\0", 20);
  TXmlDoc doc(text);
  EXPECT_EQ(doc.LeadText(), QString(QChar(0)));
  EXPECT_EQ(doc.WriteText(), text);
}

TEST(DocWriter, DocumentWithoutTagsWritesTheEmptyText) {
  for (const char16_t* t : {u"", u"text", u"<", u"a <b", u"<!-- x", u"<a \">\""}) {
    TXmlDoc doc(Q(t));
    EXPECT_EQ(doc.WriteText(), QString()) << Q(t).toStdString();
  }
}

TEST(DocWriter, WritesALargeDocumentWhole) {
  QString text;
  for (int i = 0; i < 20000; ++i)
    text += QStringLiteral("<row n=\"%1\">value %1</row>\r\n").arg(i);
  text = Q(u"<?xml?>\r\n<table>\r\n") + text + Q(u"</table>");
  TXmlDoc doc(text);
  EXPECT_EQ(doc.WriteText(), text);
}

}  // namespace
