// A file descriptor, closed with its owner.
#pragma once

#include <unistd.h>

namespace con {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  // Closes the descriptor held before taking over the other's; the other is left holding -1.
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int Get() const { return fd_; }
  // Gives the descriptor up without closing it: the caller owns it from then on.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes only a held descriptor (0 or more), then holds `fd`; the default -1 holds none.
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace con
