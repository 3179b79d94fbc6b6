#pragma once

#include <functional>
#include <mutex>

// A handler that one thread may set while another calls it: the port's worker calls
// its handlers on its own thread, while the owner may set or clear them at any time.
// Assign a callable (or nullptr) as to a std::function. A call runs a copy taken under
// the lock, outside it, so a handler may itself set the handler or touch the port.
template <typename Signature>
class TPortHandler;

template <typename... Args>
class TPortHandler<void(Args...)> {
 public:
  using Function = std::function<void(Args...)>;

  TPortHandler() = default;
  TPortHandler(const TPortHandler&) = delete;
  TPortHandler& operator=(const TPortHandler&) = delete;

  TPortHandler& operator=(Function function) {
    std::lock_guard<std::mutex> lock(mutex_);
    function_ = std::move(function);
    return *this;
  }

  explicit operator bool() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<bool>(function_);
  }

  // Calls the handler when one is set; returns whether one was.
  bool operator()(Args... args) const {
    Function copy;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      copy = function_;
    }
    if (!copy) return false;
    copy(args...);
    return true;
  }

 private:
  mutable std::mutex mutex_;
  Function function_;
};
