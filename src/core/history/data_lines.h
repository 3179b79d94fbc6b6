#pragma once

#include <QtGlobal>
#include <array>
#include <limits>
#include <memory>
#include <vector>

#include "core/history/data_line.h"
#include "core/support/assertion.h"
#include "core/support/datetime.h"

// The history in memory, oldest line first: a column of line times and one column of
// readings per channel that some line held carries (4 bytes a reading); the line text
// is not kept. Lines are added at the end only, so they keep the order of the file.
//
// Only what a chart can show is held: the newest lines back to the last line older than
// the held span before now (that line stays: the walk of the longest chart ends on it),
// and never more than a most number of lines. Older lines stay in the file; they are
// dropped from the front as the clock moves on. A span of 0 holds every line.
//
// A reading comes back exactly as it was added: values of one decimal (what the
// program writes) and whole numbers are held as floats and restored to the nearest
// tenth; a column with any other value is held in doubles instead.
class TDataLines {
 public:
  // A chart shows at most a year; the margin keeps the charts whole when the clock is
  // set back by up to that much while the program runs.
  static constexpr TDateTime kHeldMargin = 35;
  static constexpr TDateTime kDefaultHeldSpan = 365 + kHeldMargin;
  // A line a minute over the whole held span fits.
  static constexpr int kDefaultMostLines = 600000;

  // Channel slots: T1..T32, A1..A2, O1..O12, P1..P32 in one index range.
  static constexpr int kTempSlot = 0;
  static constexpr int kAnalogSlot = kTempSlot + TDataLine::kTempCount;
  static constexpr int kOutputSlot = kAnalogSlot + TDataLine::kAnalogCount;
  static constexpr int kProgSlot = kOutputSlot + TDataLine::kOutputCount;
  static constexpr int kSlotCount = kProgSlot + TDataLine::kProgCount;
  // The slot of channel T, A, O or P number n; -1 for any other letter or number.
  static int Slot(char letter, int number);

  // The readings of one channel, line by line; valid until the history changes. A
  // channel that no line held carries reads 0 everywhere.
  class TColumn {
   public:
    double At(int i) const { return exact_ ? exact_[i] : tenths_ ? FromTenths(tenths_[i]) : 0.0; }
    bool Empty() const { return !exact_ && !tenths_; }
    // The column as it is held, for a reader of many lines: floats to be read through
    // FromTenths, or doubles; one of them, or neither when Empty.
    const float* Tenths() const { return tenths_; }
    const double* Exact() const { return exact_; }

   private:
    friend class TDataLines;
    const float* tenths_ = nullptr;
    const double* exact_ = nullptr;
  };

  TDataLines() = default;
  TDataLines(const TDataLines&) = delete;
  TDataLines& operator=(const TDataLines&) = delete;

  int Count() const { return int(times_.size()); }
  // Line i, 0-based from the oldest held; an index out of range is a programming error.
  TDateTime Time(int i) const {
    Require(i >= 0 && i < Count(), kUnitConst);
    return times_[size_t(i)];
  }
  double Value(int i, int slot) const;
  TDataLine Line(int i) const;
  // The Time of the newest line, or 0 when there is none. Callers take 0 as an empty
  // history.
  TDateTime LatestTime() const { return times_.empty() ? 0.0 : times_.back(); }
  TColumn Column(int slot) const;
  // The time column, Count() of them: for a reader of many lines.
  const TDateTime* Times() const { return times_.data(); }

  // Adds a line at the end; lines that fell out of the held span go (see Trim).
  void Add(const TDataLine& line);
  void Clear();

  // The held span in days (0 or less: every line) and the most lines held (0 or less:
  // no limit). Takes effect at the next Add or load.
  void SetHeldSpan(TDateTime days) { heldSpan_ = days; }
  TDateTime HeldSpan() const { return heldSpan_; }
  void SetMostLines(int lines) { mostLines_ = lines; }
  int MostLines() const { return mostLines_; }
  // The time before which lines need not be held now: the clock less the held span,
  // or minus infinity when every line is held.
  TDateTime HeldFrom() const;

  // Drops every line before the newest one older than `from`, and the oldest lines
  // beyond the most lines.
  void Trim(TDateTime from);

  // Changes whenever lines are added or dropped: a reader that keeps something worked
  // out from the lines compares it.
  quint64 Stamp() const { return stamp_; }
  // Lines dropped from the front since the history was made.
  qint64 Dropped() const { return dropped_; }
  // Bytes the columns use for the lines held (without spare capacity).
  qint64 HeldBytes() const;

  // For the loader: adds a line without looking at the clock. A line older than
  // `from` makes every line before it go at once, so that a file read from its start
  // never holds more than the span.
  void Append(const TDataLine& line, TDateTime from);
  void Reserve(int lines);

 public:
  // The reading a float of a column of tenths stands for.
  static double FromTenths(float f) {
    // Rounds to the nearest whole number of tenths (exact for |x| < 2^51); a float
    // holds a tenth of magnitude below 800 000 close enough to find it again.
    const double x = double(f) * 10;
    constexpr double kRound = 6755399441055744.0;  // 1.5 * 2^52
    return ((x + kRound) - kRound) / 10;
  }

 private:
  struct TStore {
    std::vector<float> Tenths;
    std::vector<double> Exact;  // instead of Tenths once a value is not held exactly
  };
  void Push(int slot, double v);
  void DropFront(int n);
  void Changed();

  std::vector<double> times_;
  std::array<std::unique_ptr<TStore>, kSlotCount> stores_{};
  std::vector<int> present_;  // slots with a store, in the order they came
  TDateTime heldSpan_ = kDefaultHeldSpan;
  int mostLines_ = kDefaultMostLines;
  int addsSinceTrim_ = 0;
  int heldAtTrim_ = 0;
  quint64 stamp_ = 0;
  qint64 dropped_ = 0;
};
