// One owner per descriptor: whichever way the owner lets go, the descriptor is closed exactly once
// (never twice, which could close a file opened since under the same number).
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <utility>

namespace kelvo {
namespace {

bool IsOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

int OpenNull() {
  return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

TEST(UniqueFd, ClosesWhatItHoldsOnceWhicheverWayItGoes) {
  struct Case {
    const char* how;
    bool (*letGo)(UniqueFd& fd);  // what it leaves the caller: true when the caller owns it now
  };
  const Case cases[] = {
      {"moved away and destroyed",
       [](UniqueFd& fd) {
         const UniqueFd taken(std::move(fd));
         return false;
       }},
      {"reset", [](UniqueFd& fd) { return fd.Reset(), false; }},
      {"reset to another", [](UniqueFd& fd) { return fd.Reset(OpenNull()), false; }},
      {"closed", [](UniqueFd& fd) { return !fd.Close(); }},
      {"moved over", [](UniqueFd& fd) { return fd = UniqueFd(OpenNull()), false; }},
      {"released", [](UniqueFd& fd) { return fd.Release() >= 0; }},
  };
  for (const Case& c : cases) {
    const int number = OpenNull();
    ASSERT_GE(number, 0);
    bool callerOwns = false;
    {
      UniqueFd fd(number);
      callerOwns = c.letGo(fd);
      EXPECT_NE(fd.get(), number) << c.how;  // it no longer names the descriptor it let go
    }
    EXPECT_EQ(IsOpen(number), callerOwns) << c.how;
    if (callerOwns) ::close(number);
  }
}

TEST(UniqueFd, CloseSaysWhetherThereWasOneToClose) {
  UniqueFd fd(OpenNull());
  EXPECT_TRUE(fd.Close());
  EXPECT_FALSE(fd.valid());
  EXPECT_FALSE(fd.Close());
}

}  // namespace
}  // namespace kelvo
