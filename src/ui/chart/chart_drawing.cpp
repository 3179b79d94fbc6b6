#include "ui/chart/chart_drawing.h"

#include <QCategoryAxis>
#include <QChart>
#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/plot/column_reduction.h"

namespace {

// Values beyond this are drawn at the edge: the axis keeps a span it can divide.
constexpr double kLargestValue = 1e300;

QFont ChartFont(int pixels, bool bold) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

QList<QPointF> ToQt(const std::vector<TPlotPoint>& points) {
  QList<QPointF> list;
  list.reserve(qsizetype(points.size()));
  for (const TPlotPoint& p : points) list.append(QPointF(p.X, std::clamp(p.Y, -kLargestValue, kLargestValue)));
  return list;
}

// The title as rich text: blanks kept as they are, and each pair of a series
// ("T1=21") in that series' colour, so the title doubles as the legend.
QString TitleHtml(const TChartPicture& picture) {
  QStringList words = picture.Title.split(QLatin1Char(' '));
  for (QString& word : words) {
    const QString name = word.section(QLatin1Char('='), 0, 0);
    QString html = word.toHtmlEscaped();
    if (word.contains(QLatin1Char('='))) {
      for (const TLineSeries* s : picture.Series) {
        if (s->Title != name) continue;
        html = QStringLiteral("<span style=\"color:%1\">%2</span>").arg(SeriesQColor(s->Color).name(), html);
        break;
      }
    }
    word = html;
  }
  return words.join(QStringLiteral("&nbsp;"));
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

QLineSeries* TChartDrawing::PieceSeries(size_t series, size_t piece) {
  if (pieces_.size() <= series) pieces_.resize(series + 1);
  std::vector<QLineSeries*>& list = pieces_[series];
  while (list.size() <= piece) {
    auto* line = new QLineSeries;
    chart_->addSeries(line);
    line->attachAxis(axisX_);
    line->attachAxis(axisY_);
    line->setUseOpenGL(false);
    list.push_back(line);
  }
  return list[piece];
}

void TChartDrawing::Prepare(const TChartPicture& picture) {
  chart_->setGeometry(0, 0, picture.Width, picture.Height);
  chart_->setTitle(TitleHtml(picture));

  // The bottom axis spans the window; a window without length gets one hour.
  const double x0 = picture.Start;
  const double x1 = picture.End > picture.Start ? picture.End : picture.Start + 1.0 / 24;
  for (const QString& label : axisX_->categoriesLabels()) axisX_->remove(label);
  axisX_->setStartValue(x0);
  for (const TAxisTick& tick : picture.Ticks) {
    QString label = tick.Label.toHtmlEscaped();
    label.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
    axisX_->append(label, tick.At);
  }
  axisX_->setRange(x0, x1);

  // The value axis: every value of every series, on round numbers.
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (const TLineSeries* s : picture.Series) {
    for (const TPlotPoint& p : s->Points) {
      const double y = std::clamp(p.Y, -kLargestValue, kLargestValue);
      low = std::min(low, y);
      high = std::max(high, y);
    }
  }
  if (!(low <= high)) {
    low = 0;
    high = 10;
  } else if (high - low < 1e-9 * std::max(1.0, std::abs(high))) {
    const double pad = std::max(1.0, std::abs(high) * 0.01);
    low -= pad;
    high += pad;
  }
  axisY_->setRange(low, high);
  axisY_->setTickCount(9);
  if (std::isfinite(high - low) && high - low < 1e12) axisY_->applyNiceNumbers();
  if (axisY_->min() < 0 && axisY_->max() > 0)
    zeroLine_->replace(QList<QPointF>{QPointF(x0, 0), QPointF(x1, 0)});
  else
    zeroLine_->clear();

  // The layout takes the new labels now, so that the plot area is known.
  QCoreApplication::sendPostedEvents(chart_, QEvent::LayoutRequest);
  if (chart_->layout()) chart_->layout()->activate();
}

QRectF TChartDrawing::PlotArea() const { return chart_->plotArea(); }

QPointF TChartDrawing::Position(double x, double y) const { return chart_->mapToPosition(QPointF(x, y), zeroLine_); }

QImage TChartDrawing::Draw(const TChartPicture& picture, bool reduce) {
  Prepare(picture);
  // The reduction's columns are the image's pixel columns: column 0 starts at the
  // date-time that the image's left edge stands for.
  const QRectF plot = chart_->plotArea();
  const double perPixel = (axisX_->max() - axisX_->min()) / std::max(1.0, plot.width());
  const double x0 = axisX_->min() - plot.left() * perPixel;
  const int columns = picture.Width;
  const double x1 = x0 + columns * perPixel;

  for (size_t s = 0; s < std::max(pieces_.size(), picture.Series.size()); ++s) {
    const TLineSeries* series = s < picture.Series.size() ? picture.Series[s] : nullptr;
    const auto ranges = series ? series->Pieces() : std::vector<std::pair<int, int>>();
    size_t used = 0;
    for (const auto& [begin, end] : ranges) {
      QLineSeries* line = PieceSeries(s, used++);
      QPen pen(SeriesQColor(series->Color), series->Width);
      pen.setCapStyle(Qt::FlatCap);
      pen.setJoinStyle(Qt::BevelJoin);
      line->setPen(pen);
      const TPlotPoint* first = series->Points.data() + begin;
      line->replace(reduce ? ToQt(ReduceToColumns(first, end - begin, x0, x1, series->Width == 1 ? 2 * columns : columns))
                           : ToQt(std::vector<TPlotPoint>(first, first + (end - begin))));
    }
    if (s < pieces_.size()) {
      for (size_t k = used; k < pieces_[s].size(); ++k) pieces_[s][k]->clear();
    }
  }

  QImage image(picture.Width, picture.Height, QImage::Format_RGB32);
  image.fill(QColor::fromRgb(TChartColors::Background));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QRectF area(0, 0, picture.Width, picture.Height);
  scene_->setSceneRect(area);
  scene_->render(&painter, area, area);
  painter.end();
  return image;
}
