// The XML and HTML reader, the writer and the layout pass on any text. Input: byte 0
// even, the rest is UTF-8 (malformed sequences read as U+FFFD); odd, the rest is
// UTF-16 low byte first (any 16-bit values: lone surrogates, zeros, controls).
//
// Held (doctest::BrokenProperty): the tags are cut as the plain scan of the tag rules
// cuts them and the chain keeps its invariants; writing back gives the text unchanged
// when it holds a complete tag, the empty text when it holds none; the layout moves
// only blanks and CR LF pairs, and on texts of up to kOracleLimit characters agrees
// with the step-by-step layout.

#include "fuzz_check.h"
#include "unit/doc/doc_test_util.h"

namespace {

constexpr qsizetype kOracleLimit = 2000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 1) return 0;
  const char* rest = reinterpret_cast<const char*>(bytes + 1);
  const qsizetype n = qsizetype(size - 1);
  const QString text = bytes[0] % 2 == 0
                           ? QString::fromUtf8(rest, n)
                           : QString(reinterpret_cast<const QChar*>(QByteArray(rest, n).constData()), n / 2);
  const QString broken = doctest::BrokenProperty(text, text.size() <= kOracleLimit);
  FUZZ_CHECK(broken.isEmpty(), broken + QStringLiteral(" in: ") + text.left(200));
  return 0;
}
