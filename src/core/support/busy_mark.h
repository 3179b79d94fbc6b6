#pragma once

// Sets a busy mark for the lifetime of the object and clears it however the operation
// ends (a return in the middle, an assertion failure): a mark left set would keep every
// later cycle, tick or key action from running again.
class TBusyMark {
 public:
  explicit TBusyMark(bool& mark) : mark_(mark) { mark_ = true; }
  ~TBusyMark() { mark_ = false; }
  TBusyMark(const TBusyMark&) = delete;
  TBusyMark& operator=(const TBusyMark&) = delete;

 private:
  bool& mark_;
};
