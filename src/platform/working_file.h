// A file written in place by one program at a time: opened (created when missing) without
// following a symbolic link, refused unless it is a regular file of one name, locked for its
// holder alone (flock) and emptied. Everything written to it and read back goes through the held
// descriptor, never by name. Errors name the file and the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/unique_fd.h"

namespace kelvo {

class LockedWorkingFile {
 public:
  // Asked while another program holds the lock, with the milliseconds waited so far: false
  // (with `error` set) gives up, true waits on.
  using WaitOn = std::function<bool(int64_t waitedMs, std::string* error)>;

  LockedWorkingFile() = default;
  ~LockedWorkingFile();  // lets go, keeping the file
  LockedWorkingFile(LockedWorkingFile&& other) noexcept;
  LockedWorkingFile& operator=(LockedWorkingFile&& other) noexcept;
  LockedWorkingFile(const LockedWorkingFile&) = delete;
  LockedWorkingFile& operator=(const LockedWorkingFile&) = delete;

  // Takes the file at `path` and empties it; a file held before is let go first and kept. The
  // lock is taken on what the name holds when it is granted: a holder that removed its file
  // meanwhile leaves a lock nobody else would see.
  bool Take(const std::string& path, const WaitOn& waitOn, std::string* error);
  bool Append(const void* data, size_t size, std::string* error);
  // Up to `size` bytes at `offset`; `got` says how many (fewer only at the file's end).
  bool ReadAt(uint64_t offset, void* out, size_t size, size_t* got, std::string* error) const;
  // Lets the file go, the lock with it; `keep` false removes it first, when the name still holds
  // this file.
  void Release(bool keep);

  bool held() const { return fd_.valid(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  UniqueFd fd_;
};

}  // namespace kelvo
