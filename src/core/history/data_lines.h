#pragma once

#include "core/history/data_line.h"
#include "core/support/containers.h"
#include "core/support/datetime.h"

// The history in memory: every line of the history file, oldest first, and every line
// appended since start. Owns its lines (destroying the list destroys them). Lines are
// only ever added at the end, so they stay in time order.
//
// From TOwningList<TDataLine>: Count(), Item(i) / operator[](i) (0-based, oldest first,
// an index out of range is a programming error) and Add(TDataLine*) (takes ownership).
class TDataLines : public TOwningList<TDataLine> {
 public:
  TDataLines() = default;

  // The Time of the newest line, or 0 when the list is empty. Callers take 0 as an
  // empty history.
  TDateTime LatestTime() const;
};
