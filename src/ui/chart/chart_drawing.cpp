#include "ui/chart/chart_drawing.h"

#include <QCategoryAxis>
#include <QChart>
#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "core/plot/column_reduction.h"

namespace {

// Values beyond this are drawn at the edge: the axis keeps a span it can divide.
constexpr double kLargestValue = 1e300;
// Pixels farther out than this are drawn at this distance (the raster engine and the
// spans then work on numbers they can handle; nothing that far out is seen).
constexpr double kFarPixel = 1e6;
// A piece with more values than this per pixel column on average is painted by column
// spans (the reduction cuts columns of more than four).
constexpr double kSpannedPerColumn = 4;
// A piece whose points all lie closer than this (pixels, across and up) is a dot.
constexpr double kDotExtent = 0.5;

QFont ChartFont(int pixels, bool bold) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// The title's words as rich text: each pair of a series ("T1=21", or "T1" alone for
// a series without a reading) in that series' colour, so the title doubles as the
// legend; a run of blanks gives empty words, so that joining the words with a blank
// each gives the title back.
QStringList TitleWords(const TChartPicture& picture) {
  QStringList words = picture.Title.split(QLatin1Char(' '));
  for (QString& word : words) {
    const QString name = word.section(QLatin1Char('='), 0, 0);
    QString html = word.toHtmlEscaped();
    if (!name.isEmpty()) {
      for (const TLineSeries* s : picture.Series) {
        if (s->Title != name) continue;
        html = QStringLiteral("<span style=\"color:%1\">%2</span>").arg(SeriesQColor(s->Color).name(), html);
        break;
      }
    }
    word = html;
  }
  return words;
}

// The title's lines: the words as they stand on one line when `fits` takes that;
// else each line as many whole words as fit (at least one), the blanks where a line
// breaks dropped, the blanks within a line kept. `width(first, last)` estimates how
// wide words first to last are on a line of their own: each break is sought there
// and confirmed (that the line fits and that one word more would not), by `fits`
// where the estimate comes close to the room, so the lines are those that `fits`
// alone gives, without a call for every word.
QStringList TitleLines(const QStringList& words, const std::function<bool(const QString&)>& fits,
                       const std::function<double(int first, int last)>& width, double room) {
  const QString blank = QStringLiteral("&nbsp;");
  const QString oneLine = words.join(blank);
  if (fits(oneLine)) return {oneLine};
  std::vector<int> filled;
  for (int i = 0; i < int(words.size()); ++i)
    if (!words[i].isEmpty()) filled.push_back(i);
  if (filled.empty()) return {oneLine};
  // Words first to last of the title with a blank between each two; the first line
  // keeps the blanks the title starts with.
  const auto line = [&](size_t first, size_t last) {
    QString html = first == 0 ? blank.repeated(filled[0]) : QString();
    html += words[filled[first]];
    for (int k = filled[first] + 1; k <= filled[last]; ++k) html += blank + words[k];
    return html;
  };
  // Where the estimate is this far (pixels) from the room, it decides alone.
  constexpr double kSure = 2;
  const auto lineFits = [&](size_t first, size_t last) {
    const double estimate = width(filled[first], filled[last]);
    if (estimate <= room - kSure) return true;
    if (estimate > room + kSure) return false;
    return fits(line(first, last));
  };
  QStringList lines;
  for (size_t first = 0; first < filled.size();) {
    size_t last = first;
    while (last + 1 < filled.size() && width(filled[first], filled[last + 1]) <= room) ++last;
    while (last > first && !lineFits(first, last)) --last;
    while (last + 1 < filled.size() && lineFits(first, last + 1)) ++last;
    lines.append(line(first, last));
    first = last + 1;
  }
  // The blanks the title ends with stay on its last line.
  lines.last() += blank.repeated(int(words.size()) - 1 - filled.back());
  return lines;
}

// The pixel of a one-pixel dot at v: a dot on the plot's far edge (v exactly past its
// last pixel) stays on the plot.
int DotPixel(double v, int first, int last) {
  const int p = int(std::floor(v));
  return v >= first && v <= last + 1 ? std::clamp(p, first, last) : p;
}

}  // namespace

QColor SeriesQColor(qint32 color) {
  if (color < 0) return QColor(0, 0, 0);
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

TChartDrawing::TChartDrawing() : scene_(std::make_unique<QGraphicsScene>()) {
  chart_ = new QChart;
  scene_->addItem(chart_);
  chart_->legend()->hide();
  chart_->setBackgroundRoundness(0);
  chart_->setBackgroundBrush(QColor::fromRgb(TChartColors::Background));
  chart_->setBackgroundPen(Qt::NoPen);
  chart_->setDropShadowEnabled(false);
  chart_->setMargins(QMargins(6, 4, 14, 2));
  chart_->setTitleFont(ChartFont(13, true));
  chart_->setTitleBrush(QColor::fromRgb(TChartColors::Text));
  chart_->setAnimationOptions(QChart::NoAnimation);

  axisX_ = new QCategoryAxis;
  axisX_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  axisY_ = new QValueAxis;
  for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(axisX_), static_cast<QAbstractAxis*>(axisY_)}) {
    axis->setLabelsFont(ChartFont(11, false));
    axis->setLabelsColor(QColor::fromRgb(TChartColors::Text));
    axis->setLinePen(QPen(QColor::fromRgb(TChartColors::Axis), 1));
    axis->setGridLinePen(QPen(QColor::fromRgb(TChartColors::Grid), 1));
    axis->setMinorGridLineVisible(false);
    axis->setShadesVisible(false);
  }
  axisY_->setLabelFormat(QStringLiteral("%.10g"));
  chart_->addAxis(axisX_, Qt::AlignBottom);
  chart_->addAxis(axisY_, Qt::AlignLeft);

  zeroLine_ = new QLineSeries;
  zeroLine_->setPen(QPen(QColor::fromRgb(TChartColors::ZeroLine), 1));
  chart_->addSeries(zeroLine_);
  zeroLine_->attachAxis(axisX_);
  zeroLine_->attachAxis(axisY_);
}

TChartDrawing::~TChartDrawing() = default;

void TChartDrawing::Prepare(const TChartPicture& picture) {
  chart_->setGeometry(0, 0, picture.Width, picture.Height);
  SetTitle(picture);

  // The bottom axis spans the window; a window without length gets one hour.
  const double x0 = picture.Start;
  const double x1 = picture.End > picture.Start ? picture.End : picture.Start + 1.0 / 24;
  // The ticks are laid out anew only when they change (an hourly redraw mostly keeps
  // them, while its window starts a little later each time).
  QStringList labels;
  const QStringList shown = axisX_->categoriesLabels();
  bool same = shown.size() == qsizetype(picture.Ticks.size());
  for (const TAxisTick& tick : picture.Ticks) {
    QString label = tick.Label.toHtmlEscaped();
    label.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
    same = same && shown[labels.size()] == label && axisX_->endValue(label) == tick.At;
    labels.append(label);
  }
  // The axis takes a new start below its first tick only.
  if (same && axisX_->startValue() != x0 && !(picture.Ticks.empty() || x0 < picture.Ticks.front().At)) same = false;
  if (!same) {
    for (const QString& label : shown) axisX_->remove(label);
    axisX_->setStartValue(x0);
    for (size_t i = 0; i < picture.Ticks.size(); ++i) axisX_->append(labels[qsizetype(i)], picture.Ticks[i].At);
  }
  axisX_->setRange(x0, x1);

  // The value axis: every value of every series, on round numbers.
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (const TLineSeries* s : picture.Series) {
    // Two comparisons a value and no clamping in the loop, so that it vectorizes; a
    // value that is not a number is passed over.
    double sLow = low, sHigh = high;
    for (const TPlotPoint& p : s->Points) {
      sLow = p.Y < sLow ? p.Y : sLow;
      sHigh = p.Y > sHigh ? p.Y : sHigh;
    }
    low = std::min(low, sLow);
    high = std::max(high, sHigh);
  }
  if (low <= high) {
    low = std::clamp(low, -kLargestValue, kLargestValue);
    high = std::clamp(high, -kLargestValue, kLargestValue);
  }
  if (!(low <= high)) {
    low = 0;
    high = 10;
  } else if (high - low < 1e-9 * std::max(1.0, std::abs(high))) {
    const double pad = std::max(1.0, std::abs(high) * 0.01);
    low -= pad;
    high += pad;
  }
  // The round numbers are found on an axis of no chart, so that the chart's axis
  // changes (and lays out its labels) once, and not at all when the range stays.
  QValueAxis nice;
  nice.setRange(low, high);
  nice.setTickCount(9);
  if (std::isfinite(high - low) && high - low < 1e12) nice.applyNiceNumbers();
  axisY_->setTickCount(nice.tickCount());
  axisY_->setRange(nice.min(), nice.max());
  if (axisY_->min() < 0 && axisY_->max() > 0)
    zeroLine_->replace(QList<QPointF>{QPointF(x0, 0), QPointF(x1, 0)});
  else
    zeroLine_->clear();

  // The layout takes the new labels now, so that the plot area is known.
  QCoreApplication::sendPostedEvents(chart_, QEvent::LayoutRequest);
  if (chart_->layout()) chart_->layout()->activate();
}

void TChartDrawing::SetTitle(const TChartPicture& picture) {
  // Qt Charts shortens a title wider than the chart to what fits, ending in "...":
  // the lines are measured as it measures them (a text item's width with its margin),
  // against the width it gives the title (the chart within its margins and those of
  // its layout).
  const QStringList words = TitleWords(picture);
  // The item, for its margin, is there once the chart had a title.
  if (!TitleItem()) chart_->setTitle(words.join(QStringLiteral("&nbsp;")));
  const QGraphicsTextItem* item = TitleItem();
  qreal left = 0, top = 0, right = 0, bottom = 0;
  if (chart_->layout()) chart_->layout()->getContentsMargins(&left, &top, &right, &bottom);
  const double room = picture.Width - left - right - chart_->margins().left() - chart_->margins().right();
  const double margin = item ? item->document()->documentMargin() : 0;
  QTextDocument measure;
  measure.setDefaultFont(chart_->titleFont());
  measure.setDocumentMargin(margin);
  // Where each word starts and ends on the title laid out as one line (the first
  // measure), in the text of the words joined by one blank each.
  std::vector<double> starts, ends;
  const auto fits = [&](const QString& html) {
    measure.setHtml(html);
    const bool fit = measure.size().width() <= room;  // lays the text out
    if (starts.empty()) {
      const QTextLine one = measure.firstBlock().layout()->lineAt(0);
      int at = 0;
      for (const QString& word : picture.Title.split(QLatin1Char(' '))) {
        starts.push_back(one.isValid() ? one.cursorToX(at) : 0);
        at += int(word.size());
        ends.push_back(one.isValid() ? one.cursorToX(at) : 0);
        ++at;
      }
    }
    return fit;
  };
  const auto width = [&](int first, int last) {
    if (size_t(last) >= ends.size()) return room + 1;
    return ends[size_t(last)] - starts[size_t(first)] + 2 * margin;
  };
  const QStringList lines = TitleLines(words, fits, width, room);
  chart_->setTitle(lines.join(QStringLiteral("<br>")));
}

const QGraphicsTextItem* TChartDrawing::TitleItem() const {
  // The chart's own text items are its title and its axes' titles (in the labels' font).
  for (const QGraphicsItem* child : chart_->childItems()) {
    const auto* text = qgraphicsitem_cast<const QGraphicsTextItem*>(child);
    if (text && text->font() == chart_->titleFont()) return text;
  }
  return nullptr;
}

QRectF TChartDrawing::PlotArea() const { return chart_->plotArea(); }

QPointF TChartDrawing::Position(double x, double y) const { return chart_->mapToPosition(QPointF(x, y), zeroLine_); }

TChartCanvas TChartDrawing::Begin(const TChartPicture& picture, bool reduce) {
  Prepare(picture);
  TChartCanvas canvas;
  canvas.Image = QImage(picture.Width, picture.Height, QImage::Format_RGB32);
  canvas.Image.fill(QColor::fromRgb(TChartColors::Background));
  {
    QPainter painter(&canvas.Image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area(0, 0, picture.Width, picture.Height);
    scene_->setSceneRect(area);
    scene_->render(&painter, area, area);
  }

  // Qt Charts cuts a line to the plot widened to whole pixels, never beyond its own
  // edge pixels; the raster engine rounds that rectangle's edges to pixel boundaries.
  const QRectF plot = chart_->plotArea();
  const double fx = plot.x() - std::floor(plot.x()), fy = plot.y() - std::floor(plot.y());
  const double fw = (plot.width() + 0.5) - std::floor(plot.width() + 0.5);
  const double fh = (plot.height() + 0.5) - std::floor(plot.height() + 0.5);
  const QRectF clip(plot.x() - fx, plot.y() - fy, plot.width() + fx + std::max(fx, fw), plot.height() + fy + std::max(fy, fh));
  const int left = qRound(clip.left()), top = qRound(clip.top());
  canvas.Clip = QRect(left, top, qRound(clip.right()) - left, qRound(clip.bottom()) - top);

  // Where the chart puts a value, as a linear map taken from the chart itself.
  const double minX = axisX_->min(), maxX = axisX_->max(), minY = axisY_->min(), maxY = axisY_->max();
  const QPointF low = Position(minX, minY), high = Position(maxX, maxY);
  const double scaleX = (high.x() - low.x()) / (maxX - minX), scaleY = (high.y() - low.y()) / (maxY - minY);
  const auto toPixel = [&](const TPlotPoint& p) {
    const double y = std::clamp(p.Y, -kLargestValue, kLargestValue);
    return QPointF(std::clamp(low.x() + (p.X - minX) * scaleX, -kFarPixel, kFarPixel),
                   std::clamp(low.y() + (y - minY) * scaleY, -kFarPixel, kFarPixel));
  };

  // The reduction's columns are the image's pixel columns: column 0 starts at the
  // date-time that the image's left edge stands for.
  const double perPixel = (maxX - minX) / std::max(1.0, plot.width());
  const double x0 = minX - plot.left() * perPixel;
  const int columns = picture.Width;
  const double x1 = x0 + columns * perPixel;
  for (const TLineSeries* series : picture.Series) {
    TChartCanvas::TLine line;
    line.Color = SeriesQColor(series->Color).rgb();
    line.Width = series->Width;
    for (const auto& [begin, end] : series->Pieces()) {
      const TPlotPoint* first = series->Points.data() + begin;
      const std::vector<TPlotPoint> points =
          reduce ? ReduceToColumns(first, end - begin, x0, x1, series->Width == 1 ? 2 * columns : columns)
                 : std::vector<TPlotPoint>(first, first + (end - begin));
      TChartCanvas::TPiece piece;
      piece.Points.reserve(points.size());
      for (const TPlotPoint& p : points) piece.Points.push_back(toPixel(p));
      // The reduction keeps a piece's first and last point and each column's lowest
      // and highest, so for a piece in time order both drawings find the same dots.
      if (!piece.Points.empty()) {
        const auto byX = [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); };
        const auto byY = [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); };
        const auto [left, right] = std::minmax_element(piece.Points.begin(), piece.Points.end(), byX);
        const auto [top, bottom] = std::minmax_element(piece.Points.begin(), piece.Points.end(), byY);
        if (right->x() - left->x() < kDotExtent && bottom->y() - top->y() < kDotExtent) {
          piece.Dot = true;
          piece.Points = {QPointF((left->x() + right->x()) / 2, (top->y() + bottom->y()) / 2)};
        }
      }
      // A dense piece is painted by column spans, each pixel once and a covered one
      // in exactly the line's colour, where the strokes of its every segment would
      // pile up a dozen antialiased edges on a pixel and, as the values grow denser,
      // fade into a paler shade of the colour. The spans take a piece that runs left
      // to right.
      const int count = end - begin;
      if (reduce && !piece.Dot && !piece.Points.empty() &&
          std::is_sorted(first, first + count, [](const TPlotPoint& a, const TPlotPoint& b) { return a.X < b.X; })) {
        const double wide = piece.Points.back().x() - piece.Points.front().x();
        piece.Spanned = count > kSpannedPerColumn * std::max(1.0, wide);
      }
      line.Pieces.push_back(std::move(piece));
    }
    canvas.Lines.push_back(std::move(line));
  }
  return canvas;
}

void TChartDrawing::PaintLine(TChartCanvas& canvas, size_t index) {
  const TChartCanvas::TLine& line = canvas.Lines[index];
  const bool stroked = std::any_of(line.Pieces.begin(), line.Pieces.end(),
                                   [](const TChartCanvas::TPiece& piece) { return !piece.Spanned; });
  if (stroked) {
    QPainter painter(&canvas.Image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(canvas.Clip);
    // Each segment on its own, as Qt Charts strokes a solid line.
    QPen pen(QColor::fromRgb(line.Color), line.Width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::BevelJoin);
    painter.setPen(pen);
    for (const TChartCanvas::TPiece& piece : line.Pieces) {
      if (piece.Spanned || piece.Dot) continue;
      for (size_t i = 1; i < piece.Points.size(); ++i) painter.drawLine(piece.Points[i - 1], piece.Points[i]);
    }
    // The dots: a disc as wide as the line; a one-pixel line's is the pixel the point
    // falls in, in exactly the colour (a disc that small would only be a faint blend).
    // A disc whose centre is on the plot is drawn whole, also where it reaches over
    // the plot's edge: the newest reading after an outage stands at the right edge,
    // and cut there it would be a sliver of a pixel or two.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(line.Color));
    const QRect& clip = canvas.Clip;
    for (const TChartCanvas::TPiece& piece : line.Pieces) {
      if (!piece.Dot) continue;
      const QPointF at = piece.Points.front();
      if (line.Width < 2) {
        const QPoint pixel(DotPixel(at.x(), clip.left(), clip.right()), DotPixel(at.y(), clip.top(), clip.bottom()));
        painter.fillRect(QRect(pixel, QSize(1, 1)), QColor::fromRgb(line.Color));
      } else {
        // Clipped to whole pixels, as the lines are: the disc is then rasterized as
        // it is anywhere else on the plot.
        const int reach = (line.Width + 1) / 2;
        painter.setClipRect(QRectF(clip).contains(at) ? clip.adjusted(-reach, -reach, reach, reach) : clip);
        painter.drawEllipse(at, line.Width / 2.0, line.Width / 2.0);
      }
    }
  }
  if (!canvas.Spans) canvas.Spans = std::make_unique<TColumnSpans>(canvas.Clip);
  for (const TChartCanvas::TPiece& piece : line.Pieces) {
    if (!piece.Spanned) continue;
    canvas.Spans->AddLine(piece.Points.data(), piece.Points.data() + piece.Points.size() - 1, line.Width);
    canvas.Spans->Paint(canvas.Image, line.Color);
  }
}

QImage TChartDrawing::Draw(const TChartPicture& picture, bool reduce) {
  TChartCanvas canvas = Begin(picture, reduce);
  for (size_t i = 0; i < canvas.Lines.size(); ++i) PaintLine(canvas, i);
  return canvas.Image;
}
