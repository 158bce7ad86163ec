// Bounds-checked arrays and fixed-length strings, as the console layer
// provides them to the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"

// Exactly N characters. A longer text keeps its first N characters, a
// shorter one is padded with spaces. A new one holds N zero bytes.
template <std::size_t N>
class FixedStr {
 public:
  FixedStr() : text_(N, '\0') {}
  FixedStr(const Str& s) { Assign(s); }  // NOLINT: assignment converts
  FixedStr& operator=(const Str& s) {
    Assign(s);
    return *this;
  }
  operator const Str&() const { return text_; }  // NOLINT
  const Str& str() const { return text_; }
  // For in-place operations that keep the length (OverwritePart).
  Str& ref() { return text_; }
  std::size_t size() const { return N; }
  bool operator==(const FixedStr& o) const { return text_ == o.text_; }

 private:
  void Assign(const Str& s) {
    text_ = s.substr(0, N);
    text_.resize(N, ' ');
  }
  Str text_;
};

// An array with elements lo to hi (lo 0 unless given). Every index is checked:
// outside the bounds it is run-time error 9, a read yields the first element
// and a write is not made.
template <typename T>
class BArray {
 public:
  // Re-dimensioning: creates elements lo..hi, every one T{}; error 10 when the
  // array still has elements.
  void Create(int64_t hi, int64_t lo = 0) {
    if (!items_.empty()) {
      RaiseError(10);
      return;
    }
    lo_ = lo;
    items_.assign(static_cast<std::size_t>(hi - lo + 1), T{});
  }
  // Drops every element (a restart).
  void Erase() {
    items_.clear();
    lo_ = 0;
  }
  // Erase then Create: the per-level re-creation.
  void Recreate(int64_t hi, int64_t lo = 0) {
    Erase();
    Create(hi, lo);
  }
  bool Empty() const { return items_.empty(); }
  int64_t Lower() const { return lo_; }
  int64_t Upper() const { return lo_ + static_cast<int64_t>(items_.size()) - 1; }

  T& operator[](int64_t i) {
    if (i < lo_ || i > Upper()) {
      RaiseError(9);
      // Reads see the first element; writes land in a scratch copy.
      scratch_ = items_.empty() ? T{} : items_.front();
      return scratch_;
    }
    return items_[static_cast<std::size_t>(i - lo_)];
  }
  const T& operator[](int64_t i) const { return const_cast<BArray*>(this)->operator[](i); }

 private:
  std::vector<T> items_;
  int64_t lo_ = 0;
  T scratch_{};
};
