#include "core/history/data_lines.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/support/assertion.h"
#include "core/support/runtime.h"

namespace {

// Stamps are unique over all histories, so that a stamp kept from one history never
// matches another one made later at the same address.
std::atomic<quint64> gLastStamp{0};

double Reading(const TDataLine& line, int slot) {
  if (slot < TDataLines::kAnalogSlot) return line.Temp[size_t(slot - TDataLines::kTempSlot + 1)];
  if (slot < TDataLines::kOutputSlot) return line.Analog[size_t(slot - TDataLines::kAnalogSlot + 1)];
  if (slot < TDataLines::kProgSlot) return line.Output[size_t(slot - TDataLines::kOutputSlot + 1)];
  return line.Prog[size_t(slot - TDataLines::kProgSlot + 1)];
}

// A reading that needs no column: every line without a column reads 0. A negative
// zero reads back as zero, which every reader takes alike.
inline bool IsNothing(double v) { return v == 0; }

}  // namespace

int TDataLines::Slot(char letter, int number) {
  switch (letter) {
    case 'T':
      return number >= 1 && number <= TDataLine::kTempCount ? kTempSlot + number - 1 : -1;
    case 'A':
      return number >= 1 && number <= TDataLine::kAnalogCount ? kAnalogSlot + number - 1 : -1;
    case 'O':
      return number >= 1 && number <= TDataLine::kOutputCount ? kOutputSlot + number - 1 : -1;
    case 'P':
      return number >= 1 && number <= TDataLine::kProgCount ? kProgSlot + number - 1 : -1;
    default:
      return -1;
  }
}

double TDataLines::Value(int i, int slot) const {
  Require(i >= 0 && i < Count() && slot >= 0 && slot < kSlotCount, kUnitConst);
  return Column(slot).At(i);
}

TDataLines::TColumn TDataLines::Column(int slot) const {
  TColumn column;
  if (slot < 0 || slot >= kSlotCount || !stores_[size_t(slot)]) return column;
  const TStore& store = *stores_[size_t(slot)];
  if (!store.Exact.empty()) column.exact_ = store.Exact.data();
  else column.tenths_ = store.Tenths.data();
  return column;
}

TDataLine TDataLines::Line(int i) const {
  Require(i >= 0 && i < Count(), kUnitConst);
  TDataLine line;
  line.Time = times_[size_t(i)];
  for (int slot : present_) {
    const double v = Column(slot).At(i);
    if (slot < kAnalogSlot) line.Temp[size_t(slot - kTempSlot + 1)] = v;
    else if (slot < kOutputSlot) line.Analog[size_t(slot - kAnalogSlot + 1)] = v;
    else if (slot < kProgSlot) line.Output[size_t(slot - kOutputSlot + 1)] = quint8(v);
    else line.Prog[size_t(slot - kProgSlot + 1)] = quint8(v);
  }
  return line;
}

TDateTime TDataLines::HeldFrom() const {
  if (heldSpan_ <= 0) return -std::numeric_limits<TDateTime>::infinity();
  return Clock().Now() - heldSpan_;
}

void TDataLines::Push(int slot, double v) {
  TStore& store = *stores_[size_t(slot)];
  if (!store.Exact.empty()) {
    store.Exact.push_back(v);
    return;
  }
  const float f = float(v);
  if (FromTenths(f) == v) {
    store.Tenths.push_back(f);
    return;
  }
  // The first value a float does not give back: the whole column goes to doubles.
  std::vector<double> exact;
  exact.reserve(store.Tenths.capacity());
  for (float t : store.Tenths) exact.push_back(FromTenths(t));
  exact.push_back(v);
  store.Exact.swap(exact);
  std::vector<float>().swap(store.Tenths);
}

void TDataLines::Append(const TDataLine& line, TDateTime from) {
  if (line.Time < from && !times_.empty()) DropFront(Count());
  const size_t row = times_.size();
  times_.push_back(line.Time);
  for (int slot : present_) Push(slot, Reading(line, slot));
  if (present_.size() < size_t(kSlotCount)) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
      if (stores_[size_t(slot)]) continue;
      const double v = Reading(line, slot);
      if (IsNothing(v)) continue;
      auto store = std::make_unique<TStore>();
      store->Tenths.reserve(times_.capacity());
      store->Tenths.resize(row, 0.0f);
      stores_[size_t(slot)] = std::move(store);
      present_.push_back(slot);
      Push(slot, v);
    }
  }
  Changed();
  if (mostLines_ > 0 && Count() >= mostLines_ + std::max(1, mostLines_ / 8)) DropFront(Count() - mostLines_);
}

void TDataLines::Add(const TDataLine& line) {
  const TDateTime from = HeldFrom();
  Append(line, from);
  // The span moves with the clock: now and then the lines that fell out of it go, so
  // that holding them costs at most an eighth more than the span itself.
  if (++addsSinceTrim_ >= std::max(64, heldAtTrim_ / 8)) Trim(from);
}

void TDataLines::Clear() {
  dropped_ += Count();
  times_.clear();
  for (auto& store : stores_) store.reset();
  present_.clear();
  Changed();
}

void TDataLines::Trim(TDateTime from) {
  addsSinceTrim_ = 0;
  int drop = 0;
  for (int i = Count() - 1; i > 0; --i) {
    if (times_[size_t(i)] < from) {
      drop = i;
      break;
    }
  }
  if (mostLines_ > 0 && Count() - drop > mostLines_) drop = Count() - mostLines_;
  if (drop > 0) DropFront(drop);
  heldAtTrim_ = Count();
}

void TDataLines::DropFront(int n) {
  if (n <= 0) return;
  n = std::min(n, Count());
  if (n == Count()) {
    times_.clear();
    for (int slot : present_) {
      stores_[size_t(slot)]->Tenths.clear();
      stores_[size_t(slot)]->Exact.clear();
    }
  } else {
    times_.erase(times_.begin(), times_.begin() + n);
    for (int slot : present_) {
      TStore& store = *stores_[size_t(slot)];
      if (!store.Exact.empty()) store.Exact.erase(store.Exact.begin(), store.Exact.begin() + n);
      else store.Tenths.erase(store.Tenths.begin(), store.Tenths.begin() + n);
    }
  }
  dropped_ += n;
  Changed();
}

void TDataLines::Reserve(int lines) {
  if (lines <= 0) return;
  times_.reserve(times_.size() + size_t(lines));
  for (int slot : present_) {
    TStore& store = *stores_[size_t(slot)];
    if (!store.Exact.empty()) store.Exact.reserve(times_.capacity());
    else store.Tenths.reserve(times_.capacity());
  }
}

qint64 TDataLines::HeldBytes() const {
  qint64 bytes = qint64(times_.size() * sizeof(double));
  for (int slot : present_) {
    const TStore& store = *stores_[size_t(slot)];
    bytes += qint64(store.Tenths.size() * sizeof(float) + store.Exact.size() * sizeof(double));
  }
  return bytes;
}

void TDataLines::Changed() { stamp_ = ++gLastStamp; }
