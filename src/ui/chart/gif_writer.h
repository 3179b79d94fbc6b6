#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

// The image as a GIF (one frame, 256 colours at most). The colours in `exact` (at
// most 255 distinct, the background first) keep palette entries of their own, so each
// pixel of one of them stays exactly that colour; when the image holds no more than
// 256 colours every colour is kept; otherwise the rest (the blends of antialiased
// lines and text) share the remaining entries through giflib's quantizer. False, with
// giflib's reason in *why, when the encoder fails.
bool EncodeGif(const QImage& image, const std::vector<QRgb>& exact, QByteArray& gif, QString* why = nullptr);
