/*
 * Checks how text is cut into tags, how a tag's name and role follow from its text, how closing
 * tags are linked to opening ones, and how tags and attributes are looked up. The tests parse
 * small literals and compare the resulting chain through TagTexts, TailTexts and Describe, with
 * CheckInvariants as a general check of the links. Later tests cover moving a document and very
 * large inputs. Writing an untouched document must give back the text it was read from, provided
 * that text held a complete tag.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QStringList>

#include "core/doc/xml_doc.h"
#include "core/doc/xml_reader.h"
#include "core/support/assertion.h"
#include "unit/doc/doc_test_util.h"

using doctest::CheckInvariants;
using doctest::Describe;

namespace {

QString Q(const char16_t* s) { return QString::fromUtf16(s); }

// Follows NextTag from the first tag, so the list is in text order and stays empty for a document
// without tags.
QStringList TagTexts(const TXmlDoc& doc) {
  QStringList out;
  for (const TXmlTag* t = doc.First(); t != nullptr; t = t->NextTag()) out << t->TagText();
  return out;
}

// A tail is the text between a tag and the next one, or the end of the text. With the lead text
// and the tag texts it accounts for the whole input.
QStringList TailTexts(const TXmlDoc& doc) {
  QStringList out;
  for (const TXmlTag* t = doc.First(); t != nullptr; t = t->NextTag()) out << t->TailText();
  return out;
}

// Where tags begin and end: quotes, comments, CDATA, restarts, stray ">".
TEST(DocReader, CutsTheTextIntoTagsAtTheRightPlaces) {
  struct TCase {
    const char16_t* text;
    const char16_t* lead;
    QStringList tags;
    QStringList tails;
  };
  // Inside a tag, double quotes hide both angle brackets but single quotes hide neither. A second
  // "<" outside quotes starts the tag anew, so "a<b<c>d" gives the lead "a<b" and the tag "<c>". A
  // comment's end may not reuse the dashes of its start: "<!-->x-->" runs to the last bracket. A
  // tag that is never finished falls to the tail of the tag before it, and quotes between tags
  // have no effect.
  const TCase cases[] = {
      {u"<a href=\"x>y\">t</a>", u"", {"<a href=\"x>y\">", "</a>"}, {"t", ""}},
      {u"<a href='x>y'>t</a>", u"", {"<a href='x>", "</a>"}, {"y'>t", ""}},
      {u"<x><!-- <b> \"q --></x>", u"", {"<x>", "<!-- <b> \"q -->", "</x>"}, {"", "", ""}},
      {u"<!-->x-->", u"", {"<!-->x-->"}, {""}},
      {u"<!--->-->", u"", {"<!--->-->"}, {""}},
      {u"<!---->", u"", {"<!---->"}, {""}},
      {u"<p>x<!-- never", u"", {"<p>"}, {"x<!-- never"}},
      {u"<r><![CDATA[a<b>\"c\"]]></r>", u"", {"<r>", "<![CDATA[a<b>\"c\"]]>", "</r>"}, {"", "", ""}},
      {u"<![CDATA[]]>", u"", {"<![CDATA[]]>"}, {""}},
      {u"<![CDATA[>]]>", u"", {"<![CDATA[>]]>"}, {""}},
      {u"<![CDATA[x]]", u"", {}, {}},
      {u"lead <x>mid</x> tail", u"lead ", {"<x>", "</x>"}, {"mid", " tail"}},
      {u"a<b<c>d", u"a<b", {"<c>"}, {"d"}},
      {u"x>y<p>", u"x>y", {"<p>"}, {""}},
      {u"\"<p>\"", u"\"", {"<p>"}, {"\""}},
      {u"<a title=\"x>y<b>z\">w", u"", {"<a title=\"x>y<b>z\">"}, {"w"}},
      {u"<p>ok</p><a t=\"x>y", u"", {"<p>", "</p>"}, {"ok", "<a t=\"x>y"}},
      {u"<a <!-- x --> >", u"<a ", {"<!-- x -->"}, {" >"}},
      {u"<!-- \" --><p>", u"", {"<!-- \" -->", "<p>"}, {"", ""}},
      {u"<a\r\nb=\"1\"\r\n>", u"", {"<a\r\nb=\"1\"\r\n>"}, {""}},
      {u"<>", u"", {"<>"}, {""}},
      {u"<><>", u"", {"<>", "<>"}, {"", ""}},
  };
  for (const TCase& c : cases) {
    const QString text = Q(c.text);
    TXmlDoc doc(text);
    EXPECT_EQ(doc.LeadText(), Q(c.lead)) << text.toStdString();
    EXPECT_EQ(TagTexts(doc), c.tags) << text.toStdString();
    EXPECT_EQ(TailTexts(doc), c.tails) << text.toStdString();
    EXPECT_EQ(CheckInvariants(doc), QString()) << text.toStdString();
  }
}

TEST(DocReader, TextWithoutACompleteTagGivesAnEmptyDocument) {
  const char16_t* texts[] = {u"",
                             u"plain text",
                             u"<",
                             u"a < b",
                             u"<p",
                             u"<a href=\"x>",
                             u"<!-- never closed <p>",
                             u"<!-->",
                             u"<!--->",
                             u"<![CDATA[ <a> ]]",
                             u"> only >"};
  for (const char16_t* t : texts) {
    TXmlDoc doc(Q(t));
    // Even where the input held text, none of it is kept as lead text: without a complete tag the
    // document is simply empty.
    EXPECT_EQ(doc.First(), nullptr) << QString::fromUtf16(t).toStdString();
    EXPECT_EQ(doc.LeadText(), QString()) << QString::fromUtf16(t).toStdString();
    EXPECT_EQ(doc.FindTag(QString()), nullptr);
  }
}

// Name, role and single-tag rules of one tag text.
TEST(DocReader, TagNameAndRoleComeFromTheTagText) {
  enum TRole { kOpening, kClosing, kSingle };
  struct TCase {
    const char16_t* text;
    const char16_t* name;
    TRole role;
  };
  // The name runs to the first blank, line break, closing bracket or slash, but a slash in first
  // place belongs to it. A slash just before the closing bracket makes the tag single and outranks
  // a leading one, so "</p/>" is single while "<a/b>" is opening. Otherwise names from the fixed
  // list are single, and a leading slash makes the rest closing. The closing br is not single
  // because its name, "/br", is not in that list.
  const TCase cases[] = {
      {u"<p>", u"p", kOpening},
      {u"<p class=\"x\">", u"p", kOpening},
      {u"</p>", u"/p", kClosing},
      {u"</p >", u"/p", kClosing},
      {u"<br>", u"br", kSingle},
      {u"<BR>", u"BR", kSingle},
      {u"<br/>", u"br", kSingle},
      {u"<Br />", u"Br", kSingle},
      {u"<img src=\"a.gif\" width=\"1\">", u"img", kSingle},
      {u"<meta charset=utf-8>", u"meta", kSingle},
      {u"<input type=text>", u"input", kSingle},
      {u"<hr>", u"hr", kSingle},
      {u"<AREA>", u"AREA", kSingle},
      {u"<x y=\"1\"/>", u"x", kSingle},
      {u"<p/>", u"p", kSingle},
      {u"</p/>", u"/p", kSingle},
      {u"</>", u"/", kSingle},
      {u"</br>", u"/br", kClosing},
      {u"<!-- c -->", u"!--", kSingle},
      {u"<!---->", u"!--", kSingle},
      {u"<![CDATA[x]]>", u"![CDATA[", kSingle},
      {u"<?xml version=\"1.0\"?>", u"?xml", kSingle},
      {u"<?XML version=\"1.0\"?>", u"?XML", kSingle},
      {u"<?xml?>", u"?xml?", kOpening},  // no blank after the name: not the declaration
      {u"<!DOCTYPE html>", u"!DOCTYPE", kSingle},
      {u"<!doctype html>", u"!doctype", kSingle},
      {u"<?pi x?>", u"?pi", kOpening},
      {u"<!-x>", u"!-x", kOpening},
      {u"<>", u"", kSingle},
      {u"< p>", u"", kSingle},
      {u"<\tp>", u"", kSingle},
      {u"<\r\np>", u"", kSingle},
      {u"< /p>", u"", kSingle},
      {u"<a/b>", u"a", kOpening},
      {u"<//x>", u"/", kClosing},
      {u"<a\tb>", u"a", kOpening},
      {u"<a\r\n>", u"a", kOpening},
      {u"<a\"b c\">", u"a\"b", kOpening},
      {u"<ftp>", u"ftp", kOpening},
      {u"<дача сад=\"1\">", u"дача", kOpening},
  };
  for (const TCase& c : cases) {
    TXmlDoc doc(Q(c.text));
    const TXmlTag* t = doc.First();
    ASSERT_NE(t, nullptr) << QString::fromUtf16(c.text).toStdString();
    // These two checks stop the test, since the lines below use the pointer and assume that the
    // text gave exactly one tag.
    ASSERT_EQ(t->NextTag(), nullptr) << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(t->Name(), Q(c.name)) << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(t->IsSingle(), c.role == kSingle) << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(t->IsOpening(), c.role == kOpening) << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(t->IsClosing(), c.role == kClosing) << QString::fromUtf16(c.text).toStdString();
    // Null marks a missing partner only on the side where one is expected: a lone opening tag has
    // no CloseTag, a lone closing tag has no OpenTag, and a single tag returns something from
    // both.
    EXPECT_EQ(t->CloseTag() == nullptr, c.role == kOpening);
    EXPECT_EQ(t->OpenTag() == nullptr, c.role == kClosing);
  }
}

// Which closing tag belongs to which opening tag, and who encloses whom.
TEST(DocReader, LinksClosingTagsToTheInnermostOpenElementOnly) {
  struct TCase {
    const char16_t* text;
    const char* structure;
  };
  // In the structure strings tags are numbered from 0. ">3" is an opening tag closed by tag 3,
  // "<0" a closing tag of tag 0, "?" a tag without partner, a slash after the name a single tag,
  // and "^1" names the enclosing tag. A closing tag is compared with the innermost open element
  // only. In "<a><b></a></b>" the closing a meets b, stays unmatched and closes nothing; then b
  // closes normally and a stays open to the end.
  const TCase cases[] = {
      {u"<html><head></head></html>", "html>3 | head>2^0 | /head<1 | /html<0"},
      {u"<P>x</p>", "P>1 | /p<0"},
      {u"<a><b></a></b>", "a>? | b>3^0 | /a<? | /b<1"},
      {u"<p></br></p>", "p>2 | /br<? | /p<0"},
      {u"<div><br><BR><br/><Br /></div>", "div>5 | br/^0 | BR/^0 | br/^0 | Br/^0 | /div<0"},
      {u"<p><img src=\"a.gif\" width=\"1\"></p>", "p>2 | img/^0 | /p<0"},
      {u"<x>< a><></x>", "x>3 | /^0 | /^0 | /x<0"},
      {u"<x></></x>", "x>2 | //^0 | /x<0"},
      {u"<body><p>one<p>two</body>", "body>? | p>?^0 | p>?^1 | /body<?"},
      {u"<ul><li>a<li>b</ul>", "ul>? | li>?^0 | li>?^1 | /ul<?"},
      {u"</x><a></a></a>", "/x<? | a>2 | /a<1 | /a<?"},
      {u"<a></a ></A>", "a>1 | /a<0 | /A<?"},
      {u"<?xml version=\"1.0\"?><cfg><ftp/></cfg>", "?xml/ | cfg>3 | ftp/^1 | /cfg<1"},
      {u"<?xml?><cfg></cfg>", "?xml?>? | cfg>2^0 | /cfg<1"},
      {u"<a><!-- <b> --></a>", "a>2 | !--/^0 | /a<0"},
      {u"<a><b><c></c></b><d/></a>", "a>6 | b>4^0 | c>3^1 | /c<2 | /b<1 | d/^0 | /a<0"},
      {u"<a></b><b></a></b>", "a>? | /b<? | b>4^0 | /a<? | /b<2"},
      {u"<t><![CDATA[</t>]]></t>", "t>2 | ![CDATA[/^0 | /t<0"},
      {u"<ДАЧА></дача>", "ДАЧА>1 | /дача<0"},
  };
  for (const TCase& c : cases) {
    TXmlDoc doc(Q(c.text));
    EXPECT_EQ(Describe(doc).toStdString(), c.structure) << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(CheckInvariants(doc), QString()) << QString::fromUtf16(c.text).toStdString();
  }
}

TEST(DocReader, DepthCountsTheEnclosingElements) {
  TXmlDoc doc(Q(u"<a><b><c/><d></d></b></a><e/>"));
  // Closing tags report 0 wherever they stand, so the values drop to 0 right after d although its
  // closing tag is still inside b.
  const int expected[] = {0, 1, 2, 2, 0, 0, 0, 0};
  int i = 0;
  for (const TXmlTag* t = doc.First(); t != nullptr; t = t->NextTag(), ++i)
    EXPECT_EQ(t->Depth(), expected[i]) << t->TagText().toStdString();
  EXPECT_EQ(i, 8);
}

TEST(DocReader, ClosingNameIsForOpeningTagsOnly) {
  // After the opening tag this text holds one tag of each kind that must refuse: a closing tag, a
  // single one by name, and a comment.
  TXmlDoc doc(Q(u"<Ftp x=\"1\"></Ftp><br><!-- c -->"));
  const TXmlTag* open = doc.First();
  EXPECT_EQ(open->ClosingName(), Q(u"/Ftp"));
  for (const TXmlTag* t = open->NextTag(); t != nullptr; t = t->NextTag()) {
    // Caught by hand instead of with EXPECT_THROW, because the unit and the message of the
    // exception are checked as well.
    try {
      (void)t->ClosingName();
      ADD_FAILURE() << "no assertion for " << t->TagText().toStdString();
    } catch (const TAssertionFailure& e) {
      EXPECT_EQ(e.Unit(), kUnitText);
      EXPECT_STREQ(e.what(), "Assertion failure (units/UText)");
    }
  }
}

TEST(DocReader, SingleTagNamesAreTheElevenIgnoringCase) {
  // The first eleven entries are the whole list, the remaining five repeat some of them in other
  // case.
  const char16_t* single[] = {u"?xml", u"!--",   u"![CDATA[", u"",      u"area",    u"br",
                              u"img",  u"meta",  u"hr",       u"input", u"!DOCTYPE", u"BR",
                              u"Img",  u"?XML",  u"!doctype", u"![cdata["};
  // Near misses: the comparison covers the whole name, so a closing slash, a trailing slash, a
  // missing character or a lone blank is enough to fall outside the list.
  const char16_t* notSingle[] = {u"p", u"/br", u"link", u"br/", u"?xm", u"!-", u" ", u"col"};
  for (const char16_t* n : single) EXPECT_TRUE(IsSingleTagName(Q(n))) << Q(n).toStdString();
  for (const char16_t* n : notSingle) EXPECT_FALSE(IsSingleTagName(Q(n))) << Q(n).toStdString();
}

// Names fold case by Unicode, never by the user's locale: under a Turkish locale the
// capital I of TITLE still matches the small i of title, and the dotless i matches
// nothing but itself.
TEST(DocReader, NamesFoldCaseByUnicodeWhateverTheLocale) {
  struct TCase {
    const char16_t* name;
    const char16_t* asked;
    bool same;
  };
  // Characters are folded one to one: the Kelvin sign U+212A folds to k, but the sharp s is not
  // expanded to ss. Blanks and length count, as the two ftp rows show.
  const TCase cases[] = {
      {u"title", u"TITLE", true},   {u"TITLE", u"title", true},   {u"Title", u"tItLe", true},
      {u"\u0131", u"I", false},     {u"i", u"\u0130", false},     {u"дача", u"ДАЧА", true},
      {u"k", u"\u212A", true},      {u"stra\u00DFe", u"STRASSE", false},
      {u"ftp", u"ftp ", false},     {u"ftp", u"ft", false},       {u"", u"", true},
  };
  // A default-constructed QLocale copies the current default, which has to be taken before the
  // switch to Turkish.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
  for (const TCase& c : cases) {
    const QString what = Q(c.name) + u'/' + Q(c.asked);
    EXPECT_EQ(XmlNameIs(Q(c.name), Q(c.asked)), c.same) << what.toStdString();
    // The leading r tag is needed because FindTag with a name starts its search behind the first
    // tag.
    TXmlDoc doc(Q(u"<r/><") + Q(c.name) + Q(u" v=\"1\"/>"));
    const TXmlTag* tag = doc.First()->NextTag();
    EXPECT_EQ(tag->NameIs(Q(c.asked)), c.same) << what.toStdString();
    // For an empty name FindTag returns the first tag, here r, and not the tag under test.
    if (!Q(c.asked).isEmpty()) {
      EXPECT_EQ(doc.FindTag(Q(c.asked)) == tag, c.same) << what.toStdString();
    }
  }
  // The default locale is global to the process, so later tests would run under Turkish rules
  // without this. The checks above use EXPECT, which does not leave the function early, so this
  // line is reached when one fails.
  QLocale::setDefault(saved);
}

// The lookups the configuration relies on.
TEST(DocLookup, FindTagAndAttributeAsTheConfigurationUsesThem) {
  struct TCase {
    const char16_t* text;
    const char16_t* section;
    bool found;
    const char16_t* attribute;
    const char16_t* value;
  };
  // The search by name goes through the chain in text order, whatever the nesting, and takes the
  // first match after the first tag. A closing ftp is passed over because its name begins with a
  // slash. Attributes come from the tag text alone, so host="inner" between the tags is not seen.
  // Attribute names must match whole, blanks and breaks around the equals sign are allowed, and a
  // doubled quote inside a value stands for one quote.
  const TCase cases[] = {
      {u"<ftp host=\"a\"/>", u"ftp", false, u"host", u""},  // the first tag is never found
      {u"<?xml version=\"1.0\"?><ftp host=\"a\"/>", u"ftp", true, u"host", u"a"},
      {u"<?xml?><ftp host=\"a\"/>", u"FTP", true, u"HOST", u"a"},
      {u"<?xml?><FTP HOST=\"a\"/>", u"ftp", true, u"host", u"a"},
      {u"<?xml?><ftp host=\"a\"/>", u"ftp", true, u"user", u""},
      {u"<?xml?><ftp host=\"a\"/>", u"data", false, u"host", u""},
      {u"<cfg><x></ftp><ftp host=\"h\"/></cfg>", u"ftp", true, u"host", u"h"},
      {u"<cfg></ftp></cfg>", u"ftp", false, u"host", u""},
      {u"<cfg><ftp>host=\"inner\"</ftp></cfg>", u"ftp", true, u"host", u""},
      {u"<r/><ftp pw=\"a\"\"b\"/>", u"ftp", true, u"pw", u"a\"b"},
      {u"<r/><ftp\r\n  user = \"u\"\r\n  pw=\"p\">", u"ftp", true, u"pw", u"p"},
      {u"<r/><ftp xhost=\"x\" host=\"h\"/>", u"ftp", true, u"host", u"h"},
      {u"<r/><ftp host=\"a\"/><ftp host=\"b\"/>", u"ftp", true, u"host", u"a"},
      {u"<r/><ftp host=\"a\"/>", u"ftp", true, u"", u""},
      {u"<r/><temperature T1=\"Улица\" t2=\"Дом\"/>", u"Temperature", true, u"T2", u"Дом"},
  };
  for (const TCase& c : cases) {
    TXmlDoc doc(Q(c.text));
    const TXmlTag* tag = doc.FindTag(Q(c.section));
    const std::string what = Q(c.text).toStdString() + " / " + Q(c.section).toStdString();
    EXPECT_EQ(tag != nullptr, c.found) << what;
    if (tag != nullptr) {
      EXPECT_TRUE(tag->NameIs(Q(c.section))) << what;
    }
    // The tag is null in the rows where nothing is found; Attribute accepts that and gives an
    // empty value, so callers need no check of their own.
    EXPECT_EQ(Attribute(tag, Q(c.attribute)), Q(c.value)) << what;
    // The free function FindTag must agree with the member.
    EXPECT_EQ(Attribute(FindTag(&doc, Q(c.section)), Q(c.attribute)), Q(c.value)) << what;
  }
}

TEST(DocLookup, EmptyNamesMissingDocumentsAndTheChainEnd) {
  TXmlDoc doc(Q(u"lead<a><b/></a>"));
  // An empty name matches any tag and, unlike a real name, also the first one.
  EXPECT_EQ(doc.FindTag(QString()), doc.First());
  EXPECT_EQ(FindTag(nullptr, Q(u"a")), nullptr);
  EXPECT_EQ(Attribute(nullptr, Q(u"a")), QString());
  const TXmlTag* a = doc.First();
  // FindNext starts behind its own tag, so an empty name gives the direct neighbour, and the name
  // of the last a finds nothing.
  EXPECT_EQ(a->FindNext(QString()), a->NextTag());
  EXPECT_EQ(a->FindNext(Q(u"a")), nullptr) << "never the tag it starts from";
  EXPECT_EQ(a->FindNext(Q(u"/A")), a->NextTag()->NextTag());
  const TXmlTag* last = a->NextTag()->NextTag();
  EXPECT_EQ(last->FindNext(QString()), nullptr);
  // At either end of the chain Walk stays where it is and reports 0 moves: positive counts go
  // towards the start, negative ones towards the end.
  int steps = 1;
  EXPECT_EQ(a->Walk(steps), a);
  EXPECT_EQ(steps, 0);
  steps = -1;
  EXPECT_EQ(last->Walk(steps), last);
  EXPECT_EQ(steps, 0);
  TXmlDoc empty{QString()};
  EXPECT_EQ(empty.FindTag(QString()), nullptr);
  EXPECT_EQ(empty.FindTag(Q(u"a")), nullptr);
}

TEST(DocLookup, MovedDocumentKeepsItsTagsOnce) {
  TXmlDoc a(Q(u"x<p>t</p>"));
  TXmlDoc b(std::move(a));
  // Reading the source after the move is intended: a moved-from document must be left without tags
  // but still usable.
  EXPECT_EQ(a.First(), nullptr);
  EXPECT_EQ(b.WriteText(), Q(u"x<p>t</p>"));
  TXmlDoc c(Q(u"<q/>"));
  // The target already has a tag of its own, which has to be gone afterwards and must not be
  // joined with the new ones.
  c = std::move(b);
  EXPECT_EQ(c.WriteText(), Q(u"x<p>t</p>"));
  EXPECT_EQ(b.WriteText(), QString());
}

// Hostile input: deep nesting, quotes that never close, junk. Nothing recurses on the
// nesting, nothing fails, the text comes back whole.
TEST(DocReader, HundredThousandNestedOpeningTags) {
  const int n = 100000;
  struct TCase {
    const char* what;
    QString text;
    bool closed;
  };
  const TCase cases[] = {
      {"never closed", Q(u"<a>").repeated(n), false},
      {"all closed", Q(u"<a>").repeated(n) + Q(u"</a>").repeated(n), true},
  };
  for (const TCase& c : cases) {
    TXmlDoc doc(c.text);
    EXPECT_EQ(doc.WriteText(), c.text) << c.what;
    const TXmlTag* first = doc.First();
    // Last returns the general link type; the cast back on the next line is valid because the
    // document's chain consists of tags.
    TChainLink* lastLink = const_cast<TXmlTag*>(first)->Last();
    const TXmlTag* last = static_cast<const TXmlTag*>(lastLink);
    if (c.closed) {
      EXPECT_EQ(first->CloseTag(), last) << c.what;
      EXPECT_EQ(last->OpenTag(), first) << c.what;
    } else {
      EXPECT_EQ(first->CloseTag(), nullptr) << c.what;
      // With no closing tag, each element lies inside the one before it, so the last of 100000 has
      // 99999 around it.
      EXPECT_EQ(last->Depth(), n - 1) << c.what;
    }
    EXPECT_EQ(CheckInvariants(doc), QString()) << c.what;
    // Only the indent limit keeps this output small: unlimited, the indents would add up to 0 + 1
    // + ... + 99999, about 5 billion blanks.
    doc.Tidy();
    EXPECT_EQ(doctest::Stripped(doc.WriteText()), doctest::Stripped(c.text)) << c.what;
  }
}

TEST(DocReader, QuoteThatNeverClosesHidesTheRestOfTheText) {
  // The repeated part is 11 characters long, so 550000 characters follow the open quote.
  const QString rest = Q(u"<x>text</x>").repeated(50000);
  const QString text = Q(u"<p>ok</p><a title=\"") + rest;
  TXmlDoc doc(text);
  // None of the 50000 x elements may turn up as tags. The quote covers them to the end, and the
  // text from the unfinished a onwards becomes the tail of the closing p.
  EXPECT_EQ(TagTexts(doc), QStringList({"<p>", "</p>"}));
  EXPECT_EQ(doc.First()->NextTag()->TailText(), Q(u"<a title=\"") + rest);
  EXPECT_EQ(doc.WriteText(), text);
}

}  // namespace
