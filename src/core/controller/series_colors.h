#pragma once

#include <QtGlobal>

// The colours given to chart series, in a fixed cycle of 32: black, maroon, green,
// olive, navy, purple, teal, grey, silver, red, lime, yellow, blue, fuchsia, aqua,
// deep orange, then the sixteen softer and darker tones (with a violet as the 19th).
// None is white: every one shows on the white chart and the white page. Values have
// red in the lowest byte, then green, then blue.
inline constexpr int kSeriesColorCount = 32;

// The colour at position `index` of the cycle (0..31; anything else is a programming
// error, kUnitConst).
qint32 SeriesColorAt(int index);
// The next colour of the cycle; after the 32nd the cycle starts again with black.
// The chart set-up calls it once per channel that gets a series: temperatures first,
// then analog inputs, each by ascending number.
qint32 NextSeriesColor();
// Back to the start of the cycle (tests, and a second set-up in one process).
void ResetSeriesColors();
