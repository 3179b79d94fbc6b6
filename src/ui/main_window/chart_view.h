#pragma once

#include <QImage>
#include <QWidget>

// The history chart in the window (Chart1): the image of the chart as it was drawn
// last, at its own size (600 x 450), white until the first one comes. Painting an
// image costs next to nothing, so the window stays responsive however long the
// drawing took.
class TChartView : public QWidget {
 public:
  TChartView(int width, int height, QWidget* parent);

  void ShowImage(const QImage& image);
  const QImage& Image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};
