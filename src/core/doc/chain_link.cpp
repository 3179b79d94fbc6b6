#include "core/doc/chain_link.h"

#include <climits>
#include <cstdint>

#include "core/support/assertion.h"

TChainLink::~TChainLink() { Unlink(); }

const TChainLink* TChainLink::Walk(int& steps) const {
  const TChainLink* node = this;
  // Count in 64 bits: the magnitude of INT_MIN does not fit an int.
  std::int64_t left = steps < 0 ? -std::int64_t(steps) : std::int64_t(steps);
  const bool towardPrev = steps > 0;
  std::int64_t moves = 0;
  while (left > 0) {
    const TChainLink* next = towardPrev ? node->prev_ : node->next_;
    if (next == nullptr || next == this) break;
    node = next;
    ++moves;
    --left;
  }
  steps = int(towardPrev ? moves : -moves);
  return node;
}

TChainLink* TChainLink::Walk(int& steps) {
  return const_cast<TChainLink*>(static_cast<const TChainLink*>(this)->Walk(steps));
}

TChainLink* TChainLink::First() {
  int steps = INT_MAX;
  return Walk(steps);
}

TChainLink* TChainLink::Last() {
  int steps = INT_MIN;
  return Walk(steps);
}

void TChainLink::InsertChainAfter(TChainLink* anchor, TChainLink* node) {
  Require(anchor != nullptr && node != nullptr, kUnitConst);
  // Find both ends of node's chain by hand, so that the walk also proves anchor is
  // not part of it (splicing a chain after one of its own nodes would close a ring).
  TChainLink* first = node;
  while (first->prev_ != nullptr && first->prev_ != node) {
    Require(first != anchor, kUnitConst);
    first = first->prev_;
  }
  Require(first != anchor, kUnitConst);
  TChainLink* last = node;
  while (last->next_ != nullptr && last->next_ != node) {
    Require(last != anchor, kUnitConst);
    last = last->next_;
  }
  Require(last != anchor, kUnitConst);

  last->next_ = anchor->next_;
  if (anchor->next_ != nullptr) anchor->next_->prev_ = last;
  first->prev_ = anchor;
  anchor->next_ = first;
}

void TChainLink::Unlink() {
  if (prev_ != nullptr) prev_->next_ = next_;
  if (next_ != nullptr) next_->prev_ = prev_;
  prev_ = nullptr;
  next_ = nullptr;
}

void TChainLink::DestroyBefore() {
  while (prev_ != nullptr) delete prev_;
}

void TChainLink::DestroyAfter() {
  while (next_ != nullptr) delete next_;
}

void TChainLink::DestroyChain() {
  DestroyBefore();
  DestroyAfter();
  delete this;
}
