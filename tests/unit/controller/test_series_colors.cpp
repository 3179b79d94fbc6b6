// The colour cycle of the chart series.
#include <gtest/gtest.h>

#include "support/qt_printers.h"

#include "core/controller/series_colors.h"
#include "core/support/assertion.h"
#include "core/support/text_forms.h"

namespace {

TEST(ControllerSeriesColors, ThirtyTwoColoursInOrderThenTheCycleStartsAgain) {
  const char* expected[kSeriesColorCount] = {
      "#000000", "#800000", "#008000", "#808000", "#000080", "#800080", "#008080", "#808080",
      "#C0C0C0", "#FF0000", "#00FF00", "#FFFF00", "#0000FF", "#FF00FF", "#00FFFF", "#E06000",
      "#C0DCC0", "#A6CAF0", "#8040FF", "#A0A0A4", "#0000C0", "#00C000", "#C00000", "#00C0C0",
      "#C000C0", "#C0C000", "#000040", "#004000", "#400000", "#004040", "#400040", "#404040",
  };
  ResetSeriesColors();
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < kSeriesColorCount; ++i)
      EXPECT_EQ(ColorToHtml(NextSeriesColor()), QString(expected[i])) << round << " " << i;
  // Red lies in the lowest byte of the value.
  EXPECT_EQ(SeriesColorAt(9), 0x0000FF);
  EXPECT_EQ(SeriesColorAt(12), 0xFF0000);
  EXPECT_EQ(SeriesColorAt(17), 0xF0CAA6);
  EXPECT_THROW(SeriesColorAt(32), TAssertionFailure);
  EXPECT_THROW(SeriesColorAt(-1), TAssertionFailure);
}

TEST(ControllerSeriesColors, ResetStartsTheCycleFromBlack) {
  ResetSeriesColors();
  NextSeriesColor();
  NextSeriesColor();
  EXPECT_EQ(NextSeriesColor(), SeriesColorAt(2));
  ResetSeriesColors();
  EXPECT_EQ(NextSeriesColor(), 0);
}

}  // namespace
