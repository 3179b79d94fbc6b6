#pragma once

#include <stdexcept>
#include <string>

// A programming error: an index beyond a container's count, a copy beyond the end of
// a text, a separator taken from the encoder's alphabet. It stops the operation and is
// caught only at the top of an event handler, never below. what() is
// "Assertion failure (units/UConst)" and the like; Unit() names the source unit.
class TAssertionFailure : public std::logic_error {
 public:
  explicit TAssertionFailure(const std::string& unit)
      : std::logic_error("Assertion failure (" + unit + ")"), unit_(unit) {}
  const std::string& Unit() const { return unit_; }

 private:
  std::string unit_;
};

// Source units named by the assertion texts.
inline constexpr const char* kUnitConst = "units/UConst";
inline constexpr const char* kUnitText = "units/UText";
inline constexpr const char* kUnitSystem = "units/USystem";
inline constexpr const char* kUnitFtp = "units/UFtp";

// Throws TAssertionFailure naming `unit` when `condition` is false.
inline void Require(bool condition, const char* unit) {
  if (!condition) throw TAssertionFailure(unit);
}
