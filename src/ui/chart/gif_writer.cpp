#include "ui/chart/gif_writer.h"

#include <gif_lib.h>

#include <QHash>
#include <limits>
#include <memory>

namespace {

constexpr int kMaxColors = 256;

int AppendToBytes(GifFileType* file, const GifByteType* data, int length) {
  static_cast<QByteArray*>(file->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}

QString GifReason(int error) {
  const char* text = GifErrorString(error);
  return text ? QString::fromLatin1(text) : QStringLiteral("GIF error %1").arg(error);
}

GifColorType ToGif(QRgb c) { return GifColorType{GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))}; }

struct TMapFree {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// The palette and each pixel's entry in it.
struct TIndexed {
  std::vector<GifColorType> Palette;
  std::vector<GifByteType> Pixels;
};

// Every colour of the image when there are no more than 256 of them.
bool IndexAllColors(const QImage& image, const std::vector<QRgb>& exact, TIndexed& out) {
  QHash<QRgb, int> index;
  for (QRgb c : exact) {
    if (!index.contains(c)) {
      index.insert(c, int(out.Palette.size()));
      out.Palette.push_back(ToGif(c));
    }
  }
  const int w = image.width();
  const int h = image.height();
  out.Pixels.resize(size_t(w) * size_t(h));
  QRgb last = 0;
  int lastIndex = -1;
  for (int y = 0; y < h; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const QRgb c = row[x] | 0xFF000000u;
      if (c != last || lastIndex < 0) {
        auto it = index.constFind(c);
        if (it == index.constEnd()) {
          if (int(out.Palette.size()) >= kMaxColors) return false;
          it = index.insert(c, int(out.Palette.size()));
          out.Palette.push_back(ToGif(c));
        }
        last = c;
        lastIndex = it.value();
      }
      out.Pixels[size_t(y) * size_t(w) + size_t(x)] = GifByteType(lastIndex);
    }
  }
  return true;
}

// The exact colours first; every other pixel through giflib's quantizer into the
// entries that are left.
bool IndexQuantized(const QImage& image, const std::vector<QRgb>& exact, TIndexed& out, QString* why) {
  out = TIndexed();
  QHash<QRgb, int> reserved;
  for (QRgb c : exact) {
    if (!reserved.contains(c) && reserved.size() < kMaxColors - 1) {
      reserved.insert(c, int(out.Palette.size()));
      out.Palette.push_back(ToGif(c));
    }
  }
  const int w = image.width();
  const int h = image.height();
  const size_t n = size_t(w) * size_t(h);
  out.Pixels.assign(n, 0);
  std::vector<GifByteType> red, green, blue;
  std::vector<size_t> where;
  for (auto* v : {&red, &green, &blue}) v->reserve(n / 4);
  where.reserve(n / 4);
  // Runs of one colour (the background, the inside of a line) look the colour up once.
  QRgb last = 0;
  int lastEntry = -2;  // -1: not reserved
  for (int y = 0; y < h; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const QRgb c = row[x] | 0xFF000000u;
      const size_t at = size_t(y) * size_t(w) + size_t(x);
      if (c != last || lastEntry == -2) {
        const auto it = reserved.constFind(c);
        last = c;
        lastEntry = it != reserved.constEnd() ? it.value() : -1;
      }
      if (lastEntry >= 0) {
        out.Pixels[at] = GifByteType(lastEntry);
        continue;
      }
      red.push_back(GifByteType(qRed(c)));
      green.push_back(GifByteType(qGreen(c)));
      blue.push_back(GifByteType(qBlue(c)));
      where.push_back(at);
    }
  }
  if (where.empty()) return true;
  int size = kMaxColors - int(out.Palette.size());
  std::vector<GifByteType> indices(where.size());
  std::vector<GifColorType> map(static_cast<size_t>(size));
  if (GifQuantizeBuffer(unsigned(where.size()), 1, &size, red.data(), green.data(), blue.data(), indices.data(),
                        map.data()) != GIF_OK) {
    if (why) *why = QStringLiteral("the colours could not be reduced to a palette");
    return false;
  }
  out.Palette.insert(out.Palette.end(), map.begin(), map.begin() + size);
  // The quantizer sorts a colour by its top five bits per channel; each blend takes the
  // entry nearest to it instead, the exact colours included (a blend close to its
  // line's colour gets that colour). Found once per colour of the image.
  QHash<QRgb, GifByteType> nearest;
  nearest.reserve(4096);
  for (size_t k = 0; k < where.size(); ++k) {
    const QRgb c = qRgb(red[k], green[k], blue[k]);
    auto it = nearest.constFind(c);
    if (it == nearest.constEnd()) {
      int best = 0, bestDistance = std::numeric_limits<int>::max();
      for (int e = 0; e < int(out.Palette.size()); ++e) {
        const GifColorType& p = out.Palette[size_t(e)];
        const int dr = int(p.Red) - red[k], dg = int(p.Green) - green[k], db = int(p.Blue) - blue[k];
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
          best = e;
          bestDistance = distance;
        }
      }
      it = nearest.insert(c, GifByteType(best));
    }
    out.Pixels[where[k]] = it.value();
  }
  return true;
}

}  // namespace

bool EncodeGif(const QImage& source, const std::vector<QRgb>& exact, QByteArray& gif, QString* why) {
  gif.clear();
  if (source.isNull() || source.width() > 65535 || source.height() > 65535) {
    if (why) *why = QStringLiteral("no image to save");
    return false;
  }
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  std::vector<QRgb> opaque;
  for (QRgb c : exact) opaque.push_back(c | 0xFF000000u);
  TIndexed indexed;
  if (!IndexAllColors(image, opaque, indexed) && !IndexQuantized(image, opaque, indexed, why)) return false;

  // A colour map has a power of two entries.
  int entries = 2;
  while (entries < int(indexed.Palette.size())) entries *= 2;
  indexed.Palette.resize(size_t(entries), GifColorType{0, 0, 0});
  std::unique_ptr<ColorMapObject, TMapFree> map(GifMakeMapObject(entries, indexed.Palette.data()));
  if (!map) {
    if (why) *why = QStringLiteral("out of memory for the colour map");
    return false;
  }

  int error = 0;
  QByteArray bytes;
  GifFileType* file = EGifOpen(&bytes, AppendToBytes, &error);
  if (!file) {
    if (why) *why = GifReason(error);
    return false;
  }
  EGifSetGifVersion(file, true);
  const int w = image.width();
  const int h = image.height();
  bool ok = EGifPutScreenDesc(file, w, h, 8, 0, map.get()) == GIF_OK &&
            EGifPutImageDesc(file, 0, 0, w, h, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < h; ++y) ok = EGifPutLine(file, indexed.Pixels.data() + size_t(y) * size_t(w), w) == GIF_OK;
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
