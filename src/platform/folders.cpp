/*
 * Makes, lists, renames and removes folders with POSIX calls, turning each failure into a Fail
 * message that names the path and the strerror text. MakeFolders records every folder it creates
 * in `made`, outermost first, and RemoveEmptyFolders walks that list backwards, so together they
 * undo a partial setup. MakeNewFolder finds an unused name by numbering, and RemoveMadeFolder and
 * RenameMadeFolder act on such a folder later.
 */
#include "platform/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/error.h"

namespace kelvo {

namespace {

// Without trailing slashes, so that lstat looks at a link itself and not at what it points to.
std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Join("out/", "x") and Join("out", "x") both give "out/x".
std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

bool MakeFolders(const std::string& folder, std::vector<std::string>& made, std::string* error) {
  std::vector<std::string> missing;
  // Walks up with lstat until something exists, queuing the missing paths innermost first: for
  // "a/b/c" with only "a" present, missing becomes ["a/b/c", "a/b"].
  for (std::string at = Trimmed(folder);;) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) == 0) break;
    if (errno != ENOENT) return Fail(error, at + ": " + std::strerror(errno));
    missing.push_back(at);
    const size_t slash = at.find_last_of('/');
    if (slash == std::string::npos) break;  // the current folder holds it
    // Keeping the slash turns "/x" into "/" rather than an empty path, since Trimmed leaves a lone
    // slash.
    at = Trimmed(at.substr(0, slash + 1));
  }
  for (size_t i = missing.size(); i-- > 0;) {
    const std::string& at = missing[i];
    if (::mkdir(at.c_str(), 0777) == 0) {
      made.push_back(at);
      continue;
    }
    const int number = errno;
    // A parent named twice ("a/../b") or made meanwhile by someone else is fine; the folder
    // itself must be made here.
    struct stat info {};
    // missing[0] is the target, so only parents may already exist; stat follows links, so a link
    // to a folder passes.
    if (number == EEXIST && i > 0 && ::stat(at.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      continue;
    }
    return Fail(error, at + ": cannot make the folder: " + std::strerror(number));
  }
  return true;
}

bool MakeFolder(const std::string& folder, std::string* reason, bool* made) {
  if (made != nullptr) *made = false;
  const std::string at = Trimmed(folder);
  if (::mkdir(at.c_str(), 0777) == 0) {
    if (made != nullptr) *made = true;
    return true;
  }
  const int number = errno;
  struct stat info {};
  // stat follows links, so a link to an existing folder also counts as success.
  if (number == EEXIST && ::stat(at.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
  if (number != EEXIST || ::lstat(at.c_str(), &info) != 0) {
    return Fail(reason, std::strerror(number));
  }
  std::string what;
  if (S_ISLNK(info.st_mode)) {
    // readlink does not terminate its text, so the buffer is cut to the returned length; a failed
    // readlink leaves it empty.
    std::string to(4096, '\0');
    const ssize_t length = ::readlink(at.c_str(), to.data(), to.size());
    to.resize(length > 0 ? static_cast<size_t>(length) : 0);
    struct stat target {};
    what = "a symbolic link to " + (to.empty() ? std::string("somewhere") : to) +
           (::stat(at.c_str(), &target) != 0 ? ", which does not exist," : ", not a folder,");
  } else if (S_ISREG(info.st_mode)) {
    what = "a file (" + std::to_string(info.st_size) + " bytes), not a folder,";
  } else {
    what = "something other than a folder (a FIFO, socket or device)";
  }
  return Fail(reason, what + " is in its place; move it away or export elsewhere");
}

bool RegularFilesIn(const std::string& folder, std::vector<std::string>* names,
                    std::string* error) {
  names->clear();
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return Fail(error, folder + ": cannot list: " + std::strerror(errno));
  while (const dirent* entry = ::readdir(listing)) {
    struct stat info {};
    // fstatat relative to the open listing, without following links, keeps only regular files;
    // entries it cannot stat are left out.
    if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode)) {
      names->push_back(entry->d_name);
    }
  }
  ::closedir(listing);
  return true;
}

void RemoveEmptyFolders(const std::vector<std::string>& made) {
  // rmdir fails on a folder that is not empty and its result is ignored, so anything holding
  // content stays; going backwards removes children before their parents.
  for (size_t i = made.size(); i-- > 0;) ::rmdir(made[i].c_str());
}

bool MakeNewFolder(const std::string& parent, const std::string& stem, std::string* made,
                   std::string* error) {
  const std::string base = Join(parent, stem);
  // Tries base, base-1, ... base-100; mkdir itself is the test for a taken name, and only EEXIST
  // moves on to the next.
  for (int attempt = 0; attempt <= 100; ++attempt) {
    const std::string folder = attempt == 0 ? base : base + "-" + std::to_string(attempt);
    if (::mkdir(folder.c_str(), 0700) == 0) {
      *made = folder;
      return true;
    }
    if (errno != EEXIST) {
      return Fail(error, folder + ": cannot make the folder: " + std::strerror(errno));
    }
  }
  return Fail(error, base + ": cannot make the folder: 100 folders of that name exist");
}

bool RemoveMadeFolder(const std::string& folder, std::string* error) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) {
    if (errno == ENOENT) return true;
    return Fail(error, folder + ": cannot remove: " + std::strerror(errno));
  }
  bool removed = true;
  int number = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Flags 0 unlink files and links themselves; a failure does not stop the loop, and the last
    // errno is kept for the message.
    if (::unlinkat(::dirfd(listing), name.c_str(), 0) != 0 && errno != ENOENT) {
      removed = false;
      number = errno;
    }
  }
  ::closedir(listing);
  // rmdir only runs when every entry went; a subfolder left inside still makes it fail.
  if (removed && ::rmdir(folder.c_str()) != 0 && errno != ENOENT) {
    removed = false;
    number = errno;
  }
  if (!removed) return Fail(error, folder + ": cannot remove: " + std::strerror(number));
  return true;
}

bool RenameMadeFolder(const std::string& folder, const std::string& to, std::string* error) {
  if (std::rename(folder.c_str(), to.c_str()) == 0) return true;
  return Fail(error, folder + ": cannot rename: " + std::strerror(errno));
}

}  // namespace kelvo
