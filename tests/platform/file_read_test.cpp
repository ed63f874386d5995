// Reading files a user names: only regular files, never a wait, never more than asked.
#include "platform/file_read.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "../support/hostile_files.h"
#include "../support/temp_folder.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

class FileReadTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return temp_.Path(name); }

  // Each test gets its own temporary folder, and Path names a file inside it.
  testing::TempFolder temp_{"read"};
};

TEST_F(FileReadTest, ReadsTheStartOfARegularFileAndTellsItsSize) {
  std::ofstream(Path("short.dat"), std::ios::binary) << "0123456789";
  std::string content;
  uint64_t size = 0;
  std::string error;
  // At most 4 bytes are read, but size still reports the whole file's 10.
  ASSERT_TRUE(ReadFileStart(Path("short.dat"), 4, &content, &size, &error)) << error;
  EXPECT_EQ(content, "0123");
  EXPECT_EQ(size, 10u);
  ASSERT_TRUE(ReadFileStart(Path("short.dat"), 100, &content, &size, &error)) << error;
  EXPECT_EQ(content, "0123456789");
  EXPECT_EQ(size, 10u);

  // A gigabyte that is almost all hole: only what was asked for is read.
  ASSERT_TRUE(testing::MakeSparseFile(Path("sparse.dat"), off_t{1} << 30, "abc"));
  ASSERT_TRUE(ReadFileStart(Path("sparse.dat"), 768, &content, &size, &error)) << error;
  EXPECT_EQ(content.size(), 768u);
  // After "abc" the file is a hole, which reads as zero bytes.
  EXPECT_EQ(content.substr(0, 4), std::string("abc\0", 4));
  EXPECT_EQ(size, uint64_t{1} << 30);
}

TEST_F(FileReadTest, AnythingButARegularFileIsRefusedWithoutWaiting) {
  ASSERT_TRUE(testing::MakeFifo(Path("fifo")));
  fs::create_directory(Path("folder"));
  // Reading /dev/zero would never end; the link is followed and its target refused.
  fs::create_symlink("/dev/zero", Path("zero"));
  fs::create_symlink(Path("fifo"), Path("link-to-fifo"));
  struct Case {
    const char* name;
    const char* says;
  };
  const Case cases[] = {
      {"fifo", "cannot read: not a regular file (a FIFO)"},
      {"link-to-fifo", "cannot read: not a regular file (a FIFO)"},
      {"zero", "cannot read: not a regular file (a character device)"},
      {"folder", "cannot read: not a regular file (a directory)"},
      {"missing", "cannot open: No such file or directory"},
  };
  for (const Case& c : cases) {
    std::string error;
    // It starts true, so the check below passes only if it is set to false.
    bool read = true;
    const bool returned = testing::ReturnsWithoutWaiting(
        {Path("fifo")},
        [&] {
          std::string content;
          return ReadFileStart(Path(c.name), 1 << 20, &content, nullptr, &error);
        },
        &read);
    EXPECT_TRUE(returned) << c.name << " waited";
    EXPECT_FALSE(read) << c.name;
    // The error names the path that was asked for, so a link is reported by its own name and not
    // by its target's.
    EXPECT_EQ(error, Path(c.name) + ": " + c.says);
  }
}

}  // namespace
}  // namespace kelvo
