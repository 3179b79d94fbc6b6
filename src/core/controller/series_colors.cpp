#include "core/controller/series_colors.h"

#include <array>

#include "core/support/assertion.h"

namespace {

// Written as 0xRRGGBB for reading; SeriesColorAt turns them round. Every entry must
// show on white (the chart's and the page's background): where the palette the cycle
// follows has white and cream, entries 15 and 18 are a deep orange and a violet, each
// at least 3:1 against white and far from every other entry.
constexpr std::array<quint32, kSeriesColorCount> kCycle = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x808080,
    0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xE06000,
    0xC0DCC0, 0xA6CAF0, 0x8040FF, 0xA0A0A4, 0x0000C0, 0x00C000, 0xC00000, 0x00C0C0,
    0xC000C0, 0xC0C000, 0x000040, 0x004000, 0x400000, 0x004040, 0x400040, 0x404040,
};

int nextIndex = 0;

}  // namespace

qint32 SeriesColorAt(int index) {
  Require(index >= 0 && index < kSeriesColorCount, kUnitConst);
  const quint32 rgb = kCycle[size_t(index)];
  const quint32 red = (rgb >> 16) & 0xFF;
  const quint32 green = (rgb >> 8) & 0xFF;
  const quint32 blue = rgb & 0xFF;
  return qint32(red | (green << 8) | (blue << 16));
}

qint32 NextSeriesColor() {
  const qint32 color = SeriesColorAt(nextIndex);
  nextIndex = (nextIndex + 1) % kSeriesColorCount;
  return color;
}

void ResetSeriesColors() { nextIndex = 0; }
