// The NAME="value" pair reader and writer and the numbered-value reader of the history
// fields. Input: a name, a line feed, a value, a line feed, then the text (UTF-8); the
// numbered-value reader reads the raw input.
//
// Held: the quote positions lie in the text and ascend; a value found stands in the
// text between quotes, its quotes doubled; a value set reads back whenever the text
// has no value left open and the name is one word; a numbered value is a piece of
// the input of at most kNumberedValueLimit bytes, with a number of -1 or more.

#include "core/support/text_utils.h"
#include "fuzz_check.h"

namespace {

bool OneWord(const QString& name) {
  if (name.isEmpty()) return false;
  for (QChar c : name)
    if (!(c.isLetterOrNumber() && c.unicode() < 0x80)) return false;
  return true;
}

QString Quoted(const QString& value) {
  QString doubled = value;
  doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + doubled + QLatin1Char('"');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(bytes), qsizetype(size));
  const qsizetype nameEnd = input.indexOf('\n');
  const qsizetype valueEnd = nameEnd < 0 ? -1 : input.indexOf('\n', nameEnd + 1);
  const QString name = QString::fromUtf8(input.left(std::max<qsizetype>(nameEnd, 0)));
  const QString value = valueEnd < 0 ? QString() : QString::fromUtf8(input.mid(nameEnd + 1, valueEnd - nameEnd - 1));
  const QString text = QString::fromUtf8(input.mid(valueEnd + 1));
  const QString what = QStringLiteral("name [%1] value [%2] text [%3]").arg(name, value, text.left(200));

  const QList<int> quotes = QuotePositions(text);
  for (qsizetype k = 0; k < quotes.size(); ++k) {
    FUZZ_CHECK(quotes[k] >= 1 && quotes[k] <= text.size(), what);
    FUZZ_CHECK(k == 0 || quotes[k - 1] < quotes[k], what);
  }
  const QString found = GetQuotedValue(text, name);
  FUZZ_CHECK(found.isEmpty() || text.contains(Quoted(found)), what);

  const QString set = SetQuotedValue(text, name, value);
  if (quotes.size() % 2 == 0 && OneWord(name)) FUZZ_CHECK(GetQuotedValue(set, name) == value, what);

  for (int start = 0; start <= std::min<int>(int(input.size()) + 1, 64); ++start) {
    const TNumberedValue v = ReadNumberedValue(input, start);
    FUZZ_CHECK(v.Number >= -1, what);
    FUZZ_CHECK(v.Value.size() <= kNumberedValueLimit && (v.Value.isEmpty() || input.contains(v.Value)), what);
  }
  return 0;
}
