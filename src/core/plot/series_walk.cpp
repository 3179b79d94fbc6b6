#include "core/plot/series_walk.h"

#include <algorithm>
#include <cmath>

#include "core/history/data_lines.h"

bool IsHistoryGap(const TDataLines& lines, int i, TDateTime gapSpan) {
  const TDateTime spacing = lines.Time(i + 1) - lines.Time(i);
  if (spacing <= gapSpan) return false;
  // A history written at a longer plot interval than today's (the interval lowered
  // from an hour to a minute, say) has every line "too far" from the next; only a
  // spacing well beyond its neighbours' is the program having stopped.
  TDateTime neighbour = 0;
  if (i > 0) neighbour = lines.Time(i) - lines.Time(i - 1);
  if (i + 2 < lines.Count()) {
    const TDateTime after = lines.Time(i + 2) - lines.Time(i + 1);
    if (after > 0 && (neighbour <= 0 || after < neighbour)) neighbour = after;
  }
  return neighbour <= 0 || spacing > 3 * neighbour;
}

TSeriesWalk::TSeriesWalk(const TDataLines& lines, const std::vector<TChannel>& channels, TDateTime start,
                         TDateTime end, TDateTime gapSpan)
    : lines_(&lines), stamp_(lines.Stamp()), start_(start), gapSpan_(gapSpan), results_(channels.size()) {
  // The lines once, newest first, as far as a walk goes: to the first line before the
  // window start. For each line walked: whether it lies in the window (later than the
  // end it is skipped), and the number of gaps from it up to the newest line, so that
  // whether a gap lies between two lines is one subtraction.
  const int n = lines.Count();
  int stop = -1;  // the line the walk ends on (before the window), or -1
  std::vector<char> inWindow(size_t(n), 0);
  std::vector<int> gapsFrom(size_t(n) + 1, 0);  // gapsFrom[n] = 0
  int inside = 0;
  for (int i = n - 1; i >= 0; --i) {
    const TDateTime t = lines.Time(i);
    // The program was not running between two lines this far apart: the line of
    // every series breaks there (zero values inside the history do not break it).
    const bool gap = gapSpan > 0 && i < n - 1 && IsHistoryGap(lines, i, gapSpan);
    gapsFrom[size_t(i)] = gapsFrom[size_t(i) + 1] + (gap ? 1 : 0);
    if (t > end) {
      endTo_ = std::min(endTo_, t);
      continue;
    }
    endFrom_ = std::max(endFrom_, t);
    if (t < start) {
      stop = i;
      break;
    }
    inWindow[size_t(i)] = 1;
    ++inside;
  }

  // The time a weight runs to when no value taken gives it: the first time not 0 among
  // the lines walked from `from` down to `to`, or 0 (a line's time counts only once the
  // time before is 0, as a walk of its own takes it).
  const auto firstTime = [&lines](int from, int to) {
    for (int i = from; i >= to; --i)
      if (lines.Time(i) != 0) return lines.Time(i);
    return 0.0;
  };

  // Then each channel's column, from the newest line walked to the oldest.
  const TDateTime* const times = lines.Times();
  const auto walkColumn = [&](TResult& r, auto read) {
    // Locals, not r's fields: the stores of the points could reach those, so each sum
    // would go through memory at every point.
    std::vector<TPlotPoint> points;
    points.reserve(size_t(inside));
    std::vector<int> breaksBefore;
    double sum = 0, weights = 0;
    TDateTime lowest = r.Lowest, highest = r.Highest;
    int last = n;            // the line of the last value taken
    TDateTime previous = 0;  // its time
    for (int i = n - 1; i > stop; --i) {
      if (!inWindow[size_t(i)]) continue;
      const double v = read(i);
      if (v == 0 || !std::isfinite(v)) continue;
      const TDateTime t = times[i];
      if (previous == 0) previous = firstTime(last - 1, i);
      if (gapsFrom[size_t(i)] > gapsFrom[size_t(last)] && !points.empty()) breaksBefore.push_back(int(points.size()));
      points.push_back({t, v});
      lowest = std::min(lowest, t);
      highest = std::max(highest, t);
      sum += (t - previous) * v;
      weights += t - previous;
      previous = t;
      last = i;
    }
    std::reverse(points.begin(), points.end());
    const int taken = int(points.size());
    for (auto it = breaksBefore.rbegin(); it != breaksBefore.rend(); ++it) r.Breaks.push_back(taken - *it);
    r.Points = std::move(points);
    r.Sum = sum;
    r.Weights = weights;
    r.Lowest = lowest;
    r.Highest = highest;
  };
  for (size_t c = 0; c < channels.size(); ++c) {
    const TDataLines::TColumn column = lines.Column(channels[c].Slot);
    if (const float* tenths = column.Tenths())
      walkColumn(results_[c], [tenths](int i) { return TDataLines::FromTenths(tenths[i]); });
    else if (const double* exact = column.Exact())
      walkColumn(results_[c], [exact](int i) { return exact[i]; });
  }
}

bool TSeriesWalk::Fits(const TDataLines& lines, TDateTime start, TDateTime end, TDateTime gapSpan) const {
  return &lines == lines_ && lines.Stamp() == stamp_ && start == start_ && gapSpan == gapSpan_ && endFrom_ <= end &&
         end < endTo_;
}

TSeriesWalk::TResult TSeriesWalk::Take(int channel) {
  TResult& r = results_[size_t(channel)];
  TResult out;
  if (r.Taken) {
    out.Taken = true;
    return out;
  }
  out = std::move(r);
  r = TResult();
  r.Taken = true;
  return out;
}
