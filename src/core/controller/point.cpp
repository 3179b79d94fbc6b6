#include "core/controller/point.h"

QString TPoint::Identifier() const { return QString(Letter) + QString::number(Number); }

void TPoint::ResetAccumulation() {
  SampleCount = 0;
  SampleSum = 0;
}

void TPoint::Accumulate(double reading) {
  ++SampleCount;
  SampleSum += reading;
}
