// Files that are not what their names promise: FIFOs, links to devices, huge sparse files. A
// test that opens a FIFO the wrong way would wait forever, so such calls run under a watchdog
// that frees them by opening the FIFO's other end and reports them as hung.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <future>
#include <string>
#include <vector>

namespace kelvo::testing {

inline bool MakeFifo(const std::string& path) {
  return ::mkfifo(path.c_str(), 0644) == 0;
}

// A regular file of `size` bytes that takes no room on disk except `start`, written at its
// beginning.
inline bool MakeSparseFile(const std::string& path, off_t size, const std::string& start = "") {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, start.data(), start.size()) == static_cast<ssize_t>(start.size()) &&
                  ::ftruncate(fd, size) == 0;
  ::close(fd);
  return ok;
}

// Runs `call` and gives its result in `result`; false when it was still waiting after 20 s on one
// of `fifos` (it is then freed by a writer that opens and closes each FIFO, and its result is
// what it made of that). Twenty seconds is no measure of speed: it only tells a wait that would
// never end.
template <typename Call, typename Result>
bool ReturnsWithoutWaiting(const std::vector<std::string>& fifos, Call call, Result* result) {
  auto running = std::async(std::launch::async, call);
  if (running.wait_for(std::chrono::seconds(20)) == std::future_status::ready) {
    *result = running.get();
    return true;
  }
  ::signal(SIGPIPE, SIG_IGN);  // a writer freed this way must not die writing to nobody
  while (running.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    for (const std::string& fifo : fifos) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (reader >= 0) ::close(reader);
    }
  }
  *result = running.get();
  return false;
}

}  // namespace kelvo::testing
