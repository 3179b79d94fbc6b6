#include "ui/main_window/chart_view.h"

#include <QPainter>

TChartView::TChartView(int width, int height, QWidget* parent) : QWidget(parent) {
  setFixedSize(width, height);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TChartView::ShowImage(const QImage& image) {
  image_ = image;
  update();
}

void TChartView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (!image_.isNull()) painter.drawImage(QPoint(0, 0), image_);
}
