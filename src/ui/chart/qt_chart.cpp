#include "ui/chart/qt_chart.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "core/support/file_writes.h"
#include "core/support/runtime.h"

namespace {

// While a picture file is written, events run at least this often (ms).
constexpr int kWriteSliceMs = 4;

// ReplaceFileBytes on a thread of its own, the events running meanwhile: the write
// ends in a flush to the disk, which takes milliseconds on a good day.
bool ReplaceFileAside(const QString& fileName, const QByteArray& bytes, QString* why) {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false, ok = false;
  QString reason;
  std::exception_ptr failure;
  std::thread writer([&] {
    try {
      ok = ReplaceFileBytes(fileName, bytes, &reason);
    } catch (...) {
      failure = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(mutex);
    done = true;
    ended.notify_one();
  });
  try {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        if (ended.wait_for(lock, std::chrono::milliseconds(kWriteSliceMs), [&] { return done; })) break;
      }
      Pump().ProcessEvents(0);
    }
  } catch (...) {
    // An event that threw: the write still ends (its thread holds this frame's data).
    writer.join();
    throw;
  }
  writer.join();
  if (failure) std::rethrow_exception(failure);
  if (why && !ok) *why = reason;
  return ok;
}

}  // namespace

void TQtChart::SetupChart(const TChartPicture& chart) { Show(chart); }

void TQtChart::TitleChanged(const TChartPicture& chart) { Show(chart); }

void TQtChart::Show(const TChartPicture& chart) {
  if (Shown) Shown(drawing_.Draw(chart));
}

std::shared_ptr<TGifPalette> TQtChart::Palette(const TChartPicture& chart) {
  std::vector<QRgb> exact = {TChartColors::Background, TChartColors::Text, TChartColors::Axis, TChartColors::Grid,
                             TChartColors::ZeroLine};
  // The text's greys, and each series colour's blends (the title's pairs are drawn in
  // them too).
  std::vector<QRgb> blended = {TChartColors::Text};
  for (const TLineSeries* s : chart.Series) {
    const QRgb color = SeriesQColor(s->Color).rgb();
    exact.push_back(color);
    if (std::find(blended.begin(), blended.end(), color) == blended.end()) blended.push_back(color);
  }
  if (!palette_ || !palette_->Holds(exact, blended)) palette_ = std::make_shared<TGifPalette>(exact, blended);
  return palette_;
}

bool TQtChart::SaveChartPicture(const TChartPicture& chart, const QString& fileName, QString* why) {
  // Events run after the frame and after each line: the canvas holds the lines as
  // they stood, so a picture drawn meanwhile (the window's) leaves this one whole.
  TChartCanvas canvas = drawing_.Begin(chart);
  // Held for the whole save: a picture of other colours saved meanwhile replaces the
  // chart's palette.
  const std::shared_ptr<TGifPalette> palette = Palette(chart);
  Pump().ProcessEvents(0);
  for (size_t i = 0; i < canvas.Lines.size(); ++i) {
    TChartDrawing::PaintLine(canvas, i);
    Pump().ProcessEvents(0);
  }
  const QImage& image = canvas.Image;
  QByteArray gif;
  if (!EncodeGif(image, *palette, gif, why)) {
    if (Shown) Shown(image);
    return false;
  }
  if (Shown) {
    const QImage saved = QImage::fromData(gif, "GIF");
    Shown(saved.isNull() ? image : saved);
  }
  Pump().ProcessEvents(0);
  return ReplaceFileAside(fileName, gif, why);
}
