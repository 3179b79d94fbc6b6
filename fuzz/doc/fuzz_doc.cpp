// The document model under the address and undefined-behaviour sanitizers, on the
// corpus, on random markup, on mutated corpus files and on hostile input. For every
// text:
//   - the reader cuts the same tags as a plain scan of the tag rules written out here
//     (1-based positions, one flag per state), and the chain keeps its invariants;
//   - reading and writing back gives the text unchanged when it holds a complete tag,
//     and the empty text when it holds none;
//   - the layout pass moves only blanks and line breaks, and agrees with the plain
//     step-by-step layout on small texts.
// Leaks and double frees of the tag chains are caught by the sanitizers.
#include <gtest/gtest.h>

#include "support/emulation.h"

#include <QString>
#include <QStringList>
#include <random>
#include <utility>
#include <vector>

#include "core/doc/xml_doc.h"
#include "unit/doc/doc_test_util.h"

namespace {

// All properties of one text; `withOracle` also lays it out step by step (quadratic).
::testing::AssertionResult Check(const QString& text, bool withOracle) {
  const QString broken = doctest::BrokenProperty(text, withOracle);
  if (broken.isEmpty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << broken.toStdString();
}

std::string Excerpt(const QString& s) { return s.left(300).toStdString(); }

QStringList Corpus() {
  const QString dir = doctest::CorpusDir();
  QStringList texts;
  for (const char* name : {"status_page.html", "status_page_nophoto.html", "tarnhof.xml", "broken_nesting.html",
                           "unclosed_quote.html", "comments_cdata.xml", "blank_runs.html", "lf_page.html"}) {
    const QString text = doctest::ReadUtf8(dir + QString::fromLatin1(name));
    EXPECT_FALSE(text.isEmpty()) << name;
    texts << text;
  }
  return texts;
}

// Pieces that markup is made of, weighted toward the ones the rules turn on.
const QStringList& Tokens() {
  static const QStringList tokens = {
      "<", ">", "\"", "'", "/", "/>", "</", "<!--", "-->", "--", "-", "<![CDATA[", "]]>", "]]", "]",
      "!", "?", "=", " ", "  ", "\t", "\r\n", "\r\n\r\n\r\n", "\r", "\n", "x", "text", "Дача", "\U0001F600",
      "a", "b", "i", "em", "p", "li", "br", "BR", "img", "pre", "script", "div", "?xml", "!DOCTYPE",
      "href=\"x\"", "<p>", "</p>", "<b>", "</b>", "<br>", "<br/>", "<pre>", "</pre>", "<script>", "</script>",
      "<li>", "</li>", "<a href=\"h\">", "</a>", "<em>", "</em>", "<i>", "</i>", "<div>", "</div>", "< ", "<>"};
  return tokens;
}

// Elements nested at random, mostly well formed: names the layout treats apart, blank
// runs and line breaks around and inside tags, attributes, now and then a closing tag
// left out, doubled or crossed, comments and declarations.
QString RandomElements(std::mt19937& rng, int elements) {
  static const QStringList names = {"a", "b", "i", "em", "p", "li", "ul", "div", "span", "pre", "script",
                                    "td", "tr", "table", "body", "html", "B", "Li", "PRE"};
  static const QStringList singles = {"<br>", "<BR/>", "<img src=\"x\">", "<hr/>", "<!-- c -->", "<x/>", "< e>",
                                      "<![CDATA[ c ]]>"};
  static const QStringList gaps = {"", "", " ", "\t", "\r\n", "  \r\n  ", "\r\n\r\n\r\n", "\r\n\r\n\r\n\r\n \t",
                                   "text", " word  ", "x\r\ny", "\r\n\t\r\n "};
  auto any = [&](const QStringList& list) { return list[int(rng() % quint32(list.size()))]; };
  QString s = rng() % 3 == 0 ? QStringLiteral("<?xml version=\"1.0\"?>") + any(gaps) : QString();
  QStringList open;
  for (int k = 0; k < elements; ++k) {
    s += any(gaps);
    const quint32 roll = rng() % 10;
    if (roll < 4 || open.isEmpty()) {
      const QString name = any(names);
      s += u'<' + name + (rng() % 3 == 0 ? QStringLiteral(" class=\"c\"\r\n  id=\"i\"") : QString()) +
           any(gaps).left(rng() % 2 ? 0 : 2) + u'>';
      open << name;
    } else if (roll < 6) {
      s += any(singles);
    } else if (roll < 9) {
      s += QStringLiteral("</") + open.takeLast() + u'>';
    } else {
      // Left out, doubled, crossed or stray closing tags.
      const quint32 fault = rng() % 3;
      if (fault == 0) open.removeLast();
      else if (fault == 1) s += QStringLiteral("</") + any(names) + u'>';
      else if (open.size() >= 2) s += QStringLiteral("</") + open[open.size() - 2] + u'>';
    }
  }
  while (!open.isEmpty() && rng() % 8 != 0) s += any(gaps) + QStringLiteral("</") + open.takeLast() + u'>';
  return s + any(gaps);
}

QString RandomMarkup(std::mt19937& rng, int pieces) {
  std::uniform_int_distribution<int> pick(0, int(Tokens().size()) - 1);
  QString s;
  for (int i = 0; i < pieces; ++i) s += Tokens()[pick(rng)];
  return s;
}

// Any 16-bit values: zero, controls, lone surrogates, noncharacters.
QString BinaryJunk(std::mt19937& rng, int length) {
  std::uniform_int_distribution<int> unit(0, 0xFFFF);
  std::uniform_int_distribution<int> ascii(0, 127);
  QString s;
  for (int i = 0; i < length; ++i) s += QChar(char16_t(i % 3 == 0 ? unit(rng) : ascii(rng)));
  return s;
}

QString Mutate(const QString& text, std::mt19937& rng) {
  QString s = text;
  const int edits = 1 + int(rng() % 8);
  for (int k = 0; k < edits; ++k) {
    const qsizetype at = s.isEmpty() ? 0 : qsizetype(rng() % quint32(s.size() + 1));
    switch (rng() % 5) {
      case 0:  // delete a short stretch
        s.remove(at, 1 + qsizetype(rng() % 12));
        break;
      case 1:  // insert a token
        s.insert(at, Tokens()[int(rng() % quint32(Tokens().size()))]);
        break;
      case 2:  // replace one character by markup
        if (at < s.size()) s[at] = QChar(u"<>\"/-![] \r\n"[rng() % 12]);
        break;
      case 3: {  // duplicate a stretch elsewhere
        const QString piece = s.mid(at, 1 + qsizetype(rng() % 80));
        s.insert(s.isEmpty() ? 0 : qsizetype(rng() % quint32(s.size() + 1)), piece);
        break;
      }
      default:  // cut the text short
        s.truncate(at);
        break;
    }
  }
  return s;
}

TEST(DocFuzz, CorpusKeepsEveryProperty) {
  for (const QString& text : Corpus()) EXPECT_TRUE(Check(text, true)) << Excerpt(text);
}

TEST(DocFuzz, RandomMarkup) {
  std::mt19937 rng(20240501);
  for (int i = 0; i < 3000; ++i) {
    const QString text = RandomMarkup(rng, 1 + int(rng() % 60));
    ASSERT_TRUE(Check(text, true)) << "case " << i << ": " << Excerpt(text);
  }
}

TEST(DocFuzz, RandomElements) {
  std::mt19937 rng(8036);
  for (int i = 0; i < 3000; ++i) {
    const QString text = RandomElements(rng, 1 + int(rng() % 40));
    ASSERT_TRUE(Check(text, true)) << "case " << i << ": " << Excerpt(text);
  }
}

TEST(DocFuzz, MutatedCorpus) {
  std::mt19937 rng(77);
  const QStringList corpus = Corpus();
  for (int i = 0; i < 2000; ++i) {
    const QString text = Mutate(corpus[i % corpus.size()], rng);
    ASSERT_TRUE(Check(text, true)) << "case " << i << ": " << Excerpt(text);
  }
}

TEST(DocFuzz, BinaryJunk) {
  std::mt19937 rng(5);
  for (int i = 0; i < 1000; ++i) {
    const QString text = BinaryJunk(rng, int(rng() % 400));
    ASSERT_TRUE(Check(text, true)) << "case " << i;
  }
}

// Inputs that would break a reader or a layout that recursed on the nesting or walked
// the chain once per tag. Each one is read, checked, laid out, written and freed.
TEST(DocFuzz, HostileInput) {
  if (SanitizerShadowShortUnderQemu())
    GTEST_SKIP() << "AddressSanitizer on 32-bit ARM under qemu-user cannot map its shadow for this test's large inputs";
  const int n = 100000;
  struct TCase {
    const char* what;
    QString text;
  };
  const TCase cases[] = {
      {"a lone <", QStringLiteral("<")},
      {"a lone > and <", QStringLiteral("><")},
      {"100 000 nested opening tags", QStringLiteral("<a>").repeated(n)},
      {"100 000 nested elements closed", QStringLiteral("<a>\r\n").repeated(n) + QStringLiteral("</a>\r\n").repeated(n)},
      {"100 000 nested opening tags under a pre", QStringLiteral("<div><pre>") + QStringLiteral("<a>").repeated(n)},
      {"100 000 unmatched closing tags", QStringLiteral("<r>") + QStringLiteral("</x>\r\n").repeated(n)},
      {"100 000 single tags in one element", QStringLiteral("<r>") + QStringLiteral("<br> t ").repeated(n)},
      {"a quote that never closes", QStringLiteral("<p>ok</p><a title=\"") + QStringLiteral("<x>t</x>").repeated(n)},
      {"a comment that never closes", QStringLiteral("<p><!--") + QStringLiteral("<x>--").repeated(n)},
      {"a CDATA section that never closes", QStringLiteral("<p><![CDATA[") + QStringLiteral("<x>]]").repeated(n)},
      {"100 000 tag starts", QStringLiteral("<").repeated(n) + QStringLiteral(">")},
      {"one tag of 400 000 line breaks", QStringLiteral("<a") + QStringLiteral("\r\n").repeated(4 * n) +
                                             QStringLiteral("><b/>")},
  };
  for (const TCase& c : cases) EXPECT_TRUE(Check(c.text, false)) << c.what;
}

}  // namespace
