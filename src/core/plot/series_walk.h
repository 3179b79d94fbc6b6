#pragma once

#include <limits>
#include <vector>

#include "core/plot/line_series.h"
#include "core/support/datetime.h"

class TDataLines;

// Whether the history has a gap between lines i and i + 1 (oldest first): more than
// `gapSpan` between them (three plot intervals: the program was not running) and more
// than three times the spacing of a neighbouring pair, so that a history written at a
// longer interval than today's does not break at every line.
bool IsHistoryGap(const TDataLines& lines, int i, TDateTime gapSpan);

// One walk over the history for every channel of a picture: the lines from the newest
// back to the first line before the window start, each line's window and gap test
// taken once; then each channel's column read once over those lines. What each
// channel gets is what a walk of its own would give (the same points, breaks and sums,
// added up in the same order):
//   - a line later than the window end is skipped, but the newest line's time starts
//     the weights;
//   - a reading of 0 (or not a number) is neither plotted nor weighted;
//   - each value is weighted by the time to the next newer value taken;
//   - where the history has a gap, the next value taken starts a new piece of line.
class TSeriesWalk {
 public:
  // A channel to walk: its column of the history (TDataLines::Slot, -1 for none).
  struct TChannel {
    int Slot = -1;
  };
  // What one channel got.
  struct TResult {
    std::vector<TPlotPoint> Points;  // oldest first
    std::vector<int> Breaks;         // as TLineSeries::Breaks
    double Sum = 0;                  // of (time to the next newer value) x value, negative
    double Weights = 0;              // of the times, negative
    TDateTime Lowest = std::numeric_limits<TDateTime>::infinity();  // of the points' times
    TDateTime Highest = 0;           // of the points' times, 0 at the least
    bool Taken = false;              // handed out already (Take)
  };

  // Walks `lines` for the window [start, end] for every channel, in one pass.
  TSeriesWalk(const TDataLines& lines, const std::vector<TChannel>& channels, TDateTime start, TDateTime end,
              TDateTime gapSpan);

  // Whether this walk gives what a new one would for `lines` as they are now and the
  // same start and gap span, with the window ending at `end`: the lines have not
  // changed and none of the lines walked lies between the two ends.
  bool Fits(const TDataLines& lines, TDateTime start, TDateTime end, TDateTime gapSpan) const;

  int ChannelCount() const { return int(results_.size()); }
  const TResult& Result(int channel) const { return results_[size_t(channel)]; }
  // Hands channel's result out, points and breaks moved; a second Take of the same
  // channel gives nothing (Taken is set): the caller walks again then.
  TResult Take(int channel);

 private:
  const TDataLines* lines_;
  quint64 stamp_;
  TDateTime start_;
  TDateTime gapSpan_;
  // The walk is the same for every window end in [endFrom, endTo).
  TDateTime endFrom_ = -std::numeric_limits<TDateTime>::infinity();
  TDateTime endTo_ = std::numeric_limits<TDateTime>::infinity();
  std::vector<TResult> results_;
};
