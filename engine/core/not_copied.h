// A member that copies leave behind: a copy starts from the initial value.
// Components hold their per-instance bookkeeping (a physics record, the
// lifecycle flags, an owned-material flag) in one of these, so their copy
// constructors can stay the default ones and a field added later is never
// dropped from a clone.
#pragma once

#include <type_traits>
#include <utility>

namespace eng {

template <class T, T Initial = T{}>
class NotCopied {
 public:
  NotCopied() = default;
  NotCopied(T value) : value_(std::move(value)) {}
  NotCopied(const NotCopied&) {}
  NotCopied& operator=(const NotCopied&) { return *this; }
  NotCopied& operator=(T value) {
    value_ = std::move(value);
    return *this;
  }
  operator const T&() const { return value_; }
  T operator->() const requires std::is_pointer_v<T> { return value_; }
  T& get() { return value_; }
  const T& get() const { return value_; }

 private:
  T value_ = Initial;
};

}  // namespace eng
