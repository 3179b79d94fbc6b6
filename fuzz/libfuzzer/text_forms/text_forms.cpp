// The number and date readers. Input: the text (one-byte, as the readers take it).
//
// Held: what a reader cannot read gives the caller's default; the wide forms read the
// same as the one-byte forms; a number or date read, written in the program's own
// form, reads back as itself (a date to the second).

#include <cmath>

#include "core/support/codepage.h"
#include "core/support/text_forms.h"
#include "core/support/text_utils.h"
#include "fuzz_check.h"

namespace {

constexpr qint64 kNoInt = -4242;
constexpr double kNoFloat = -4242.5;
constexpr TDateTime kNoDate = -777;

bool SameSecond(TDateTime a, TDateTime b) {
  const TDateTimeParts x = DecodeDateTime(a), y = DecodeDateTime(b);
  return x.Year == y.Year && x.Month == y.Month && x.Day == y.Day && x.Hour == y.Hour &&
         x.Minute == y.Minute && x.Second == y.Second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(bytes), qsizetype(size));
  const QString wide = FromCp1251(text);
  const QString what = QString::fromLatin1(text.left(200).toHex(' '));

  const qint64 n = TextToInt(text, kNoInt);
  FUZZ_CHECK(!text.isEmpty() || n == kNoInt, what);
  FUZZ_CHECK(TextToInt(wide, kNoInt) == n, what);
  if (n != kNoInt) FUZZ_CHECK(TextToInt(IntToText(n), kNoInt + 1) == n, what);

  const double f = TextToFloat(text, kNoFloat);
  FUZZ_CHECK(f == kNoFloat || std::isfinite(f), what);
  FUZZ_CHECK(TextToFloat(wide, kNoFloat) == f, what);
  if (f != kNoFloat) FUZZ_CHECK(TextToFloat(QByteArray::number(f, 'g', 17), kNoFloat + 1) == f, what);

  const TDateTime d = TextToDateTime(text, kNoDate);
  FUZZ_CHECK(TextToDateTime(wide, kNoDate) == d, what);
  if (d != kNoDate) {
    FUZZ_CHECK(std::isfinite(d) && d > -700000 && d < 3000000, what);
    FUZZ_CHECK(DateToText(d).size() == 10 && TimeToText(d).size() == 5, what);
    const QString written = FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), d);
    const TDateTime back = TextToDateTime(written, kNoDate);
    FUZZ_CHECK(back != kNoDate && SameSecond(back, d), what + QStringLiteral(" written ") + written);
  }
  return 0;
}
