/*
 * Converts menu text to the display's one-byte codes and back. Code tries printable ASCII, then
 * the Latin lookalike, the display's own map and code page 1251, in that order. The way back is
 * not exact: a Cyrillic letter sent as its Latin lookalike is read back as Latin.
 */
#include "sim_display.h"

#include "sim_codepage.h"

namespace sim {
namespace {

const char16_t kLowCodes[] = u">-###<";                                        // 0x00..0x05
const char16_t kCyrillicCodes[] = u"БГЁЖЗИЙЛПУФЧШЪЫЭЮЯбвгёжзийклмнптчшЪыьэюя";  // 0xA0..0xC7
const char16_t kLateCodes[] = u"ДЦЩдФЦЩ";                                      // 0xE0..0xE6

// The added 1 is the terminating null. The position in a string is the code, so a lost or extra
// character would shift those after it.
static_assert(sizeof(kLowCodes) / sizeof(char16_t) == 6 + 1);
static_assert(sizeof(kCyrillicCodes) / sizeof(char16_t) == 40 + 1);
static_assert(sizeof(kLateCodes) / sizeof(char16_t) == 7 + 1);

// The character the map gives a code; 0 when the code stands for itself.
char16_t Mapped(unsigned char code) {
  if (code <= 0x05) return kLowCodes[code];
  if (code >= 0xA0 && code <= 0xC7) return kCyrillicCodes[code - 0xA0];
  if (code >= 0xE0 && code <= 0xE6) return kLateCodes[code - 0xE0];
  return 0;
}

// Cyrillic letters the display writes with the Latin letter of the same look.
char Lookalike(char16_t c) {
  static const char16_t cyrillic[] = u"АВЕКМНОРСТХаеорсух";
  static const char latin[] = "ABEKMHOPCTXaeopcyx";
  for (int i = 0; cyrillic[i] != 0; ++i) {
    if (cyrillic[i] == c) return latin[i];
  }
  return 0;
}

char Code(QChar qc) {
  const char16_t c = qc.unicode();
  if (c >= 0x20 && c < 0x7F) return char(c);
  if (const char latin = Lookalike(c)) return latin;
  // The lowest code wins where the map repeats a character: Ф gives 0xAA, not 0xE4.
  for (int code = 0; code < 256; ++code) {
    if (Mapped(static_cast<unsigned char>(code)) == c) return char(code);
  }
  char byte;
  // A code page byte serves only if the map leaves it alone. The sign © is 0xA9 there, which the
  // display shows as У, so it becomes '?'.
  if (ToCp1251(qc, byte) && Mapped(static_cast<unsigned char>(byte)) == 0) return byte;
  return '?';
}

}  // namespace

QByteArray DisplayCodes(const QString& line) {
  QByteArray codes;
  for (int i = 0; i < kDisplayWidth; ++i) codes.append(i < line.size() ? Code(line[i]) : ' ');
  return codes;
}

QString DisplayText(const QByteArray& codes) {
  QString text;
  for (const char b : codes) {
    const char16_t mapped = Mapped(static_cast<unsigned char>(b));
    text.append(mapped != 0 ? QChar(mapped) : FromCp1251(QByteArray(1, b)).at(0));
  }
  return text;
}

}  // namespace sim
