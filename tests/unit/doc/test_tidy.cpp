/*
 * Checks how a parsed document is laid out again: line breaks before tags, indents by nesting
 * depth, shortened runs of blank lines, and the parts that must keep their text. Most tests are
 * tables of input and expected text that CheckLayouts sends through Tidied, which parses, tidies
 * and writes back. Deep nesting and the corpus files are also compared with TTidyOracle, a second
 * implementation of the same layout. Expected strings spell a line break as CR LF, the only form
 * the layout treats as one.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "core/doc/tidy_text.h"
#include "core/doc/xml_doc.h"
#include "unit/doc/doc_test_util.h"

using doctest::Stripped;

namespace {

QString Q(const char16_t* s) { return QString::fromUtf16(s); }

QString Tidied(const QString& text) {
  // Tidy changes the document in place, so the text has to be written out after it.
  TXmlDoc doc(text);
  doc.Tidy();
  return doc.WriteText();
}

// Line breaks shown as "|" so that a failing layout reads on one line.
std::string Show(const QString& s) {
  // Only the CR LF pair is replaced; a lone CR or LF stays in the output and so remains visible as
  // a difference.
  QString t = s;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("|"));
  return t.toStdString();
}

struct TLayoutCase {
  const char* what;
  const char16_t* text;
  const char16_t* expect;
};

void CheckLayouts(const TLayoutCase* begin, const TLayoutCase* end) {
  for (const TLayoutCase* c = begin; c != end; ++c) {
    // The first check compares the exact layout. The other two compare the result with the input
    // instead, so they still catch lost or altered content when an expected string in the table is
    // itself mistaken.
    const QString out = Tidied(Q(c->text));
    EXPECT_EQ(Show(out), Show(Q(c->expect))) << c->what;
    EXPECT_EQ(Stripped(out), Stripped(Q(c->text))) << c->what;
    EXPECT_EQ(doctest::WithoutBlanksAndBreaks(out), doctest::WithoutBlanksAndBreaks(Q(c->text))) << c->what;
  }
}

TEST(DocTidyText, BlankAndLineHelpers) {
  struct TCase {
    const char16_t* in;
    const char16_t* left;
    const char16_t* right;
    const char16_t* starts;
    const char16_t* ends;
  };
  // The line helpers work only next to a line break. TrimLineStarts cuts blanks after a break but
  // keeps those at the very start of the text, and TrimLineEnds cuts blanks before a break but
  // keeps those at the very end. The third row shows both: the two blanks before a survive the
  // former, the tab after c the latter.
  const TCase cases[] = {
      {u"", u"", u"", u"", u""},
      {u" \t a b \t ", u"a b \t ", u" \t a b", u" \t a b \t ", u" \t a b \t "},
      {u"  a  \r\n  b  \r\n\t c\t", u"a  \r\n  b  \r\n\t c\t", u"  a  \r\n  b  \r\n\t c",
       u"  a  \r\nb  \r\nc\t", u"  a\r\n  b\r\n\t c\t"},
      {u" \r\n \r\n ", u"\r\n \r\n ", u" \r\n \r\n", u" \r\n\r\n", u"\r\n\r\n "},
      // A lone CR or LF is not a line break.
      {u"a \n b \r c", u"a \n b \r c", u"a \n b \r c", u"a \n b \r c", u"a \n b \r c"},
      {u"a \r\r\n b", u"a \r\r\n b", u"a \r\r\n b", u"a \r\r\nb", u"a \r\r\n b"},
  };
  for (const TCase& c : cases) {
    const QString in = Q(c.in);
    EXPECT_EQ(Show(TrimLeftBlanks(in)), Show(Q(c.left))) << Show(in);
    EXPECT_EQ(Show(TrimRightBlanks(in)), Show(Q(c.right))) << Show(in);
    EXPECT_EQ(Show(TrimLineStarts(in)), Show(Q(c.starts))) << Show(in);
    EXPECT_EQ(Show(TrimLineEnds(in)), Show(Q(c.ends))) << Show(in);
  }
}

TEST(DocTidy, IndentsEachTagByItsEnclosingElements) {
  // A tag is indented by one space for each enclosing element, and later lines of its own text or
  // of the text after it go one deeper. With c inside s inside r, c stands at two spaces and the
  // line y at three. The same rule puts one blank after the final break behind the closing html
  // tag, whose depth is 0. Closing tags do not get a new line, they only have an existing one
  // indented.
  const TLayoutCase cases[] = {
      {"head one space, title two", u"<html><head><title>T</title></head></html>",
       u"<html>\r\n <head>\r\n  <title>T</title></head></html>"},
      {"closing tags after a line break take the indent of their opening tag",
       u"<html>\r\n<head>\r\n<title>T</title>\r\n</head>\r\n</html>\r\n",
       u"<html>\r\n <head>\r\n  <title>T</title>\r\n </head>\r\n</html>\r\n "},
      {"old indents and trailing blanks go, lines of a text stand one deeper",
       u"<r>   \r\n      <s>  x  \r\n      y  \r\n   </s>\t\r\n</r>",
       u"<r>\r\n <s>  x\r\n  y\r\n </s>\r\n</r>"},
      {"second line of a text after a tag two elements deep: three spaces",
       u"<r><s><c>x\r\ny</c></s></r>", u"<r>\r\n <s>\r\n  <c>x\r\n   y</c></s></r>"},
      {"continuation lines inside a tag text", u"<a><img\r\n    src=\"x\"\r\n\r\n  alt=\"y\"></a>",
       u"<a>\r\n <img\r\n  src=\"x\"\r\n  \r\n  alt=\"y\"></a>"},
      {"single tags start a line too", u"<p>a<br>b<hr/>c</p>", u"<p>a\r\n <br>b\r\n <hr/>c</p>"},
  };
  CheckLayouts(std::begin(cases), std::end(cases));
}

TEST(DocTidy, BlankLineRunsAreShortened) {
  // The rows fit n / 2 + 1 in whole numbers for a run of n breaks: 3 gives 2, 4 gives 3 and 6
  // gives 4. Blanks between the breaks are removed first, otherwise they would split a run into
  // single breaks. Within a tag text the run shrinks the same way, but the empty line keeps its
  // indent.
  const TLayoutCase cases[] = {
      {"two breaks stay", u"<a>\r\n\r\nx</a>", u"<a>\r\n\r\n x</a>"},
      {"three become two", u"<a>\r\n\r\n\r\nx</a>", u"<a>\r\n\r\n x</a>"},
      {"four become three", u"<a>\r\n\r\n\r\n\r\nx</a>", u"<a>\r\n\r\n\r\n x</a>"},
      {"six become four", u"<a>\r\n\r\n\r\n\r\n\r\n\r\nx</a>", u"<a>\r\n\r\n\r\n\r\n x</a>"},
      {"blank lines holding blanks count too", u"<a>\r\n \r\n\t\r\n  x</a>", u"<a>\r\n\r\n x</a>"},
      {"inside a tag text empty lines keep the indent", u"<a\r\n\r\n\r\nb=\"1\">",
       u"<a\r\n \r\n b=\"1\">"},
  };
  CheckLayouts(std::begin(cases), std::end(cases));
}

TEST(DocTidy, InlineTagsAndPulledBackClosingTags) {
  // Two name lists are at work. Opening i, b and em get no break before them, while closing p, li,
  // a, b, i and em lose one break, with its blanks, that stands before them. In the case with two
  // breaks after "one", exactly one is left. The closing span is in neither list, so its break
  // stays and only the indent changes.
  const TLayoutCase cases[] = {
      {"no line break before i, b or em, in any case", u"<p>x<b>b</b><I>i</I><em>e</em><EM>E</EM></p>",
       u"<p>x<b>b</b><I>i</I><em>e</em><EM>E</EM></p>"},
      {"blanks before an inline tag go", u"<p>Text <b>bold</b> <i>it</i></p>",
       u"<p>Text<b>bold</b><i>it</i></p>"},
      {"a closing p on its own line moves back to its content", u"<div><p>one\r\n   </p></div>",
       u"<div>\r\n <p>one</p></div>"},
      {"closing li, a, b, i, em likewise",
       u"<ul><li>x  \r\n</li><li><a>y\r\n</a></li><li><b>z \r\n </b><i>w\r\n</i><em>v\r\n</em></li></ul>",
       u"<ul>\r\n <li>x</li>\r\n <li>\r\n  <a>y</a></li>\r\n <li><b>z</b><i>w</i><em>v</em></li></ul>"},
      {"only one line break is pulled back", u"<div><p>one\r\n\r\n</p></div>",
       u"<div>\r\n <p>one\r\n</p></div>"},
      {"other closing tags stay where the text leaves them", u"<div><span>s\r\n  </span></div>",
       u"<div>\r\n <span>s\r\n </span></div>"},
      {"an unmatched closing p is not laid out; the closing b after it still pulls back",
       u"<div>\r\n<b>x</p>\r\n  </b></div>", u"<div>\r\n <b>x</p></b></div>"},
  };
  CheckLayouts(std::begin(cases), std::end(cases));
}

TEST(DocTidy, PreScriptCommentsAndEmptyNamesKeepTheirText) {
  // Protection covers the text between the opening and closing tag, including tags nested in it
  // and blanks before the closing tag. It ends there: the three blanks after the closing pre
  // belong to the next tag and turn into a break with one space.
  const TLayoutCase cases[] = {
      {"pre, script and a comment inside an element",
       u"<div><pre>\r\n  a  \r\n\r\n\r\n\r\n b</pre><script> x\r\n  y</script><!--\r\n  c  \r\n--></div>",
       u"<div><pre>\r\n  a  \r\n\r\n\r\n\r\n b</pre><script> x\r\n  y</script><!--\r\n  c  \r\n--></div>"},
      {"tags inside pre are not laid out, nor its closing tag",
       u"<div><PRE><p>x</p>\r\n   <b>y</b>\r\n  </PRE></div>",
       u"<div><PRE><p>x</p>\r\n   <b>y</b>\r\n  </PRE></div>"},
      {"the tag after pre still ends the text before it", u"<div><pre> p </pre>   <p>x</p></div>",
       u"<div><pre> p </pre>\r\n <p>x</p></div>"},
      {"a tag with an empty name", u"<div>< x\r\n  y><p>z</p></div>", u"<div>< x\r\n  y>\r\n <p>z</p></div>"},
      {"a root named script is left alone", u"<script>\r\n  <p>x</p>\r\n</script>",
       u"<script>\r\n  <p>x</p>\r\n</script>"},
  };
  CheckLayouts(std::begin(cases), std::end(cases));
}

TEST(DocTidy, OnlyTheFirstElementThatIsNotSingleIsLaidOut) {
  // The layout runs from the first tag that is not single to its closing tag. Blanks before that
  // first tag are replaced by a break when they follow another tag, as after the comment here, but
  // are kept when they are lead text, as in the last row. If the first such tag is an unmatched
  // closing tag, the range ends with it and nothing moves.
  const TLayoutCase cases[] = {
      {"all single tags: untouched", u"<?xml version=\"1.0\"?>  \r\n   <!-- c -->  <br>\r\n\r\n\r\n\r\n  <BR/> ",
       u"<?xml version=\"1.0\"?>  \r\n   <!-- c -->  <br>\r\n\r\n\r\n\r\n  <BR/> "},
      {"declaration, doctype and comment before the root are passed over",
       u"<?xml version=\"1\"?> <!DOCTYPE html> <!-- c -->  <html><body></body></html>",
       u"<?xml version=\"1\"?> <!DOCTYPE html> <!-- c -->\r\n<html>\r\n <body></body></html>"},
      {"what follows the first element is left alone", u"<a><e/></a>  <c>\r\n   <d/>  </c>",
       u"<a>\r\n <e/></a>  <c>\r\n   <d/>  </c>"},
      {"a first unmatched closing tag is the whole layout", u"</x>  <a><b></b></a>",
       u"</x>  <a><b></b></a>"},
      {"lead text is never touched", u"  lead \r\n  <a> <e/> </a>", u"  lead \r\n  <a>\r\n <e/></a>"},
  };
  CheckLayouts(std::begin(cases), std::end(cases));
}

TEST(DocTidy, UnmatchedTagsOnlyChangeTheIndent) {
  // Indents follow the links made by the reader, not what the names suggest. In the first row body
  // is at 0 and the two unclosed p at 1 and 2, so the closing body counts as a further line of the
  // second p and gets 3. In the last row a never closes, which leaves c at 2 instead of 1.
  const TLayoutCase cases[] = {
      {"an unclosed p nests what follows one step deeper; the closing body stays unmatched",
       u"<body>\r\n<p>one\r\n<p>two\r\n</body>", u"<body>\r\n <p>one\r\n  <p>two\r\n   </body>"},
      {"an unmatched closing tag is not laid out: no indent of its own",
       u"<a>\r\n<s>\r\n</c>\r\n<d/></s></a>", u"<a>\r\n <s>\r\n  </c>\r\n  <d/></s></a>"},
      {"crossed pairs: b closes, a stays open to the end",
       u"<r><a><s>x</a>y</s><c/></r>", u"<r>\r\n <a>\r\n  <s>x</a>y</s>\r\n  <c/></r>"},
  };
  CheckLayouts(std::begin(cases), std::end(cases));
}

TEST(DocTidy, IndentStopsAtTheLimit) {
  // Deep enough to pass the limit: tags numbered kTidyMaxIndent + 1 to kTidyMaxIndent + 7 would be
  // indented further without it.
  const int depth = kTidyMaxIndent + 8;
  QString text;
  for (int i = 0; i < depth; ++i) text += QStringLiteral("<d>");
  for (int i = 0; i < depth; ++i) text += QStringLiteral("</d>");
  const QString out = Tidied(text);
  QString expect = QStringLiteral("<d>");
  // The first tag gets no break since nothing stands before it; tag i gets i blanks up to the
  // limit.
  for (int i = 1; i < depth; ++i)
    expect += QStringLiteral("\r\n") + QString(std::min(i, kTidyMaxIndent), u' ') + QStringLiteral("<d>");
  for (int i = 0; i < depth; ++i) expect += QStringLiteral("</d>");
  EXPECT_EQ(out, expect);
  // The step-by-step pass must apply the limit too, or it could not serve as a reference for deep
  // pages.
  EXPECT_EQ(doctest::TTidyOracle(TXmlDoc(text), kTidyMaxIndent).Run(), expect);
}

// The pages and files of the corpus laid out by the linear pass and by the plain
// step-by-step one agree character for character, and only blanks and line breaks moved.
TEST(DocTidy, CorpusLaysOutAsTheStepByStepPass) {
  const QString dir = doctest::CorpusDir();
  const char* files[] = {"status_page.html", "status_page_nophoto.html", "tarnhof.xml", "broken_nesting.html",
                         "unclosed_quote.html", "comments_cdata.xml", "blank_runs.html", "lf_page.html"};
  for (const char* name : files) {
    const QString text = doctest::ReadUtf8(dir + QString::fromLatin1(name));
    // An empty text would agree with itself in the checks below and let the test pass without
    // testing anything.
    ASSERT_FALSE(text.isEmpty()) << name;
    const QString expect = doctest::TTidyOracle(TXmlDoc(text), kTidyMaxIndent).Run();
    const QString out = Tidied(text);
    EXPECT_EQ(out, expect) << name;
    EXPECT_EQ(Stripped(out), Stripped(text)) << name;
    EXPECT_EQ(doctest::WithoutBlanksAndBreaks(out), doctest::WithoutBlanksAndBreaks(text)) << name;
  }
}

TEST(DocTidy, StatusPageLayout) {
  const QString dir = doctest::CorpusDir();
  // Splitting at the breaks lets the checks below compare whole lines, so an indent that is one
  // blank off makes contains fail.
  const QStringList lines = Tidied(doctest::ReadUtf8(dir + QStringLiteral("status_page.html"))).split(QStringLiteral("\r\n"));
  // Head and body one space in, their children two, the script's own lines untouched.
  EXPECT_TRUE(lines.contains(QStringLiteral(" <head>"))) << lines.join(u'|').toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral(" <body>")));
  EXPECT_TRUE(lines.contains(QStringLiteral("  <meta charset=\"utf-8\"/>")));
  EXPECT_TRUE(lines.contains(QStringLiteral("  month=date.getMonth()+1; if (month<10) month='0'+month;")));
  // Blanks after a tag at the end of a line are cut (those inside a tag text stay).
  static const QRegularExpression blanksAfterTag(QStringLiteral(">[ \t]+$"));
  for (const QString& line : lines) EXPECT_FALSE(blanksAfterTag.match(line).hasMatch()) << line.toStdString();
}

}  // namespace
