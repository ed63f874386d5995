#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

namespace kelvo {

namespace {

// "dir/" for "dir/name", "" for a bare name: the prefix the temporary's name goes behind.
std::string DirectoryPrefixOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Makes the renames in a directory durable. Nothing to report when it cannot be done: the new
// file is in place either way.
void SyncDirectory(const std::string& prefix) {
  const std::string directory = prefix.empty() ? "." : prefix;
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The mode a newly created file gets.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

FileReplacement::~FileReplacement() {
  Abandon();
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      mode_(other.mode_),
      prepared_(std::exchange(other.prepared_, false)) {
  other.temporary_.clear();
}

FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept {
  if (this != &other) {
    Abandon();
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    other.temporary_.clear();
    fd_ = std::exchange(other.fd_, -1);
    mode_ = other.mode_;
    prepared_ = std::exchange(other.prepared_, false);
  }
  return *this;
}

bool FileReplacement::Fail(std::string_view step, int number, std::string* error) {
  Abandon();
  if (error != nullptr) {
    *error = target_ + ": " + std::string(step) + ": " + std::strerror(number);
  }
  return false;
}

bool FileReplacement::Open(const std::string& target, std::string* error) {
  Abandon();
  target_ = target;
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) {
      if (error != nullptr) *error = target + ": cannot write: not a regular file";
      return false;
    }
    mode_ = old.st_mode & 07777;
  } else {
    mode_ = NewFileMode();
  }
  std::string name = DirectoryPrefixOf(target) + ".kelvo-XXXXXX";
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) return Fail("cannot write", errno, error);
  temporary_ = std::move(name);
  return true;
}

bool FileReplacement::Write(const void* data, size_t size, std::string* error) {
  if (fd_ < 0 || prepared_) return Fail("cannot write", EBADF, error);
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t wrote = ::write(fd_, bytes, size);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return Fail("cannot write", errno, error);
    }
    bytes += wrote;
    size -= static_cast<size_t>(wrote);
  }
  return true;
}

bool FileReplacement::Prepare(std::string* error) {
  if (fd_ < 0 || prepared_) return Fail("cannot write", EBADF, error);
  if (::fchmod(fd_, mode_) != 0 || ::fsync(fd_) != 0) return Fail("cannot write", errno, error);
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return Fail("cannot write", errno, error);
  prepared_ = true;
  return true;
}

bool FileReplacement::Commit(std::string* error) {
  if (!prepared_) return Fail("cannot replace", EBADF, error);
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    return Fail("cannot replace", errno, error);
  }
  temporary_.clear();
  prepared_ = false;
  SyncDirectory(DirectoryPrefixOf(target_));
  return true;
}

void FileReplacement::Abandon() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  prepared_ = false;
}

bool ReplaceFile(const std::string& target, std::string_view content, std::string* error) {
  FileReplacement file;
  return file.Open(target, error) && file.Write(content.data(), content.size(), error) &&
         file.Prepare(error) && file.Commit(error);
}

bool ReplaceFiles(const std::vector<FileContent>& files, std::string* error) {
  std::vector<FileReplacement> pending(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const FileContent& file = files[i];
    if (!pending[i].Open(file.path, error) ||
        !pending[i].Write(file.content.data(), file.content.size(), error) ||
        !pending[i].Prepare(error)) {
      return false;  // every temporary goes with `pending`
    }
  }
  for (FileReplacement& file : pending) {
    if (!file.Commit(error)) return false;
  }
  return true;
}

void IgnoreFileSizeSignal() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace kelvo
