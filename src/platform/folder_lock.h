// One model folder, several programs: a save takes the folder for itself alone, while any number
// of loads share it, so a load sees every file of one save or of none. The lock is flock(2) on
// the folder itself (an open descriptor of the directory), so nothing is added to the folder and
// a read-only folder can be locked as well. Every copy of the program takes it; other programs
// do not know it.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "platform/unique_fd.h"

namespace kelvo {

// How long a load or save waits for another program's save (or a save for a load) before it
// gives up.
constexpr int kFolderWaitMs = 60000;

struct FolderWait {
  int milliseconds = kFolderWaitMs;
  std::ostream* notices = nullptr;  // told once that it waits, and for what
  // The end signal (SIGTERM, SIGHUP) the program was sent, 0 for none: the wait gives up on one.
  std::function<int()> endSignal = nullptr;
};

enum class FolderUse { kRead, kWrite };

class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Locks `directory` (empty for the current one; a trailing '/' is fine): shared for kRead,
  // exclusive for kWrite, waiting as `wait` says while another program holds it the other way.
  // False only when the wait ran out or an end signal ended it, with `error` naming the folder. A
  // folder that cannot be opened or a file system without locks is not locked at all, and the
  // caller goes on as it would alone: the read or write itself then says what is wrong.
  bool Take(const std::string& directory, FolderUse use, const FolderWait& wait,
            std::string* error);
  void Release();
  bool held() const { return fd_.valid(); }

 private:
  UniqueFd fd_;
};

}  // namespace kelvo
