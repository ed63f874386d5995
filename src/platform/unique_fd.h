// One open file descriptor with one owner, closed when the owner lets it go: every way out of a
// function that opened it closes it, so no error path needs a close of its own.
#pragma once

#include <unistd.h>

#include <utility>

namespace kelvo {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  // Closes the descriptor held (if any) and holds `fd` instead.
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Hands the descriptor over to the caller, who closes it.
  int Release() { return std::exchange(fd_, -1); }
  // Closes it now and says whether the close succeeded: the last write's error may only show
  // here. Closing nothing fails.
  bool Close() { return fd_ >= 0 && ::close(Release()) == 0; }

 private:
  int fd_ = -1;
};

}  // namespace kelvo
