// The drawing module: pictures drawn offscreen and saved as GIF, decoded back with
// giflib; the reduced drawing against the drawing of every point; the safe replace of
// the picture; and the control cycle writing the four pictures through it.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsTextItem>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <atomic>
#include <cmath>
#include <mutex>
#include <random>
#include <thread>

#include "core/controller/raw_data.h"
#include "core/controller/series_colors.h"
#include "core/plot/axis_ticks.h"
#include "core/support/file_writes.h"
#include "core/support/text_forms.h"
#include "support/program_finder.h"
#include "support/test_clock.h"
#include "ui/chart/chart_drawing.h"
#include "ui/chart/column_spans.h"
#include "ui/chart/qt_chart.h"
#include "unit/app/app_rig.h"

namespace {

constexpr TDateTime kHour = 1.0 / 24;

struct TDecoded {
  int Width = 0, Height = 0;
  QSet<QRgb> Palette;
  QImage Image;
};

// The GIF file decoded with giflib's DGifSlurp; Width 0 when it cannot be read.
TDecoded DecodeGif(const QString& name) {
  TDecoded d;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(name.toLocal8Bit().constData(), &error);
  if (!gif) return d;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 && gif->SColorMap) {
    d.Width = gif->SWidth;
    d.Height = gif->SHeight;
    const ColorMapObject* map = gif->SColorMap;
    const SavedImage& frame = gif->SavedImages[0];
    d.Image = QImage(d.Width, d.Height, QImage::Format_RGB32);
    for (int i = 0; i < map->ColorCount; ++i)
      d.Palette.insert(qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const GifColorType c = map->Colors[frame.RasterBits[y * d.Width + x]];
        d.Image.setPixel(x, y, qRgb(c.Red, c.Green, c.Blue));
      }
    }
  }
  DGifCloseFile(gif, &error);
  return d;
}

// A picture of `count` series over a window of `days`, one point an hour, each series
// a wave around its own level, some of it below zero; series i has colour i of the
// cycle shifted past black and white so that every line shows on white.
struct TPictureRig {
  TPictureRig(int count, TDateTime days, double stepHours = 1) {
    const TDateTime end = EncodeDateTime(2024, 5, 1, 13, 45, 0);
    for (int i = 0; i < count; ++i) {
      auto s = std::make_unique<TLineSeries>();
      s->Title = QStringLiteral("T%1").arg(i + 1);
      s->Color = SeriesColorAt(1 + i % 14);
      s->Width = i == count - 1 ? 1 : 3;
      for (double h = days * 24; h >= 0; h -= stepHours) {
        const double x = end - h * kHour;
        s->Points.push_back({x, 10 * i - 15 + 6 * std::sin(h / 9.0 + i) + std::sin(h * 1.7)});
      }
      series.push_back(std::move(s));
    }
    picture.Start = end - days;
    picture.End = end;
    picture.Title = QStringLiteral("2024-05-01 13:45  T1=-15");
    picture.LabelForm = LabelFormForSpan(days);
    picture.Ticks = AxisTicks(picture.Start, picture.End, picture.LabelForm);
    for (const auto& s : series) picture.Series.push_back(s.get());
  }
  std::vector<std::unique_ptr<TLineSeries>> series;
  TChartPicture picture;
};

int CountColor(const QImage& image, QRgb color) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) | 0xFF000000u) == (color | 0xFF000000u);
  return n;
}

// Pixels whose colour differs by more than `tolerance` in some channel.
int CountDiffering(const QImage& a, const QImage& b, int tolerance) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      n += std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
           std::abs(qBlue(p) - qBlue(q)) > tolerance;
    }
  }
  return n;
}

// The month's lines are stroked segment by segment, the year's thick ones painted as
// column spans: both keep every series colour exact.
TEST(ChartPicture, SavedGifIs600x450AndHoldsEverySeriesColourExactly) {
  TInTempDir dir;
  for (const TDateTime days : {31.0, 365.0}) {
  SCOPED_TRACE(days);
  TPictureRig rig(14, days);
  TQtChart chart;
  QString why;
  ASSERT_TRUE(chart.SaveChartPicture(rig.picture, QStringLiteral("month.gif"), &why)) << why.toStdString();
  const TDecoded gif = DecodeGif(QStringLiteral("month.gif"));
  ASSERT_EQ(gif.Width, 600);
  ASSERT_EQ(gif.Height, 450);
  const QImage drawn = chart.Draw(rig.picture);
  for (const TLineSeries* s : rig.picture.Series) {
    // The page's colour text and the palette entry are the same RGB.
    const QRgb page = QColor(ColorToHtml(s->Color)).rgb();
    EXPECT_TRUE(gif.Palette.contains(page)) << ColorToHtml(s->Color).toStdString();
    // Every pixel drawn in the colour stays exactly that colour.
    int inDrawing = 0, kept = 0;
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) {
        if (drawn.pixel(x, y) != page) continue;
        ++inDrawing;
        kept += gif.Image.pixel(x, y) == page;
      }
    }
    EXPECT_GT(inDrawing, s->Width == 3 ? 1000 : 0) << s->Title.toStdString();
    EXPECT_EQ(kept, inDrawing) << s->Title.toStdString();
  }
  // White background; the blends of antialiasing may move a little, nothing more.
  EXPECT_EQ(gif.Image.pixel(1, 1), qRgb(255, 255, 255));
  EXPECT_LT(CountDiffering(gif.Image, drawn, 24), 600 * 450 / 25);
  EXPECT_LT(CountDiffering(gif.Image, drawn, 64), 600 * 450 / 1000);
  }
}

// One palette for all the pictures of a chart, whatever they show: the frame's colours
// and every series colour each an entry of its own, so the year and the day picture
// (other lines, other blends) have the same colour map; and each of them stays close
// to its drawing.
TEST(ChartPicture, PicturesOfAChartShareOnePalette) {
  TInTempDir dir;
  TPictureRig year(14, 365), day(14, 25 * kHour, 0.25);
  TQtChart chart;
  QString why;
  ASSERT_TRUE(chart.SaveChartPicture(year.picture, QStringLiteral("year.gif"), &why)) << why.toStdString();
  const QImage yearDrawn = chart.Draw(year.picture);
  ASSERT_TRUE(chart.SaveChartPicture(day.picture, QStringLiteral("day.gif"), &why)) << why.toStdString();
  const QImage dayDrawn = chart.Draw(day.picture);
  const TDecoded yearGif = DecodeGif(QStringLiteral("year.gif")), dayGif = DecodeGif(QStringLiteral("day.gif"));
  ASSERT_EQ(yearGif.Width, 600);
  ASSERT_EQ(dayGif.Width, 600);
  EXPECT_EQ(yearGif.Palette, dayGif.Palette);
  for (const QRgb c : {TChartColors::Background, TChartColors::Text, TChartColors::Axis, TChartColors::Grid,
                       TChartColors::ZeroLine})
    EXPECT_TRUE(yearGif.Palette.contains(c | 0xFF000000u)) << std::hex << c;
  for (const TLineSeries* s : year.picture.Series) EXPECT_TRUE(yearGif.Palette.contains(SeriesQColor(s->Color).rgb()));
  for (const auto& [gif, drawn] : {std::pair{&yearGif, &yearDrawn}, std::pair{&dayGif, &dayDrawn}}) {
    EXPECT_LT(CountDiffering(gif->Image, *drawn, 24), 600 * 450 / 25);
    EXPECT_EQ(CountDiffering(gif->Image, *drawn, 64), 0);
  }
}

// A year of hourly values on some 500 pixels: cut to what each column shows and
// painted column by column, the picture stays the one drawn from every point, stroke
// by stroke. A month (one or two values a pixel column) is stroked as it is.
TEST(ChartPicture, ReducedDrawingLooksLikeTheDrawingOfEveryPoint) {
  TPictureRig year(6, 365);
  TChartDrawing drawing;
  QImage full = drawing.Draw(year.picture, false);
  QImage reduced = drawing.Draw(year.picture, true);
  // A thin line over dense values may lose a little of the shade that many overlapping
  // antialiased strokes give it.
  EXPECT_LT(CountDiffering(full, reduced, 96), 600 * 450 / 500);
  EXPECT_EQ(CountDiffering(full, reduced, 160), 0);
  // Thick lines only: the spans' edges stay within the strokes' antialiasing.
  for (const auto& s : year.series) s->Width = 3;
  full = drawing.Draw(year.picture, false);
  reduced = drawing.Draw(year.picture, true);
  EXPECT_LT(CountDiffering(full, reduced, 64), 600 * 450 / 500);
  EXPECT_LT(CountDiffering(full, reduced, 96), 600 * 450 / 2500);
  EXPECT_EQ(CountDiffering(full, reduced, 160), 0);

  TPictureRig month(6, 31);
  EXPECT_EQ(CountDiffering(drawing.Draw(month.picture, false), drawing.Draw(month.picture, true), 0), 0);
}

// Whether a pixel is `color` but for at most `tolerance` in each channel.
bool Near(QRgb p, QRgb color, int tolerance) {
  return std::abs(qRed(p) - qRed(color)) <= tolerance && std::abs(qGreen(p) - qGreen(color)) <= tolerance &&
         std::abs(qBlue(p) - qBlue(color)) <= tolerance;
}

// Pixels of exactly `color` in `a` with no pixel of that colour (within `tolerance` in
// each channel) within one pixel, across, up or diagonally, in `b`.
int MovedFarther(const QImage& a, const QImage& b, QRgb color, int tolerance) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != color) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx)
          near = b.valid(x + dx, y + dy) && Near(b.pixel(x + dx, y + dy), color, tolerance);
      n += !near;
    }
  }
  return n;
}

// Dense lines painted from the reduction against the drawing of every point, stroke by
// stroke: no pixel of a series colour moves by more than one pixel either way (a pixel
// of exactly the colour in one picture has one within a pixel in the other that is the
// colour but for the shading the piled-up strokes of every point give: within 32 in
// each channel for a thick line, 96 for a thin one, whose strokes overlap more), and
// nothing outside the plot (the title, the axes, their ticks and labels) changes at
// all. A year of hourly values with few and many series, thick and thin; a month of
// values ten minutes apart.
TEST(ChartPicture, ReducedDrawingMovesNoSeriesPixelFartherThanOnePixel) {
  struct TCase {
    const char* name;
    int count;
    TDateTime days;
    double stepHours;
    int thin;  // the last `thin` series are one pixel wide
  };
  const TCase cases[] = {
      {"year, six series", 6, 365, 1, 1},
      {"year, thirty-four series", 34, 365, 1, 2},
      {"year, thin lines", 4, 365, 1, 4},
      {"month ten minutes apart", 5, 31, 1.0 / 6, 2},
  };
  TChartDrawing drawing;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPictureRig rig(c.count, c.days, c.stepHours);
    for (int i = 0; i < c.count; ++i) rig.series[size_t(i)]->Width = i >= c.count - c.thin ? 1 : 3;
    const QImage every = drawing.Draw(rig.picture, false);
    const QImage reduced = drawing.Draw(rig.picture, true);
    const QRect plot = drawing.PlotArea().toAlignedRect().adjusted(-1, -1, 1, 1);
    int outside = 0;
    for (int y = 0; y < every.height(); ++y)
      for (int x = 0; x < every.width(); ++x) outside += !plot.contains(x, y) && every.pixel(x, y) != reduced.pixel(x, y);
    EXPECT_EQ(outside, 0);
    for (const TLineSeries* s : rig.picture.Series) {
      const QRgb color = SeriesQColor(s->Color).rgb();
      SCOPED_TRACE(ColorToHtml(s->Color).toStdString());
      // Series of one colour share a tolerance: the thin one's when one of them is thin.
      int tolerance = 32;
      for (const TLineSeries* t : rig.picture.Series)
        if (t->Color == s->Color && t->Width == 1) tolerance = 96;
      EXPECT_GT(CountColor(reduced, color), 100);
      EXPECT_EQ(MovedFarther(reduced, every, color, tolerance), 0);
      EXPECT_EQ(MovedFarther(every, reduced, color, tolerance), 0);
    }
  }
}

// Values far denser than the pixels (a week of them a minute apart): the drawing of
// every point fades each thick line into a paler shade of its colour, one antialiased
// edge piled on another; the picture keeps the inside of every line exactly in the
// colour the page prints.
TEST(ChartPicture, DenseLinesKeepTheirColour) {
  TPictureRig rig(5, 7, 1.0 / 60);
  for (const auto& s : rig.series) s->Width = 3;
  TChartDrawing drawing;
  const QImage image = drawing.Draw(rig.picture);
  for (const TLineSeries* s : rig.picture.Series)
    EXPECT_GT(CountColor(image, QColor(ColorToHtml(s->Color)).rgb()), 1000) << s->Title.toStdString();
}

// One steep thick segment as a column span against the raster engine's stroke of it:
// the same pixels, the inside exactly the colour, nothing outside the clip.
TEST(ChartPicture, ColumnSpanOfASegmentMatchesItsStroke) {
  const QRect clip(10, 10, 80, 80);
  const QRgb blue = qRgb(0, 0, 255);
  const std::vector<std::pair<QPointF, QPointF>> segments = {
      {{30.5, 20.25}, {30.5, 70.75}}, {{40.3, 15.6}, {41.1, 60.2}}, {{60.8, 80.4}, {60.1, 30.7}}, {{20, 5}, {20.6, 95}}};
  for (const auto& [a, b] : segments) {
    QImage stroked(100, 100, QImage::Format_RGB32), spanned(100, 100, QImage::Format_RGB32);
    stroked.fill(Qt::white);
    spanned.fill(Qt::white);
    {
      QPainter painter(&stroked);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setClipRect(clip);
      QPen pen(QColor::fromRgb(blue), 3);
      pen.setCapStyle(Qt::FlatCap);
      painter.setPen(pen);
      painter.drawLine(a, b);
    }
    TColumnSpans spans(clip);
    spans.Add(a, b, 3);
    spans.Paint(spanned, blue);
    EXPECT_LT(CountDiffering(stroked, spanned, 40), 4) << a.x();
    EXPECT_EQ(CountDiffering(stroked, spanned, 80), 0) << a.x();
    EXPECT_GT(CountColor(spanned, blue), 2 * 40) << a.x();
    int outside = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) outside += !clip.contains(x, y) && spanned.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_EQ(outside, 0) << a.x();
  }
}

// Events run while a picture is saved: after the frame, after each line, after the
// encoding, and while the file is written (on a thread of its own: the write ends in a
// flush to the disk). What they do meanwhile (the series refilled, another picture
// drawn and saved with the same chart) leaves the picture being saved as it was begun.
TEST(ChartPicture, EventsDuringTheSaveLeaveThePictureWhole) {
  TInTempDir dir;
  TPictureRig rig(5, 365), other(3, 25 * kHour, 0.25);
  TQtChart chart;
  QString why;
  ASSERT_TRUE(chart.SaveChartPicture(rig.picture, QStringLiteral("quiet.gif"), &why)) << why.toStdString();
  TTestPump pump;
  ScopedServices services(nullptr, &pump, nullptr);
  std::atomic<int> passes{0};
  pump.onPass = [&](int pass) {
    ++passes;
    if (pass != 3) return;
    for (const auto& s : rig.series) s->Points.resize(s->Points.size() / 3);
    rig.series[0]->Points.push_back({rig.picture.End, 1e6});
    EXPECT_TRUE(chart.SaveChartPicture(other.picture, QStringLiteral("other.gif"), &why)) << why.toStdString();
  };
  // Each file's first bytes wait until an event pass has run meanwhile (a slow disk).
  std::atomic<int> beforeBusy{-1}, whileBusy{0};
  std::mutex mutex;
  QSet<QString> started;
  TFileWriterScope slow([&](QFileDevice& file, const char* data, qint64 size, QString&) -> qint64 {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      if (started.contains(file.fileName())) return file.write(data, size);
      started.insert(file.fileName());
    }
    const int at = passes.load();
    const bool busy = file.fileName().endsWith(QLatin1String("busy.gif"));
    if (busy) beforeBusy = at;
    QElapsedTimer waited;
    waited.start();
    while (passes.load() == at && waited.elapsed() < 30000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (busy) whileBusy = passes.load() - at;
    return file.write(data, size);
  });
  ASSERT_TRUE(chart.SaveChartPicture(rig.picture, QStringLiteral("busy.gif"), &why)) << why.toStdString();
  // Before its file: the frame, five lines, the encoding; the nested save's frame,
  // three lines, encoding and at least one pass while its file was written.
  EXPECT_GE(beforeBusy.load(), 7 + 5 + 1);
  EXPECT_GE(whileBusy.load(), 1);
  EXPECT_EQ(FileBytes(QStringLiteral("busy.gif")), FileBytes(QStringLiteral("quiet.gif")));
  EXPECT_EQ(DecodeGif(QStringLiteral("other.gif")).Width, 600);
}

// The chart object is refilled for every picture: a picture drawn after another one
// equals the same picture drawn by a fresh chart (nothing stale in the layout).
TEST(ChartPicture, RedrawnChartEqualsAFreshOne) {
  TPictureRig year(3, 365), day(5, 25 * kHour, 0.25);
  day.picture.Title = QStringLiteral("a longer title 2024-05-01 13:45  T1=-15 T2=-5 T3=5 T4=15 T5=25");
  TChartDrawing reused;
  reused.Draw(year.picture);
  const QImage again = reused.Draw(day.picture);
  TChartDrawing fresh;
  EXPECT_EQ(CountDiffering(again, fresh.Draw(day.picture), 0), 0);
}

// A break in the series leaves the gap empty; negative values get a line at 0.
TEST(ChartPicture, BreakLeavesTheGapEmpty) {
  TPictureRig rig(1, 25 * kHour, 0.5);
  TLineSeries& s = *rig.series[0];
  for (TPlotPoint& p : s.Points) p.Y += 12;  // across 0
  s.Color = SeriesColorAt(9);  // red
  s.Width = 3;
  // Cut out 10 to 4 hours ago and break the line there.
  const TDateTime end = rig.picture.End;
  std::vector<TPlotPoint> kept;
  for (const TPlotPoint& p : s.Points)
    if (p.X < end - 10 * kHour || p.X > end - 4 * kHour) kept.push_back(p);
  s.Points = kept;
  TChartDrawing drawing;
  const QRgb red = qRgb(255, 0, 0);
  const auto redInColumnsOfGap = [&](const QImage& image) {
    // The gap's middle, within the plot (the title shows the series colours too).
    const QRectF plot = drawing.PlotArea();
    const auto column = [&](double hoursBack) { return int(drawing.Position(end - hoursBack * kHour, 0).x()); };
    int n = 0;
    for (int x = column(9); x < column(5); ++x)
      for (int y = int(plot.top()); y < int(plot.bottom()); ++y) n += image.pixel(x, y) == red;
    return n;
  };
  EXPECT_GT(redInColumnsOfGap(drawing.Draw(rig.picture)), 0);  // joined straight across
  for (int i = 0; i < int(s.Points.size()); ++i)
    if (s.Points[size_t(i)].X > end - 4 * kHour) {
      s.Breaks = {i};
      break;
    }
  const QImage broken = drawing.Draw(rig.picture);
  EXPECT_EQ(redInColumnsOfGap(broken), 0);
  EXPECT_GT(CountColor(broken, red), 500);
  // The values cross 0: a grey line there, darker than the grid.
  const int zeroRow = int(std::lround(drawing.Position(end, 0).y()));
  int grey = 0;
  for (int y = zeroRow - 1; y <= zeroRow + 1; ++y) {
    for (int x = 0; x < broken.width(); ++x) {
      const QRgb p = broken.pixel(x, y);
      grey += qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) < 0xC8;
    }
  }
  EXPECT_GT(grey, 300);
}

// Pixels of exactly `color` within `box` (cut to the image).
int CountColorIn(const QImage& image, QRect box, QRgb color) {
  box &= image.rect();
  int n = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) n += (image.pixel(x, y) | 0xFF000000u) == (color | 0xFF000000u);
  return n;
}

// A picture of the one series over the window of `days` that ends at `end`.
TChartPicture PictureOfOne(const TLineSeries& s, TDateTime end, TDateTime days) {
  TChartPicture p;
  p.Title = QStringLiteral("2024-05-01 13:45  T1=20");
  p.Start = end - days;
  p.End = end;
  p.LabelForm = LabelFormForSpan(days);
  p.Ticks = AxisTicks(p.Start, p.End, p.LabelForm);
  p.Series = {&s};
  return p;
}

// The picture saved as a GIF by the chart module and decoded back (Width 0 when the
// save failed, with the reason reported).
TDecoded SavedGif(const TChartPicture& p, const QString& name) {
  TQtChart chart;
  QString why;
  if (!chart.SaveChartPicture(p, name, &why)) {
    ADD_FAILURE() << why.toStdString();
    return {};
  }
  return DecodeGif(name);
}

// A reading with no neighbour in its piece of line (between two gaps, the only line of
// the history, the newest one after an outage, a burst of readings within one pixel
// column of the year) is a dot of the line's width in the saved picture, in the
// series colour, both where the line is stroked and where it is painted by column
// spans; and the drawing of every point has the same dot.
TEST(ChartPicture, LoneReadingIsADotOfItsLineWidthInTheGif) {
  TInTempDir dir;
  const TDateTime end = EncodeDateTime(2024, 5, 1, 13, 45, 0);
  struct TCase {
    const char* name;
    TDateTime window;
    int width;
    // Hours back of the readings; a negative entry breaks the line before the next.
    std::vector<double> hoursBack;
    double lone;  // the hours back of the lone reading (the dot's place)
  };
  std::vector<double> beforeAndAfter, onlyBefore, yearBurst;
  for (double h = 24; h >= 14; h -= 0.5) beforeAndAfter.push_back(h);
  beforeAndAfter.insert(beforeAndAfter.end(), {-1, 10, -1});
  for (double h = 6; h >= 0; h -= 0.5) beforeAndAfter.push_back(h);
  for (double h = 24 * 6; h >= 24 * 2; h -= 1) onlyBefore.push_back(h);
  onlyBefore.insert(onlyBefore.end(), {-1, 0});
  for (double h = 24 * 365; h >= 24 * 200; h -= 1) yearBurst.push_back(h);
  yearBurst.push_back(-1);
  for (int k = 0; k < 12; ++k) yearBurst.push_back(24 * 150 - k / 60.0);  // twelve readings in eleven minutes, alike
  yearBurst.push_back(-1);
  for (double h = 24 * 100; h >= 0; h -= 1) yearBurst.push_back(h);
  const std::vector<TCase> cases = {
      {"between two gaps", 25 * kHour, 3, beforeAndAfter, 10},
      {"between two gaps, thin line", 25 * kHour, 1, beforeAndAfter, 10},
      {"the history's only line", 25 * kHour, 3, {5}, 5},
      {"newest after an outage", 7 + kHour, 3, onlyBefore, 0},
      {"a burst within a column of the year", 365, 3, yearBurst, 24 * 150},
  };
  const QRgb red = qRgb(255, 0, 0);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TLineSeries s;
    s.Title = QStringLiteral("T1");
    s.Color = SeriesColorAt(9);  // red
    s.Width = c.width;
    for (const double h : c.hoursBack) {
      if (h < 0) {
        s.Breaks.push_back(int(s.Points.size()));
        continue;
      }
      s.Points.push_back({end - h * kHour, 20 + 3 * std::sin(std::round(h) / 5)});
    }
    const TChartPicture p = PictureOfOne(s, end, c.window);
    const TDecoded gif = SavedGif(p, QStringLiteral("lone.gif"));
    ASSERT_EQ(gif.Width, 600);
    TChartDrawing drawing;
    const QImage everyPoint = drawing.Draw(p, false);
    const QPointF at = drawing.Position(end - c.lone * kHour, 20 + 3 * std::sin(std::round(c.lone) / 5));
    const QRect box(int(std::floor(at.x())) - 3, int(std::floor(at.y())) - 3, 7, 7);
    ASSERT_TRUE(drawing.PlotArea().adjusted(-1, -1, 1, 1).contains(at));
    // A thick line's dot covers a pixel whole; a thin line's is that one pixel.
    EXPECT_GE(CountColorIn(gif.Image, box, red), 1);
    EXPECT_GE(CountColorIn(everyPoint, box, red), 1);
    // A dot of the line's width: whatever the red reaches lies within it, and a pixel
    // of blending.
    for (const QImage* image : {&gif.Image, &everyPoint}) {
      int reddened = 0, beyond = 0;
      const QRect wider = box.adjusted(-5, -5, 5, 5) & image->rect();
      for (int y = wider.top(); y <= wider.bottom(); ++y) {
        for (int x = wider.left(); x <= wider.right(); ++x) {
          const QRgb p = image->pixel(x, y);
          if (qRed(p) - qGreen(p) <= 8) continue;
          ++reddened;
          beyond += std::abs(x + 0.5 - at.x()) > c.width / 2.0 + 1 || std::abs(y + 0.5 - at.y()) > c.width / 2.0 + 1;
        }
      }
      EXPECT_GE(reddened, 1);
      EXPECT_EQ(beyond, 0);
    }
  }
}

// How much red a box holds, in pixels covered: on white and on the grey of an axis, a
// pixel blended from pure red by a share a has red minus green of 255 a.
double RedCoverIn(const QImage& image, QRect box) {
  box &= image.rect();
  double cover = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      cover += std::max(0, qRed(p) - qGreen(p)) / 255.0;
    }
  return cover;
}

// Lone readings on the plot's four edges (the newest one after an outage at the right,
// the window's first at the left, the highest and lowest values at the top and bottom)
// are dots as whole as one in the middle of the plot, in the GIF and in the drawing
// of every point: the frame does not cut them.
TEST(ChartPicture, LoneReadingOnThePlotsEdgeIsAWholeDot) {
  TInTempDir dir;
  const TDateTime end = EncodeDateTime(2024, 5, 1, 13, 45, 0);
  const TDateTime window = 25 * kHour;
  struct TDot {
    const char* where;
    double hoursBack, value;
  };
  // In time order, each a piece of its own; 15 and 25 are the value axis' ends.
  const std::vector<TDot> dots = {{"left edge", 25, 20},  {"bottom edge", 18, 15}, {"middle", 12, 20.5},
                                  {"top edge", 6, 25},    {"right edge", 0, 21}};
  const QRgb red = qRgb(255, 0, 0);
  for (const int width : {3, 1}) {
    SCOPED_TRACE(width);
    TLineSeries s;
    s.Title = QStringLiteral("T1");
    s.Color = SeriesColorAt(9);  // red
    s.Width = width;
    for (const TDot& d : dots) {
      if (!s.Points.empty()) s.Breaks.push_back(int(s.Points.size()));
      s.Points.push_back({end - d.hoursBack * kHour, d.value});
    }
    const TChartPicture p = PictureOfOne(s, end, window);
    const TDecoded gif = SavedGif(p, QStringLiteral("edges.gif"));
    ASSERT_EQ(gif.Width, 600);
    TChartDrawing drawing;
    const QImage everyPoint = drawing.Draw(p, false);
    const QRectF plot = drawing.PlotArea();
    const auto boxOf = [&](const TDot& d) {
      const QPointF at = drawing.Position(end - d.hoursBack * kHour, d.value);
      return QRect(int(std::floor(at.x())) - 3, int(std::floor(at.y())) - 3, 7, 7);
    };
    // The dots stand where the test means them: on the edge they are named after.
    const auto near = [](double a, double b) { return std::abs(a - b) < 0.5; };
    const QPointF left = drawing.Position(end - 25 * kHour, 20), right = drawing.Position(end, 21);
    const QPointF top = drawing.Position(end - 6 * kHour, 25), bottom = drawing.Position(end - 18 * kHour, 15);
    ASSERT_TRUE(near(left.x(), plot.left()) && near(right.x(), plot.right()) && near(top.y(), plot.top()) &&
                near(bottom.y(), plot.bottom()))
        << plot.left() << " " << plot.right() << " " << plot.top() << " " << plot.bottom() << " / " << left.x() << " "
        << right.x() << " " << top.y() << " " << bottom.y();
    for (const QImage* image : {&gif.Image, &everyPoint}) {
      const double whole = RedCoverIn(*image, boxOf(dots[2]));
      EXPECT_GE(whole, width == 1 ? 1.0 : 0.8 * M_PI * width * width / 4);
      for (const TDot& d : dots) {
        SCOPED_TRACE(d.where);
        EXPECT_GE(CountColorIn(*image, boxOf(d), red), 1);
        EXPECT_GE(RedCoverIn(*image, boxOf(d)), 0.95 * whole);
      }
    }
  }
}

// The title of a picture as the chart drew it: its lines (Qt's own shortening kept),
// and for each pair of a series where it stands, in image pixels, and its colour.
struct TShownTitle {
  QStringList Lines;
  struct TPair {
    QString Text;
    int Line = 0;
    QRect Box;
    QRgb Color = 0;
  };
  std::vector<TPair> Pairs;
};

TShownTitle ShownTitle(const TChartDrawing& drawing) {
  TShownTitle shown;
  const QGraphicsTextItem* item = drawing.TitleItem();
  if (!item) return shown;
  const QTextDocument* doc = item->document();
  QString text = doc->toRawText();
  text.replace(QChar::Nbsp, QLatin1Char(' '));
  shown.Lines = text.split(QChar::LineSeparator);
  static const QRegularExpression pair(QStringLiteral("[TA][0-9]+(=[^ \\x{2028}]*)?"));
  const QTextBlock block = doc->begin();
  for (auto m = pair.globalMatch(text); m.hasNext();) {
    const auto match = m.next();
    TShownTitle::TPair p;
    p.Text = match.captured();
    p.Line = int(text.left(match.capturedStart()).count(QChar::LineSeparator));
    const int first = int(match.capturedStart()), last = int(match.capturedEnd());
    const QTextLine line = block.layout()->lineForTextPosition(first - block.position());
    const QPointF topLeft = item->mapToScene(QPointF(line.cursorToX(first), line.y() + block.layout()->position().y()));
    const QPointF bottomRight =
        item->mapToScene(QPointF(line.cursorToX(last), line.y() + line.height() + block.layout()->position().y()));
    p.Box = QRectF(topLeft, bottomRight).toAlignedRect();
    QTextCursor cursor(const_cast<QTextDocument*>(doc));
    cursor.setPosition(first + 1);
    p.Color = cursor.charFormat().foreground().color().rgb();
    shown.Pairs.push_back(p);
  }
  return shown;
}

// A title wider than the chart goes on in further lines, broken only between pairs:
// every pair whole, in its order and its series' colour, none shortened away; a title
// that fits stays exactly as it is, on one line.
TEST(ChartPicture, WideTitleGoesOnInFurtherLinesWithEveryPairWhole) {
  TChartDrawing drawing;
  for (const int count : {1, 5, 7, 8, 18, 32}) {
    SCOPED_TRACE(count);
    TPictureRig rig(count, 7);
    QString title = QStringLiteral("2024-05-01 13:45 ");
    for (int i = 0; i < count; ++i) {
      rig.series[size_t(i)]->Color = SeriesColorAt(i);
      title += QStringLiteral(" T%1=-%2").arg(i + 1).arg(20 + i);
    }
    rig.picture.Title = title;
    const QImage image = drawing.Draw(rig.picture);
    const TShownTitle shown = ShownTitle(drawing);
    ASSERT_FALSE(shown.Lines.isEmpty());
    const std::string lines = shown.Lines.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(shown.Lines.join(QLatin1Char(' ')).contains(QStringLiteral("..."))) << lines;
    // The blank where a line breaks is the only change.
    EXPECT_EQ(shown.Lines.join(QLatin1Char(' ')), title) << lines;
    const qsizetype least = count >= 32 ? 3 : count >= 8 ? 2 : 1;
    EXPECT_GE(shown.Lines.size(), least);
    EXPECT_TRUE(count > 5 || shown.Lines.size() == 1);
    for (qsizetype l = 1; l < shown.Lines.size(); ++l)
      EXPECT_TRUE(shown.Lines[l].startsWith(QLatin1Char('T'))) << shown.Lines[l].toStdString();
    ASSERT_EQ(int(shown.Pairs.size()), count);
    int line = 0;
    for (int i = 0; i < count; ++i) {
      const TShownTitle::TPair& p = shown.Pairs[size_t(i)];
      const QRgb color = SeriesQColor(rig.series[size_t(i)]->Color).rgb();
      EXPECT_EQ(p.Text, QStringLiteral("T%1=-%2").arg(i + 1).arg(20 + i));
      EXPECT_GE(p.Line, line);
      line = p.Line;
      EXPECT_EQ(p.Color, color) << i;
      // Drawn there, whole, within the picture and above the plot.
      EXPECT_TRUE(image.rect().contains(p.Box)) << i;
      EXPECT_LT(p.Box.bottom(), drawing.PlotArea().top()) << i;
      EXPECT_GE(CountColorIn(image, p.Box, color), 3) << i;
    }
  }
}

// A series without a reading has its identifier alone in the title, still in its
// colour: the title remains the legend.
TEST(ChartPicture, IdentifierWithoutANumberIsInItsSeriesColour) {
  TChartDrawing drawing;
  TPictureRig rig(3, 1);
  for (int i = 0; i < 3; ++i) rig.series[size_t(i)]->Color = SeriesColorAt(i + 1);
  rig.series[0]->Points.clear();
  rig.series[2]->Points.clear();
  rig.picture.Title = QStringLiteral("2024-05-01 13:45  T1 T2=5 T3");
  const QImage image = drawing.Draw(rig.picture);
  const TShownTitle shown = ShownTitle(drawing);
  ASSERT_EQ(shown.Pairs.size(), 3u);
  const QStringList texts = {QStringLiteral("T1"), QStringLiteral("T2=5"), QStringLiteral("T3")};
  for (int i = 0; i < 3; ++i) {
    const TShownTitle::TPair& p = shown.Pairs[size_t(i)];
    const QRgb color = SeriesQColor(rig.series[size_t(i)]->Color).rgb();
    EXPECT_EQ(p.Text, texts[i]);
    EXPECT_EQ(p.Color, color) << i;
    EXPECT_GE(CountColorIn(image, p.Box, color), 3) << i;
  }
}

// No values, absurd values, equal times, a window without length: drawn and saved.
TEST(ChartPicture, BadDataIsDrawnAndSaved) {
  TInTempDir dir;
  TQtChart chart;
  const TDateTime end = EncodeDateTime(2024, 5, 1, 13, 45, 0);
  const std::vector<std::vector<TPlotPoint>> data = {
      {},
      {{end - 2 * kHour, 1e300}, {end - kHour, -1e300}, {end, 1e300}},
      {{end - kHour, 1.7e308}, {end, -1.7e308}},
      {{end - kHour, 5}, {end - kHour, 6}, {end - kHour, 7}},
      {{end, 3}, {end - 3 * kHour, 4}, {end - kHour, -2}},
  };
  for (size_t i = 0; i < data.size(); ++i) {
    TLineSeries s;
    s.Title = QStringLiteral("T1");
    s.Color = SeriesColorAt(2);
    s.Width = 3;
    s.Points = data[i];
    TChartPicture p;
    p.Title = QStringLiteral("2024-05-01 13:45  T1=0");
    p.LabelForm = QStringLiteral("d\rh");
    p.Start = end - (i == 3 ? 0 : 1);
    p.End = end;
    p.Ticks = AxisTicks(p.Start, p.End, p.LabelForm);
    p.Series = {&s};
    QString why;
    const QString name = QStringLiteral("bad%1.gif").arg(i);
    ASSERT_TRUE(chart.SaveChartPicture(p, name, &why)) << i << why.toStdString();
    EXPECT_EQ(DecodeGif(name).Width, 600) << i;
  }
}

TEST(ChartPicture, FailedSaveKeepsTheOldPicture) {
  TInTempDir dir;
  TPictureRig rig(3, 7);
  TQtChart chart;
  ASSERT_TRUE(WriteBytes(QStringLiteral("week.gif"), "old picture"));
  {
    TFileWriterScope full([](QFileDevice& file, const char* data, qint64 size, QString& error) -> qint64 {
      if (file.pos() > 1000) {
        error = QStringLiteral("No space left on device");
        return -1;
      }
      return file.write(data, std::min<qint64>(size, 1000));
    });
    QString why;
    EXPECT_FALSE(chart.SaveChartPicture(rig.picture, QStringLiteral("week.gif"), &why));
    EXPECT_EQ(why, QStringLiteral("No space left on device"));
  }
  EXPECT_EQ(FileBytes(QStringLiteral("week.gif")), QByteArray("old picture"));
  EXPECT_EQ(QDir().entryList(QDir::Files), QStringList{QStringLiteral("week.gif")});  // nothing left beside it
  // A folder that is not there.
  QString why;
  EXPECT_FALSE(chart.SaveChartPicture(rig.picture, QStringLiteral("missing/week.gif"), &why));
  EXPECT_FALSE(why.isEmpty());
}

// The control cycle with the real drawing: the four pictures from the history; then a
// full disk keeps them whole, is reported once in the trace, and the cycles go on.
TEST(ChartCycle, FourPicturesWrittenAndAFullDiskReportedOnce) {
  TQtChart drawing;
  TAppRig rig;
  rig.chart = &drawing;
  rig.WriteConfig(QStringLiteral("<temperature T1=\"Kitchen\" T2=\"Outside\" /><analog A1=\"Pressure\" />"));
  QByteArray history;
  const TDateTime now = rig.testClock.Now();
  for (int h = 24 * 40; h >= 1; --h) {
    history += "<list t=\"" + FormatDateTime(QStringLiteral("yyyy-mm-dd_hh:nn"), now - h * kHour).toLatin1() +
               "\" T1=\"21.5\" T2=\"-" + QByteArray::number(h % 7) + ".5\" A1=\"2.4\" />\r\n";
  }
  WriteBytes(QStringLiteral("tarnhof.log"), history);
  TMainCore& core = rig.Start();
  rig.Tick(0);
  const QStringList pictures = {core.DayPicture, core.WeekPicture, core.MonthPicture, core.YearPicture};
  for (const QString& name : pictures) {
    const TDecoded gif = DecodeGif(name);
    EXPECT_EQ(gif.Width, 600) << name.toStdString();
    EXPECT_EQ(gif.Height, 450) << name.toStdString();
    EXPECT_TRUE(gif.Palette.contains(QColor(ColorToHtml(core.RawData->Temperatures[1]->Color)).rgb()));
  }
  // Only the missing controller of this rig is said.
  EXPECT_EQ(rig.view.Texts(), QStringList{QStringLiteral("no controller found")});

  const QByteArray day = FileBytes(core.DayPicture);
  {
    TFileWriterScope full([](QFileDevice&, const char*, qint64, QString& error) -> qint64 {
      error = QStringLiteral("No space left on device");
      return -1;
    });
    for (int i = 0; i < 3; ++i) rig.Tick(3700);  // each tick past the plot interval and the day limit
  }
  EXPECT_EQ(FileBytes(core.DayPicture), day);
  EXPECT_EQ(rig.view.CycleMarks(), 4);
  EXPECT_FALSE(core.CycleBusy);
  const QStringList failures = rig.view.Texts().filter(QStringLiteral("cannot write the picture"));
  ASSERT_EQ(failures.size(), 1) << rig.view.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(failures[0].contains(QStringLiteral("No space left on device"))) << failures[0].toStdString();
  rig.Tick(3700);
  EXPECT_NE(FileBytes(core.DayPicture), day);
  EXPECT_TRUE(rig.view.Texts().contains(QStringLiteral("pictures written again")));
}

// The files of a folder and all below it, by their paths within it.
QStringList FilesBelow(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
  files.sort();
  return files;
}

// tarnhof --picture: the program started on a configuration and a history writes that
// one picture and ends, 0 when it was written; it touches nothing else (no page, no
// other picture, no settings, the history as it was). A picture it cannot write is
// said on standard error, and it ends with 1.
TEST(ChartCommandLine, PictureOptionWritesThatPictureAloneAndEnds) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("ports")));  // no controller
  ASSERT_TRUE(WriteBytes(path("tarnhof.xml"), "<?xml version=\"1.0\"?>\r\n<tarnhof>\r\n <data title=\"House\" ports=\"ports\" />\r\n"
                                             " <temperature T1=\"Kitchen\" T2=\"Outside\" />\r\n <analog A1=\"Pressure\" />\r\n"
                                             " <ftp host=\"127.0.0.1\" />\r\n</tarnhof>\r\n"));
  QByteArray history;
  const TDateTime now = RealNow();
  for (int h = 24 * 40; h >= 1; --h) {
    history += "<list t=\"" + FormatDateTime(QStringLiteral("yyyy-mm-dd_hh:nn"), now - h * kHour).toLatin1() +
               "\" T1=\"21.5\" T2=\"-" + QByteArray::number(h % 7) + ".5\" A1=\"2.4\" />\r\n";
  }
  ASSERT_TRUE(WriteBytes(path("tarnhof.log"), history));
  const QStringList before = FilesBelow(dir.path());
  const auto run = [&](const QString& period, QByteArray* errors) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));  // any settings would go here
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(FindProgram(QStringLiteral("src/app/tarnhof")), {QStringLiteral("--picture"), period, QStringLiteral("--dir"), dir.path()});
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
      p.kill();
      p.waitForFinished(5000);
      return -1;
    }
    *errors = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  };
  QByteArray errors;
  ASSERT_EQ(run(QStringLiteral("month"), &errors), 0) << errors.toStdString();
  const TDecoded gif = DecodeGif(path("month.gif"));
  EXPECT_EQ(gif.Width, 600);
  EXPECT_EQ(gif.Height, 450);
  ResetSeriesColors();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(gif.Palette.contains(SeriesQColor(NextSeriesColor()).rgb())) << i;
  QStringList after = QStringList(before) << QStringLiteral("month.gif");
  after.sort();
  EXPECT_EQ(FilesBelow(dir.path()), after);
  EXPECT_EQ(FileBytes(path("tarnhof.log")), history);

  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("year.gif")));
  EXPECT_EQ(run(QStringLiteral("year"), &errors), 1);
  EXPECT_TRUE(errors.contains("cannot write the picture year.gif")) << errors.toStdString();
}

// Contrast of a colour against white, as 1 (none) to 21 (black): the ratio of the
// relative luminances, each plus 0.05.
double ContrastOnWhite(QColor color) {
  const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  const double luminance =
      0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
  return 1.05 / (luminance + 0.05);
}

// Nineteen named temperatures: the 16th and the 19th take the cycle's entries 15 and
// 18. On the page and in the picture they are one colour, which shows on white (at
// least 3:1, as marks of a graphic want) and differs from every other entry.
TEST(ChartCycle, SixteenthAndNineteenthChannelShowOnWhiteAlikeOnPageAndInPicture) {
  TQtChart drawing;
  TAppRig rig;
  rig.chart = &drawing;
  QString names;
  for (int i = 1; i <= 19; ++i) names += QStringLiteral(" T%1=\"Room %1\"").arg(i);
  rig.WriteConfig(QStringLiteral("<temperature%1 /><ftp fileinterval=\"600\" />").arg(names));
  QByteArray history;
  const TDateTime now = rig.testClock.Now();
  for (int h = 48; h >= 1; --h) {
    history += "<list t=\"" + FormatDateTime(QStringLiteral("yyyy-mm-dd_hh:nn"), now - h * kHour).toLatin1() + "\"";
    for (int i = 1; i <= 19; ++i)
      history += " T" + QByteArray::number(i) + "=\"" + QByteArray::number(3 * i + (h % 2) * 0.5) + "\"";
    history += " />\r\n";
  }
  WriteBytes(QStringLiteral("tarnhof.log"), history);
  TMainCore& core = rig.Start();
  rig.Tick(10);
  const QString page = QString::fromUtf8(FileBytes(core.PageFile));
  const TDecoded gif = DecodeGif(core.DayPicture);
  ASSERT_EQ(gif.Width, 600);
  for (const int channel : {16, 19}) {
    SCOPED_TRACE(channel);
    const QRegularExpression listed(
        QStringLiteral("<br />T%1\\s*<span style=\"color:(#[0-9A-F]{6});font-weight:bold;\">").arg(channel));
    const QRegularExpressionMatch m = listed.match(page);
    ASSERT_TRUE(m.hasMatch()) << page.toStdString();
    const QColor color(m.captured(1));
    EXPECT_EQ(SeriesQColor(core.RawData->Temperatures[channel - 1]->Color), color);
    EXPECT_GE(ContrastOnWhite(color), 3.0) << m.captured(1).toStdString();
    for (int i = 0; i < kSeriesColorCount; ++i) {
      const QColor other = SeriesQColor(SeriesColorAt(i));
      if (i == channel - 1) continue;
      const double distance =
          std::hypot(color.red() - other.red(), color.green() - other.green(), color.blue() - other.blue());
      EXPECT_GE(distance, 80) << i;
    }
    // The picture draws the line in exactly that colour (far more of it than the
    // title's pair holds).
    EXPECT_TRUE(gif.Palette.contains(color.rgb()));
    EXPECT_GT(CountColorIn(gif.Image, gif.Image.rect(), color.rgb()), 300);
  }
}

}  // namespace
