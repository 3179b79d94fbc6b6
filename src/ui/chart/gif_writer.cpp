#include "ui/chart/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

constexpr int kMaxColors = 256;
constexpr uint16_t kUnknown = 0xFFFF;
constexpr int kCellBits = 6;
constexpr int kCubeSteps = 4;
constexpr int kSlots = 1024;  // a power of two, four times the entries at most

int AppendToBytes(GifFileType* file, const GifByteType* data, int length) {
  static_cast<QByteArray*>(file->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}

QString GifReason(int error) {
  const char* text = GifErrorString(error);
  return text ? QString::fromLatin1(text) : QStringLiteral("GIF error %1").arg(error);
}

struct TMapFree {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

uint32_t Rgb(QRgb c) { return c & 0xFFFFFFu; }

uint32_t SlotOf(uint32_t rgb) { return (rgb * 2654435761u) >> (32 - 10); }
static_assert(kSlots == 1 << 10);

// `color` over `under` at coverage `share` (0 to 1), to the nearest step.
QRgb Blend(QRgb color, QRgb under, double share) {
  const auto mix = [share](int c, int u) { return int(c * share + u * (1 - share) + 0.5); };
  return qRgb(mix(qRed(color), qRed(under)), mix(qGreen(color), qGreen(under)), mix(qBlue(color), qBlue(under)));
}

}  // namespace

TGifPalette::TGifPalette(const std::vector<QRgb>& exact, const std::vector<QRgb>& blended)
    : exact_(exact), blended_(blended), slotColor_(kSlots, 0), slotEntry_(kSlots, 0),
      cells_(size_t(1) << (3 * kCellBits), kUnknown) {
  const auto add = [this](QRgb c) {
    if (int(colors_.size()) >= kMaxColors) return;
    uint32_t slot = SlotOf(Rgb(c));
    while (slotColor_[slot] != 0) {
      if (slotColor_[slot] == Rgb(c) + 1) return;  // has an entry already
      slot = (slot + 1) % kSlots;
    }
    slotColor_[slot] = Rgb(c) + 1;
    slotEntry_[slot] = uint8_t(colors_.size());
    colors_.push_back(qRgb(qRed(c), qGreen(c), qBlue(c)));
  };
  for (QRgb c : exact) add(c);
  // A coarse cube, so that a colour of no blend above (one line's edge over another
  // line) is never farther than half a step (43) in a channel from an entry.
  for (int r = 0; r < kCubeSteps; ++r)
    for (int g = 0; g < kCubeSteps; ++g)
      for (int b = 0; b < kCubeSteps; ++b) {
        const auto level = [](int i) { return i * 255 / (kCubeSteps - 1); };
        add(qRgb(level(r), level(g), level(b)));
      }
  const QRgb background = exact.empty() ? qRgb(255, 255, 255) : exact.front();
  // The entries left are shared out evenly; each colour's blends split the way from
  // the background to the colour into equal steps.
  const int room = kMaxColors - int(colors_.size());
  const int count = int(blended.size());
  for (int i = 0; i < count && room > 0; ++i) {
    const int levels = room / count + (i < room % count ? 1 : 0);
    for (int k = 1; k <= levels; ++k) add(Blend(blended[size_t(i)], background, double(k) / (levels + 1)));
  }
}

uint8_t TGifPalette::Nearest(int red, int green, int blue) const {
  int best = 0, bestDistance = std::numeric_limits<int>::max();
  for (int e = 0; e < int(colors_.size()); ++e) {
    const QRgb p = colors_[size_t(e)];
    const int dr = qRed(p) - red, dg = qGreen(p) - green, db = qBlue(p) - blue;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      best = e;
      bestDistance = distance;
    }
  }
  return uint8_t(best);
}

uint8_t TGifPalette::Index(QRgb color) {
  const uint32_t rgb = Rgb(color);
  for (uint32_t slot = SlotOf(rgb); slotColor_[slot] != 0; slot = (slot + 1) % kSlots)
    if (slotColor_[slot] == rgb + 1) return slotEntry_[slot];
  constexpr int shift = 8 - kCellBits;
  const int r = qRed(color) >> shift, g = qGreen(color) >> shift, b = qBlue(color) >> shift;
  uint16_t& cell = cells_[size_t((r << (2 * kCellBits)) | (g << kCellBits) | b)];
  if (cell == kUnknown) {
    const int middle = 1 << (shift - 1);
    cell = Nearest((r << shift) + middle, (g << shift) + middle, (b << shift) + middle);
  }
  return uint8_t(cell);
}

bool EncodeGif(const QImage& source, TGifPalette& palette, QByteArray& gif, QString* why) {
  gif.clear();
  if (source.isNull() || source.width() > 65535 || source.height() > 65535) {
    if (why) *why = QStringLiteral("no image to save");
    return false;
  }
  const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                           ? source
                           : source.convertToFormat(QImage::Format_RGB32);
  const int w = image.width();
  const int h = image.height();
  std::vector<GifByteType> pixels(size_t(w) * size_t(h));
  // Runs of one colour (the background, the inside of a line) look it up once.
  const auto* bits = reinterpret_cast<const QRgb*>(image.constBits());
  const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
  GifByteType* out = pixels.data();
  QRgb last = Rgb(bits[0]);
  GifByteType entry = palette.Index(last);
  for (int y = 0; y < h; ++y) {
    const QRgb* row = bits + qsizetype(y) * stride;
    for (int x = 0; x < w; ++x) {
      const QRgb c = Rgb(row[x]);
      if (c != last) {
        last = c;
        entry = palette.Index(c);
      }
      *out++ = entry;
    }
  }

  // A colour map has a power of two entries.
  std::vector<GifColorType> colors;
  for (QRgb c : palette.Colors()) colors.push_back({GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))});
  int entries = 2;
  while (entries < int(colors.size())) entries *= 2;
  colors.resize(size_t(entries), GifColorType{0, 0, 0});
  std::unique_ptr<ColorMapObject, TMapFree> map(GifMakeMapObject(entries, colors.data()));
  if (!map) {
    if (why) *why = QStringLiteral("out of memory for the colour map");
    return false;
  }

  int error = 0;
  QByteArray bytes;
  bytes.reserve(qsizetype(w) * h / 4);
  GifFileType* file = EGifOpen(&bytes, AppendToBytes, &error);
  if (!file) {
    if (why) *why = GifReason(error);
    return false;
  }
  EGifSetGifVersion(file, true);
  bool ok = EGifPutScreenDesc(file, w, h, 8, 0, map.get()) == GIF_OK &&
            EGifPutImageDesc(file, 0, 0, w, h, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < h; ++y) ok = EGifPutLine(file, pixels.data() + size_t(y) * size_t(w), w) == GIF_OK;
  const int lastError = ok ? 0 : file->Error;
  if (EGifCloseFile(file, &error) != GIF_OK && ok) {
    ok = false;
  } else if (!ok) {
    error = lastError;
  }
  if (!ok) {
    if (why) *why = GifReason(error);
    return false;
  }
  gif = bytes;
  return true;
}
