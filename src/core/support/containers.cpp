#include "core/support/containers.h"

#include <limits>

void TItemArray::Clear() {
  count_ = 0;
  SetCapacity(0);
}

void TItemArray::AddCount(int n) {
  Require(n >= 0, kUnitConst);
  const qint64 wanted = qint64(count_) + n;
  Require(wanted <= std::numeric_limits<int>::max(), kUnitConst);
  const int capacity = Capacity();
  if (wanted > capacity) {
    // The rule always covers Count + n when Count lies within the storage; after a
    // SetCount beyond it the storage still grows to hold every counted item, so a
    // write into the new items never lands beyond it.
    const qint64 grown = qMax(qint64(capacity) + capacity / 4 + n + 4, wanted);
    SetCapacity(int(qMin<qint64>(grown, std::numeric_limits<int>::max())));
  }
  count_ = int(wanted);
}

void TItemArray::Pack() { SetCapacity(count_); }

void TItemArray::SetCount(int n) {
  Require(n >= 0, kUnitConst);
  count_ = n;
}

TWideString::TWideString(int initialCapacity) { SetCapacity(initialCapacity); }

void TWideString::SetCapacity(int n) {
  Require(n >= 0, kUnitConst);
  buffer_.resize(n, QChar());  // new characters are NULs, never uninitialised memory
  if (count_ > n) count_ = n;
}

void TWideString::Append(const QString& s) {
  if (s.isEmpty()) return;
  const int at = count_;
  AddCount(int(qMin<qsizetype>(s.size(), std::numeric_limits<int>::max())));
  std::copy(s.constData(), s.constData() + (count_ - at), buffer_.data() + at);
}

void TWideString::Append(QChar c) {
  const int at = count_;
  AddCount(1);
  buffer_[at] = c;
}

QString TWideString::GetText() {
  Pack();
  return buffer_;
}

QChar TWideString::LastChar() const {
  Require(count_ > 0 && count_ <= buffer_.size(), kUnitConst);
  return buffer_.at(count_ - 1);
}

TObjectArray::TObjectArray(int initialCapacity) { SetCapacity(initialCapacity); }

void TObjectArray::SetCapacity(int n) {
  Require(n >= 0, kUnitConst);
  items_.resize(n, nullptr);
  if (count_ > n) count_ = n;
}

void* TObjectArray::Item(int i) const {
  Require(i >= 0 && i < count_ && i < items_.size(), kUnitConst);
  return items_.at(i);
}

void TObjectArray::SetItem(int i, void* item) {
  Require(i >= 0 && i < count_ && i < items_.size(), kUnitConst);
  items_[i] = item;
}

int TObjectArray::IndexOf(const void* item) const {
  const int n = int(qMin<qsizetype>(count_, items_.size()));
  for (int i = 0; i < n; ++i)
    if (items_.at(i) == item) return i;
  return -1;
}

void TObjectArray::RemoveAt(int i) {
  Require(i >= 0 && i < count_ && i < items_.size(), kUnitConst);
  std::move(items_.begin() + i + 1, items_.begin() + count_, items_.begin() + i);
  --count_;
  items_[count_] = nullptr;
}

TList0::~TList0() { TItemArray::Clear(); }

void TList0::Add(void* item) {
  AddCount(1);
  SetItem(Count() - 1, item);
}
