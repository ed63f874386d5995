// Lowers the process's file-size limit for the life of one object, so that a write fails (with
// EFBIG) even for root, who can write anywhere else. The signal the limit raises is ignored first,
// as the program does at start-up.
#pragma once

#include <sys/resource.h>

#include "platform/file_replace.h"

namespace kelvo::testing {

class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    IgnoreFileSizeSignal();
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lower = saved_;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~ScopedFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit saved_{};
};

}  // namespace kelvo::testing
