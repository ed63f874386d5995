// The model folder's lock: loads share it, a save holds it alone, and a wait is bounded and said.
#include "platform/folder_lock.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "../support/notice_stream.h"
#include "../support/temp_folder.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder, which it can name either by its prefix string or by its
// plain path.
class FolderLockTest : public ::testing::Test {
 protected:
  std::string Prefix() const { return temp_.Prefix(); }

  testing::TempFolder temp_{"lock"};
  // Members initialise in declaration order, so dir_ must stay declared after temp_, which it
  // reads.
  const fs::path dir_ = temp_.path();
};

// Each Take opens the folder anew, so two locks of one process contend as two programs' would.
TEST_F(FolderLockTest, LoadsShareTheFolderASaveHoldsItAlone) {
  // A wait of 0 with no notice stream: a Take that cannot get the lock fails at once, hence "after
  // 0 s" in the messages.
  const FolderWait noWait{0, nullptr};
  std::string error;
  FolderLock first, second, save;
  ASSERT_TRUE(first.Take(Prefix(), FolderUse::kRead, noWait, &error)) << error;
  // Taken through the plain path rather than the prefix, yet it shares with the first read lock,
  // so both names reach one folder lock.
  ASSERT_TRUE(second.Take(dir_.string(), FolderUse::kRead, noWait, &error)) << error;
  EXPECT_TRUE(first.held() && second.held());

  // Any read lock refuses a write lock, and the message allows for either a reader or a saver.
  EXPECT_FALSE(save.Take(Prefix(), FolderUse::kWrite, noWait, &error));
  EXPECT_EQ(error, dir_.string() +
                       ": another program is still reading or saving the model in this folder "
                       "after 0 s; gave up waiting");
  // Both readers must let go before the write can succeed; with either still held, the next write
  // Take fails as the one above did.
  first.Release();
  second.Release();
  ASSERT_TRUE(save.Take(Prefix(), FolderUse::kWrite, noWait, &error)) << error;

  FolderLock load;
  // While the folder is held for a save, a read is refused, and the message names only saving.
  EXPECT_FALSE(load.Take(Prefix(), FolderUse::kRead, noWait, &error));
  EXPECT_EQ(error, dir_.string() +
                       ": another program is still saving the model in this folder after 0 s; "
                       "gave up waiting");
}

TEST_F(FolderLockTest, ALoadWaitsForASaveAndSaysSoOnce) {
  std::string error;
  auto save = std::make_unique<FolderLock>();
  ASSERT_TRUE(save->Take(Prefix(), FolderUse::kWrite, {}, &error)) << error;
  testing::NoticeStream notices;
  // The releasing thread waits until the loader's notice is written, so the load is known to be
  // waiting when the save lets go; releasing sooner would let the load succeed with no notice.
  std::thread finish([&save, &notices] {
    notices.WaitFor("waiting for it to finish");
    save->Release();
  });
  FolderLock load;
  const bool took = load.Take(Prefix(), FolderUse::kRead, {10000, &notices}, &error);
  // Joined before the ASSERT: an early return would destroy a joinable thread, and that calls
  // std::terminate.
  finish.join();
  ASSERT_TRUE(took) << error;
  EXPECT_EQ(notices.str(), "kelvo: " + dir_.string() +
                               ": another program is saving the model in this folder; waiting "
                               "for it to finish\n");
}

TEST_F(FolderLockTest, AFolderThatCannotBeOpenedIsNotLocked) {
  std::string error;
  FolderLock lock;
  // The folder does not exist, yet Take returns true and the caller goes on unlocked.
  EXPECT_TRUE(lock.Take(Prefix() + "missing/", FolderUse::kWrite, {0, nullptr}, &error));
  EXPECT_FALSE(lock.held()) << "the save itself then says what is wrong";
}

}  // namespace
}  // namespace kelvo
