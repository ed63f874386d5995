// The one way a file is replaced: the new content goes into a temporary file beside the target
// (".kelvo-XXXXXX" in the target's directory), is flushed to disk, takes the old file's permission
// bits, without setuid, setgid and sticky (a new file gets the mode the umask gives) and is renamed
// over the target; the directory is flushed after the rename. Until the rename the old file is
// untouched, and a failure at any step removes the temporary. Errors name the target and the
// reason.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace kelvo {

// A file's whole new content.
struct FileContent {
  std::string path;
  std::string content;
};

// One replacement in two steps, so several files can be written in full before any is renamed:
// Open, Write (any number of times), Prepare, then Commit. Destroying a replacement that was not
// committed removes its temporary.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&& other) noexcept;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Creates the temporary. A target that exists but is not a regular file is refused.
  bool Open(const std::string& target, std::string* error);
  bool Write(const void* data, size_t size, std::string* error);
  // Gives the temporary its mode, flushes it to disk and closes it: it is ready to commit.
  bool Prepare(std::string* error);
  // Renames the prepared temporary over the target, then flushes the target's directory (unless
  // the caller flushes it once for several).
  bool Commit(std::string* error, bool syncDirectory = true);
  // The same for a new file: the temporary takes the target's name only while no file has it
  // (an exclusive rename, or a hard link where the file system has none), so a file that
  // appeared there meanwhile is never replaced and the commit fails.
  bool CommitNew(std::string* error, bool syncDirectory = true);
  // Removes the temporary; the target stays as it was.
  void Abandon();

  const std::string& target() const { return target_; }

 private:
  bool Fail(std::string_view step, int number, std::string* error);
  bool Placed(bool syncDirectory);

  std::string target_;
  std::string temporary_;
  UniqueFd fd_;
  mode_t mode_ = 0;
  bool prepared_ = false;
};

// Replaces one file with `content`.
bool ReplaceFile(const std::string& target, std::string_view content, std::string* error);

// Several files replaced all or nothing, in two steps: Prepare writes and flushes every new
// file's temporary (a slow step, which needs nothing held), Commit puts them all in place (a quick
// one). Destroying a set that was not committed removes its temporaries.
class FileSetReplacement {
 public:
  bool Prepare(const std::vector<FileContent>& files, std::string* error);
  // Takes in a file written and prepared elsewhere (FileReplacement::Prepare), to be put in place
  // with the others.
  void Adopt(FileReplacement&& file);
  // Takes the file at `path` away with the replacements, all or nothing: kept under a second name
  // until the last new file is in place, put back when the set fails. Replacing only (Commit).
  void Remove(const std::string& path);
  // The renames, as ReplaceFiles says; the directories are flushed once at the end.
  bool Commit(std::string* error);
  // The new files only: each takes its name as FileReplacement::CommitNew says, and when one
  // cannot, the ones placed before it are removed again, so no file is replaced and none is left.
  bool CommitNew(std::string* error);

 private:
  bool CommitAll(bool replace, std::string* error);

  std::vector<FileReplacement> pending_;
  std::vector<std::string> targets_;
  std::vector<bool> removals_;  // per target: taken away, not replaced
};

// Replaces several files all or nothing: every temporary is written and flushed before the first
// rename, and every old file keeps a second name beside it (".kelvo-XXXXXX", a hard link; where
// the file system has none, the old file is moved there just before its replacement) until the
// last new file is in place. When a rename fails part way (an immutable file, another user's
// file in a sticky folder), each file replaced before it is put back from its second name, so
// after any failure every file is as it was. The second names are removed either way.
bool ReplaceFiles(const std::vector<FileContent>& files, std::string* error);

// A write past the process's file-size limit then fails with EFBIG, reported like a full disk,
// instead of ending the program. Called at start-up with the break hook.
void IgnoreFileSizeSignal();

}  // namespace kelvo
