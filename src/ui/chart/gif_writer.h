#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

// The 256 colours of a chart's GIF, fixed before any picture is drawn: the `exact`
// colours (the background first, then the frame's and the series' colours; at most
// 256 distinct ones) each get an entry of their own, so a pixel of one of them stays
// exactly that colour; then the 64 colours of a coarse cube (4 levels a channel);
// the entries left over hold blends of each of the `blended` colours with the
// background, evenly spaced (the antialiased edges of lines and text). Any other
// colour (a line's edge over another line, say) takes the entry nearest to it, found
// once per cell of a 6-bit-per-channel lookup table, so the table fills as pictures
// need it and a chart's later pictures find every colour at once.
class TGifPalette {
 public:
  TGifPalette(const std::vector<QRgb>& exact, const std::vector<QRgb>& blended);

  // Whether this palette is the one these colours make (a chart keeps its palette for
  // as long as its colours stay).
  bool Holds(const std::vector<QRgb>& exact, const std::vector<QRgb>& blended) const {
    return exact == exact_ && blended == blended_;
  }
  // The entries, at most 256.
  const std::vector<QRgb>& Colors() const { return colors_; }
  // The entry of `color` (alpha ignored): its own when it has one, else the nearest.
  uint8_t Index(QRgb color);

 private:
  uint8_t Nearest(int red, int green, int blue) const;

  std::vector<QRgb> exact_, blended_;
  std::vector<QRgb> colors_;
  // Open addressing over the entries' colours: slot = colour + 1 (0 is free), entry.
  std::vector<uint32_t> slotColor_;
  std::vector<uint8_t> slotEntry_;
  // Per 6-bit cell of the colour cube: the entry nearest to the cell's middle, or
  // kUnknown until a picture has a colour there.
  std::vector<uint16_t> cells_;
};

// The image as a GIF of one frame in the palette's colours. False, with giflib's
// reason in *why, when the encoder fails.
bool EncodeGif(const QImage& image, TGifPalette& palette, QByteArray& gif, QString* why = nullptr);
