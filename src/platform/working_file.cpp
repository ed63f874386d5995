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

// Opens and locks the file at `path`; -1 with `error` set when it cannot be held.
int Hold(const std::string& path, const LockedWorkingFile::WaitOn& waitOn, std::string* error) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  for (;;) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) == 0 && !Usable(named)) {
      Fail(error, Refusal(path, named.st_mode));
      return -1;
    }
    const int fd = ::open(path.c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == ELOOP) {
        Fail(error, Refusal(path, S_IFLNK));
      } else {
        Fail(error, path + ": cannot create: " + std::strerror(errno));
      }
      return -1;
    }
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !Usable(held)) {
      Fail(error, Refusal(path, held.st_mode));
      ::close(fd);
      return -1;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // A file system without locks cannot tell two holders apart; go on as one would alone.
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      const auto waited =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      if (!waitOn || !waitOn(waited, error)) {
        ::close(fd);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (::lstat(path.c_str(), &named) == 0 && SameFile(named, held)) return fd;
    ::close(fd);  // removed or replaced meanwhile: start again on what the name holds now
  }
}

}  // namespace

LockedWorkingFile::~LockedWorkingFile() {
  Release(true);
}

LockedWorkingFile::LockedWorkingFile(LockedWorkingFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

LockedWorkingFile& LockedWorkingFile::operator=(LockedWorkingFile&& other) noexcept {
  if (this != &other) {
    Release(true);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool LockedWorkingFile::Take(const std::string& path, const WaitOn& waitOn, std::string* error) {
  Release(true);
  path_ = path;
  const int fd = Hold(path, waitOn, error);
  if (fd < 0) return false;
  if (::ftruncate(fd, 0) != 0) {
    Fail(error, path + ": cannot write: " + std::strerror(errno));
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool LockedWorkingFile::Append(const void* data, size_t size, std::string* error) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t wrote = fd_ < 0 ? -1 : ::write(fd_, bytes, size);
    if (wrote < 0 && fd_ >= 0 && errno == EINTR) continue;
    if (wrote < 0) {
      return Fail(error, path_ + ": cannot write: " + std::strerror(fd_ < 0 ? EBADF : errno));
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
    const ssize_t n =
        fd_ < 0 ? -1 : ::pread(fd_, bytes + *got, size - *got, static_cast<off_t>(offset + *got));
    if (n < 0 && fd_ >= 0 && errno == EINTR) continue;
    if (n < 0) {
      return Fail(error, path_ + ": cannot read: " + std::strerror(fd_ < 0 ? EBADF : errno));
    }
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return true;
}

void LockedWorkingFile::Release(bool keep) {
  if (fd_ < 0) return;
  if (!keep) {
    // Only this file goes: the name may hold another one by now.
    struct stat held {
    }, named{};
    if (::fstat(fd_, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 && SameFile(held, named)) {
      ::unlink(path_.c_str());
    }
  }
  ::close(std::exchange(fd_, -1));  // releases the lock, after the file is gone
}

}  // namespace kelvo
