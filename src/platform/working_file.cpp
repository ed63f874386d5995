#include "platform/working_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/error.h"
#include "platform/file_read.h"

namespace kelvo {

namespace {

// Anything but a regular file of one name: a second name (a hard link) would let the holder
// write into a file elsewhere.
bool Usable(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_nlink <= 1;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string Refusal(const std::string& path, mode_t mode) {
  if (S_ISLNK(mode)) {
    return path +
           ": cannot use it as the working file: it is a symbolic link, which is never "
           "followed (remove it)";
  }
  if (S_ISREG(mode)) {
    return path +
           ": cannot use it as the working file: it has another name (a hard link), "
           "through which it is never written (remove it)";
  }
  return path + ": cannot use it as the working file: not a regular file (" + FileKindOf(mode) +
         ")";
}

// Opens and locks the file at `path`; none with `error` set when it cannot be held.
UniqueFd Hold(const std::string& path, const LockedWorkingFile::WaitOn& waitOn,
              std::string* error) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  for (;;) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) == 0 && !Usable(named)) {
      Fail(error, Refusal(path, named.st_mode));
      return {};
    }
    UniqueFd fd(::open(path.c_str(),
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd.valid()) {
      if (errno == ELOOP) {
        Fail(error, Refusal(path, S_IFLNK));
      } else {
        Fail(error, path + ": cannot create: " + std::strerror(errno));
      }
      return {};
    }
    struct stat held {};
    if (::fstat(fd.get(), &held) != 0 || !Usable(held)) {
      Fail(error, Refusal(path, held.st_mode));
      return {};
    }
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      // A file system without locks cannot tell two holders apart; go on as one would alone.
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      const auto waited =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      if (!waitOn || !waitOn(waited, error)) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (::lstat(path.c_str(), &named) == 0 && SameFile(named, held)) return fd;
    // Removed or replaced meanwhile: this one closes, and the next try takes what the name holds.
  }
}

}  // namespace

LockedWorkingFile::~LockedWorkingFile() {
  Release(true);
}

LockedWorkingFile::LockedWorkingFile(LockedWorkingFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::move(other.fd_)) {}

LockedWorkingFile& LockedWorkingFile::operator=(LockedWorkingFile&& other) noexcept {
  if (this != &other) {
    Release(true);
    path_ = std::move(other.path_);
    fd_ = std::move(other.fd_);
  }
  return *this;
}

bool LockedWorkingFile::Take(const std::string& path, const WaitOn& waitOn, std::string* error) {
  Release(true);
  path_ = path;
  UniqueFd fd = Hold(path, waitOn, error);
  if (!fd.valid()) return false;
  if (::ftruncate(fd.get(), 0) != 0) {
    return Fail(error, path + ": cannot write: " + std::strerror(errno));
  }
  fd_ = std::move(fd);
  return true;
}

bool LockedWorkingFile::Append(const void* data, size_t size, std::string* error) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t wrote = fd_.valid() ? ::write(fd_.get(), bytes, size) : -1;
    if (wrote < 0 && fd_.valid() && errno == EINTR) continue;
    if (wrote < 0) {
      return Fail(error, path_ + ": cannot write: " + std::strerror(fd_.valid() ? errno : EBADF));
    }
    bytes += wrote;
    size -= static_cast<size_t>(wrote);
  }
  return true;
}

bool LockedWorkingFile::ReadAt(uint64_t offset, void* out, size_t size, size_t* got,
                               std::string* error) const {
  auto* bytes = static_cast<uint8_t*>(out);
  *got = 0;
  while (*got < size) {
    const ssize_t n = fd_.valid() ? ::pread(fd_.get(), bytes + *got, size - *got,
                                            static_cast<off_t>(offset + *got))
                                  : -1;
    if (n < 0 && fd_.valid() && errno == EINTR) continue;
    if (n < 0) {
      return Fail(error, path_ + ": cannot read: " + std::strerror(fd_.valid() ? errno : EBADF));
    }
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return true;
}

void LockedWorkingFile::Release(bool keep) {
  if (!fd_.valid()) return;
  if (!keep) {
    // Only this file goes: the name may hold another one by now.
    struct stat held {
    }, named{};
    if (::fstat(fd_.get(), &held) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
        SameFile(held, named)) {
      ::unlink(path_.c_str());
    }
  }
  fd_.Reset();  // releases the lock, after the file is gone
}

}  // namespace kelvo
