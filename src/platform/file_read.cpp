/*
 * Opens files a user names without waiting on them, refuses anything but a regular file, and reads
 * only bounded byte ranges. InputFile::Open keeps the path, the reported size and whether the name
 * was absent. ReadAt repeats pread until the range is full or the file ends. ReadFileStart joins
 * them to read a file's start up to a limit, and it reads on even when the reported size is 0.
 */
#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/error.h"

namespace kelvo {

const char* FileKindOf(unsigned mode) {
  switch (mode & S_IFMT) {
    case S_IFREG:
      return "a regular file";
    case S_IFDIR:
      return "a directory";
    case S_IFIFO:
      return "a FIFO";
    case S_IFCHR:
      return "a character device";
    case S_IFBLK:
      return "a block device";
    case S_IFSOCK:
      return "a socket";
    case S_IFLNK:
      return "a symbolic link";
    default:
      return "not a file";
  }
}

bool InputFile::Open(const std::string& path, std::string* error) {
  // Reset first, so a failed Open keeps no descriptor from an earlier file, and a later ReadAt
  // fails with EBADF.
  fd_.Reset();
  path_ = path;
  size_ = 0;
  // O_NONBLOCK: opening a FIFO with no writer, or a device, must not wait; it is refused below.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // Taken from errno right after open, before any other call can change it; only ENOENT counts, so
  // a permission error is reported as an error, not as an absence.
  missing_ = !fd.valid() && errno == ENOENT;
  if (!fd.valid()) return Fail(error, path + ": cannot open: " + std::strerror(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return Fail(error, path + ": cannot read: " + std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) {
    return Fail(error,
                path + ": cannot read: not a regular file (" + FileKindOf(info.st_mode) + ")");
  }
  // The descriptor is kept only after every check passes; on an earlier return the local one
  // closes it.
  fd_ = std::move(fd);
  size_ = static_cast<uint64_t>(info.st_size);
  return true;
}

bool InputFile::ReadAt(uint64_t offset, void* out, size_t size, size_t* got, std::string* error) {
  *got = 0;
  if (!fd_.valid()) return Fail(error, path_ + ": cannot read: " + std::strerror(EBADF));
  auto* bytes = static_cast<char*>(out);
  while (*got < size) {
    const ssize_t n =
        ::pread(fd_.get(), bytes + *got, size - *got, static_cast<off_t>(offset + *got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(error, path_ + ": cannot read: " + std::strerror(errno));
    // A pread of 0 bytes is the end of the file: the loop stops and the call still succeeds, with
    // `got` short.
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return true;
}

bool ReadFileStart(const std::string& path, size_t limit, std::string* content, uint64_t* size,
                   std::string* error, bool* missing) {
  InputFile file;
  if (missing != nullptr) *missing = false;
  if (!file.Open(path, error)) {
    if (missing != nullptr) *missing = file.missing();
    return false;
  }
  // Files such as those in /proc report 0 and still have content: read up to the limit anyway.
  content->assign(static_cast<size_t>(std::min<uint64_t>(limit, file.size())), '\0');
  size_t got = 0;
  if (!file.ReadAt(0, content->data(), content->size(), &got, error)) return false;
  content->resize(got);
  while (content->size() < limit) {
    char block[65536];
    const size_t want = std::min(sizeof block, limit - content->size());
    if (!file.ReadAt(content->size(), block, want, &got, error)) return false;
    if (got == 0) break;
    content->append(block, got);
  }
  // Example: a file that reports 0 but gave 300 bytes gets size 300.
  if (size != nullptr) *size = std::max<uint64_t>(file.size(), content->size());
  return true;
}

}  // namespace kelvo
