// Reading the files a user names. A name may stand for anything: a FIFO or a device that would
// block or never end, a huge or sparse file. So a file is opened without waiting, refused unless
// it is a regular file, and only as many bytes as the caller can use are ever read. Errors name
// the path and the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/unique_fd.h"

namespace kelvo {

class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `path` for reading; anything but a regular file is refused ("path: cannot read: not a
  // regular file (a FIFO)") without blocking on it.
  bool Open(const std::string& path, std::string* error);
  // Up to `size` bytes at `offset` into `out`; `got` is smaller only at the end of the file.
  bool ReadAt(uint64_t offset, void* out, size_t size, size_t* got, std::string* error);

  // The size the file reports (0 for some files that still have content, as in /proc).
  uint64_t size() const { return size_; }
  const std::string& path() const { return path_; }
  // The last Open failed because there is no file of that name.
  bool missing() const { return missing_; }

 private:
  std::string path_;
  UniqueFd fd_;
  uint64_t size_ = 0;
  bool missing_ = false;
};

// The first `limit` bytes of a regular file, or all of it when it is shorter. `size` (optional)
// gets the file's size: the larger of what it reports and what was read, so a caller can tell a
// file longer than `limit` from one that is not.
// `missing` (optional) is set when the file is not there at all, which a caller of an optional
// file takes as its absence rather than an error.
bool ReadFileStart(const std::string& path, size_t limit, std::string* content, uint64_t* size,
                   std::string* error, bool* missing = nullptr);

// "a FIFO", "a directory", ... for the file type bits of a mode.
const char* FileKindOf(unsigned mode);

}  // namespace kelvo
