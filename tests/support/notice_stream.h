// A stream a waiting step tells its notices to, which another thread can wait on: the thread that
// holds what the step waits for lets go once the step has said that it waits, never after a
// guessed time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace kelvo::testing {

class NoticeStream : public std::ostream {
 public:
  NoticeStream() : std::ostream(&buffer_) {}

  // Everything told so far.
  std::string str() {
    const std::lock_guard<std::mutex> lock(buffer_.mutex);
    return buffer_.text;
  }
  // Blocks until `text` has been told; false when it has not been within a minute.
  bool WaitFor(std::string_view text) {
    std::unique_lock<std::mutex> lock(buffer_.mutex);
    return buffer_.told.wait_for(lock, std::chrono::minutes(1),
                                 [&] { return buffer_.text.find(text) != std::string::npos; });
  }

 private:
  struct Buffer : std::streambuf {
    int overflow(int c) override {
      if (c != traits_type::eof()) {
        const char one = static_cast<char>(c);
        xsputn(&one, 1);
      }
      return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        text.append(s, static_cast<size_t>(n));
      }
      told.notify_all();
      return n;
    }
    std::mutex mutex;
    std::condition_variable told;
    std::string text;
  } buffer_;
};

}  // namespace kelvo::testing
