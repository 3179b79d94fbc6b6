// Reading, laying out and writing back documents of 100 KB, 1 MB and 10 MB, one kind
// flat (a long page of rows, nesting a few levels deep) and one deep (every element
// opened inside the one before, closed only at the end, so the nesting grows with the
// size). The figure per size is milliseconds per MB of text (2^20 characters), the best of a few runs;
// the ratio of each size to the smallest one shows whether the cost grows faster than
// the text. A third kind is hostile junk that nests ever deeper. Nothing is asserted; each ratio is printed against its limit.
//
//   bench_doc
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/doc/xml_doc.h"

namespace {

constexpr double kMB = 1024.0 * 1024.0;
constexpr double kRatioLimit = 2.0;

// A status page grown to `chars` characters: rows of a table with inline tags, blank
// runs, indents and trailing blanks to lay out, and a script block to keep.
QString FlatDocument(qsizetype chars) {
  QString s = QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<title>Dacha</title>\r\n"
                             "<script>\r\n  var x = 1;  \r\n</script>\r\n</head>\r\n<body>\r\n<table>\r\n");
  s.reserve(chars + 256);
  for (int i = 0; s.size() < chars; ++i) {
    s += QStringLiteral("   <tr class=\"r%1\">  <td>T%1</td><td><b>21.%1</b> gr</td>\r\n"
                        "<td><a href=\"p%1.html\">page\r\n   </a>\r\n\r\n\r\n\r\n</td><td><br/>x  </td></tr>  \r\n")
             .arg(i % 1000);
  }
  s += QStringLiteral("</table>\r\n</body>\r\n</html>\r\n");
  return s;
}

// Elements nested ever deeper, each with a text of two lines, all closed at the end.
QString DeepDocument(qsizetype chars) {
  const QString open = QStringLiteral("<div class=\"d\">  text\r\n  more  \r\n");
  const QString close = QStringLiteral("</div>\r\n");
  const qsizetype depth = std::max<qsizetype>(1, chars / (open.size() + close.size()));
  QString s;
  s.reserve(depth * (open.size() + close.size()));
  for (qsizetype i = 0; i < depth; ++i) s += open;
  for (qsizetype i = 0; i < depth; ++i) s += close;
  return s;
}

// Hostile markup: stray "<" and ">", unmatched closing tags, elements never closed (so
// the nesting grows with the size), comments and quotes that end only much later.
QString JunkDocument(qsizetype chars) {
  const QString piece = QStringLiteral("<p>< <<x\r\n  </q>> <br/>\t<!-- <a> --\r\n > --> <i t=\"<b>\r\n\">x</i>  \r\n\r\n\r\n");
  QString s = QStringLiteral("<html>");
  s.reserve(chars + piece.size());
  while (s.size() < chars) s += piece;
  return s;
}

// Best time of `runs` of read + Tidy + write, in milliseconds. The written size goes to
// `outChars` so that the work cannot be left out.
double TimeOnce(const QString& text, int runs, qsizetype& outChars) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    {
      TXmlDoc doc(text);
      doc.Tidy();
      outChars = doc.WriteText().size();
    }
    const auto end = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
  }
  return best;
}

struct TSize {
  const char* label;
  qsizetype chars;
  int runs;
};

}  // namespace

int main() {
  const TSize sizes[] = {{"100KB", qsizetype(0.1 * kMB), 30}, {"1MB", qsizetype(kMB), 10}, {"10MB", qsizetype(10 * kMB), 3}};
  struct TKind {
    const char* name;
    QString (*make)(qsizetype);
  };
  const TKind kinds[] = {{"flat", FlatDocument}, {"deep", DeepDocument}, {"junk", JunkDocument}};
  bool within = true;
  for (const TKind& kind : kinds) {
    double basePerMB = 0;
    for (const TSize& size : sizes) {
      const QString text = kind.make(size.chars);
      qsizetype outChars = 0;
      const double ms = TimeOnce(text, size.runs, outChars);
      const double mb = double(text.size()) / kMB;
      const double perMB = ms / mb;
      if (basePerMB == 0) basePerMB = perMB;
      const double ratio = perMB / basePerMB;
      within = within && ratio <= kRatioLimit;
      std::printf("doc %s %s: %.2f MB in, %.2f MB out, read+tidy+write %.1f ms, %.2f ms per MB\n", kind.name,
                  size.label, mb, double(outChars) / kMB, ms, perMB);
      std::printf("doc %s %s per-MB ratio: %.2f (limit %.0f)\n", kind.name, size.label, ratio, kRatioLimit);
      std::fflush(stdout);
    }
  }
  std::printf("doc read+tidy+write linear in the size: %s\n", within ? "yes" : "NO");
  return 0;
}
