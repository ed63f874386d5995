#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/error.h"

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
  const UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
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
      fd_(std::move(other.fd_)),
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
    fd_ = std::move(other.fd_);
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
    // Only the permission bits: a setuid, setgid or sticky bit is never handed on to new content.
    mode_ = old.st_mode & 0777;
  } else {
    mode_ = NewFileMode();
  }
  std::string name = DirectoryPrefixOf(target) + ".kelvo-XXXXXX";
  fd_.Reset(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd_.valid()) return Fail("cannot write", errno, error);
  temporary_ = std::move(name);
  return true;
}

bool FileReplacement::Write(const void* data, size_t size, std::string* error) {
  if (!fd_.valid() || prepared_) return Fail("cannot write", EBADF, error);
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t wrote = ::write(fd_.get(), bytes, size);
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
  if (!fd_.valid() || prepared_) return Fail("cannot write", EBADF, error);
  if (::fchmod(fd_.get(), mode_) != 0 || ::fsync(fd_.get()) != 0) {
    return Fail("cannot write", errno, error);
  }
  if (!fd_.Close()) return Fail("cannot write", errno, error);
  prepared_ = true;
  return true;
}

bool FileReplacement::Commit(std::string* error, bool syncDirectory) {
  if (!prepared_) return Fail("cannot replace", EBADF, error);
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    return Fail("cannot replace", errno, error);
  }
  return Placed(syncDirectory);
}

bool FileReplacement::CommitNew(std::string* error, bool syncDirectory) {
  if (!prepared_) return Fail("cannot write", EBADF, error);
  const char* from = temporary_.c_str();
  const char* to = target_.c_str();
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) != 0) {
    int number = errno;
    if (number == EINVAL || number == ENOSYS) {
      // No exclusive rename on this file system: a hard link refuses an existing name as well.
      if (::link(from, to) == 0) {
        ::unlink(from);
        return Placed(syncDirectory);
      }
      number = errno;
    }
    if (number == EEXIST) {
      Abandon();
      return kelvo::Fail(error, target_ +
                                    ": appeared while it was written; an existing file is never " +
                                    "replaced, so nothing was written");
    }
    return Fail("cannot write", number, error);
  }
  return Placed(syncDirectory);
}

bool FileReplacement::Placed(bool syncDirectory) {
  temporary_.clear();
  prepared_ = false;
  if (syncDirectory) SyncDirectory(DirectoryPrefixOf(target_));
  return true;
}

void FileReplacement::Abandon() {
  fd_.Reset();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  prepared_ = false;
}

bool ReplaceFile(const std::string& target, std::string_view content, std::string* error) {
  FileReplacement file;
  return file.Open(target, error) && file.Write(content.data(), content.size(), error) &&
         file.Prepare(error) && file.Commit(error);
}

namespace {

// A second name for a file, beside it: ".kelvo-" and six random characters, not in use yet.
bool FreeNameBeside(const std::string& path, std::string* name) {
  std::string candidate = DirectoryPrefixOf(path) + ".kelvo-XXXXXX";
  if (!UniqueFd(::mkostemp(candidate.data(), O_CLOEXEC)).valid()) return false;
  ::unlink(candidate.c_str());
  *name = std::move(candidate);
  return true;
}

// The old file of one target, kept under a second name until every new file is in place, so a
// save that fails part way can put each replaced file back as it was.
struct OldFile {
  std::string kept;    // the old file's second name; empty when there was no old file
  bool aside = false;  // no second link could be made: the old file is renamed to `kept` first
};

// Gives the old file at `target` (if any) a second name. A file system without hard links gets
// a name reserved for moving the old file aside when its turn comes.
bool KeepOldFile(const std::string& target, OldFile& old, std::string* error) {
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0) return true;  // nothing to keep: a new file
  // In a sticky folder only the owner of a file (or of the folder) may replace or remove it:
  // found here, before anything is renamed or a second name made that could not be removed.
  const std::string prefix = DirectoryPrefixOf(target);
  struct stat folder {};
  const uid_t self = ::geteuid();
  if (self != 0 && ::stat(prefix.empty() ? "." : prefix.c_str(), &folder) == 0 &&
      (folder.st_mode & S_ISVTX) != 0 && info.st_uid != self && folder.st_uid != self) {
    if (error != nullptr) {
      *error = target +
               ": cannot replace: it belongs to another user and its folder is sticky (only the "
               "file's owner may replace it)";
    }
    return false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name;
    if (!FreeNameBeside(target, &name)) break;
    if (::link(target.c_str(), name.c_str()) == 0) {
      old.kept = std::move(name);
      return true;
    }
    if (errno != EEXIST) break;  // taken meanwhile: another name
  }
  std::string placeholder = DirectoryPrefixOf(target) + ".kelvo-XXXXXX";
  if (!UniqueFd(::mkostemp(placeholder.data(), O_CLOEXEC)).valid()) {
    if (error != nullptr) {
      *error = target + ": cannot keep the old file while saving: " + std::strerror(errno);
    }
    return false;
  }
  old.kept = std::move(placeholder);
  old.aside = true;
  return true;
}

}  // namespace

bool FileSetReplacement::Prepare(const std::vector<FileContent>& files, std::string* error) {
  pending_.clear();
  pending_.resize(files.size());
  targets_.clear();
  removals_.assign(files.size(), false);
  for (size_t i = 0; i < files.size(); ++i) {
    const FileContent& file = files[i];
    if (!pending_[i].Open(file.path, error) ||
        !pending_[i].Write(file.content.data(), file.content.size(), error) ||
        !pending_[i].Prepare(error)) {
      pending_.clear();  // every temporary goes with its replacement
      return false;
    }
    targets_.push_back(file.path);
  }
  return true;
}

void FileSetReplacement::Adopt(FileReplacement&& file) {
  targets_.push_back(file.target());
  removals_.push_back(false);
  pending_.push_back(std::move(file));
}

void FileSetReplacement::Remove(const std::string& path) {
  targets_.push_back(path);
  removals_.push_back(true);
  pending_.emplace_back();
}

bool FileSetReplacement::Commit(std::string* error) {
  return CommitAll(true, error);
}

bool FileSetReplacement::CommitNew(std::string* error) {
  return CommitAll(false, error);
}

bool FileSetReplacement::CommitAll(bool replace, std::string* error) {
  // Every old file keeps a second name until the last new one is in place.
  std::vector<OldFile> old(targets_.size());
  auto dropKept = [&] {
    for (OldFile& file : old) {
      if (!file.kept.empty()) ::unlink(file.kept.c_str());
      file.kept.clear();
    }
  };
  auto syncAll = [&] {
    std::vector<std::string> synced;
    for (const std::string& target : targets_) {
      const std::string prefix = DirectoryPrefixOf(target);
      if (std::find(synced.begin(), synced.end(), prefix) != synced.end()) continue;
      SyncDirectory(prefix);
      synced.push_back(prefix);
    }
  };
  for (size_t i = 0; replace && i < targets_.size(); ++i) {
    if (!KeepOldFile(targets_[i], old[i], error)) {
      dropKept();
      pending_.clear();
      return false;
    }
  }
  for (size_t i = 0; i < targets_.size(); ++i) {
    const std::string& target = targets_[i];
    bool done = true;
    if (old[i].aside && std::rename(target.c_str(), old[i].kept.c_str()) != 0) {
      if (error != nullptr) *error = target + ": cannot replace: " + std::strerror(errno);
      done = false;
    } else if (removals_[i]) {
      // Set aside already, or still linked under its second name: only its own name goes.
      if (!old[i].aside && !old[i].kept.empty() && ::unlink(target.c_str()) != 0) {
        if (error != nullptr) *error = target + ": cannot remove: " + std::strerror(errno);
        done = false;
      }
    } else if (!(replace ? pending_[i].Commit(error, false)
                         : pending_[i].CommitNew(error, false))) {
      if (old[i].aside) std::rename(old[i].kept.c_str(), target.c_str());
      done = false;
    }
    if (done) continue;
    // Every file replaced so far gets its old file back, under its own name.
    std::string notBack;
    for (size_t j = 0; j < i; ++j) {
      const std::string& path = targets_[j];
      if (removals_[j] && old[j].kept.empty()) continue;  // it was gone before this set
      const bool back = old[j].kept.empty() ? ::unlink(path.c_str()) == 0
                                            : std::rename(old[j].kept.c_str(), path.c_str()) == 0;
      if (!back && !old[j].kept.empty()) {
        notBack += "; " + path + " could not be put back (" + std::strerror(errno) +
                   "), its old content is in " + old[j].kept;
      }
      old[j].kept.clear();  // back in place, or left where the message says
    }
    if (old[i].aside) {
      struct stat info {};
      if (::lstat(target.c_str(), &info) != 0) {
        notBack += "; " + target + " could not be put back, its old content is in " + old[i].kept;
      } else {
        ::unlink(old[i].kept.c_str());  // the reserved name, or nothing by now
      }
      old[i].kept.clear();
    }
    dropKept();
    pending_.clear();
    syncAll();
    if (error != nullptr) *error += notBack;
    return false;
  }
  dropKept();
  pending_.clear();
  syncAll();
  return true;
}

bool ReplaceFiles(const std::vector<FileContent>& files, std::string* error) {
  FileSetReplacement set;
  return set.Prepare(files, error) && set.Commit(error);
}

void IgnoreFileSizeSignal() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace kelvo
