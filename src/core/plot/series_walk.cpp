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
  const size_t count = channels.size();
  // Per channel, as a walk of its own keeps them: the columns, the time the next
  // weight runs to, whether a gap lies between the last value taken and the next one,
  // and the points newest first with the breaks as the number of points before each.
  std::vector<TDataLines::TColumn> columns(count);
  std::vector<TDateTime> previous(count, 0.0);
  std::vector<char> gapPending(count, 0);
  std::vector<std::vector<TPlotPoint>> points(count);
  std::vector<std::vector<int>> breaksBefore(count);
  for (size_t c = 0; c < count; ++c) columns[c] = lines.Column(channels[c].Slot);

  const int n = lines.Count();
  for (int i = n - 1; i >= 0; --i) {
    const TDateTime t = lines.Time(i);
    for (size_t c = 0; c < count; ++c)
      if (previous[c] == 0) previous[c] = t;
    // The program was not running between two lines this far apart: the line of
    // every series breaks there (zero values inside the history do not break it).
    if (gapSpan > 0 && i < n - 1 && IsHistoryGap(lines, i, gapSpan)) std::fill(gapPending.begin(), gapPending.end(), 1);
    if (t > end) {
      endTo_ = std::min(endTo_, t);
      continue;
    }
    endFrom_ = std::max(endFrom_, t);
    if (t < start) break;
    for (size_t c = 0; c < count; ++c) {
      if (columns[c].Empty()) continue;
      const double v = columns[c].At(i);
      if (v == 0 || !std::isfinite(v)) continue;
      if (gapPending[c] && !points[c].empty()) breaksBefore[c].push_back(int(points[c].size()));
      gapPending[c] = 0;
      points[c].push_back({t, v});
      TResult& r = results_[c];
      r.Lowest = std::min(r.Lowest, t);
      r.Highest = std::max(r.Highest, t);
      r.Sum += (t - previous[c]) * v;
      r.Weights += t - previous[c];
      previous[c] = t;
    }
  }

  for (size_t c = 0; c < count; ++c) {
    TResult& r = results_[c];
    const int taken = int(points[c].size());
    r.Points.assign(points[c].rbegin(), points[c].rend());
    std::vector<TPlotPoint>().swap(points[c]);
    for (auto it = breaksBefore[c].rbegin(); it != breaksBefore[c].rend(); ++it) r.Breaks.push_back(taken - *it);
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
