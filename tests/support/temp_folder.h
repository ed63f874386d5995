// Scratch space for tests, and changes to the process that a test undoes when it ends: a fresh
// folder removed with everything in it, the working directory, one environment variable. Tests
// in one program share a process, so none may leave it changed for the next.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace kelvo::testing {

// A new folder kelvo-<tag>-XXXXXX under the system's temporary folder; empty when it could not
// be made (the test then fails on its first file).
class TempFolder {
 public:
  explicit TempFolder(const std::string& tag = "test") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("kelvo-" + tag + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    // A test may have taken away the right to change the folder.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  // The folder as a data directory prefix: ends in '/'.
  std::string Prefix() const { return path_.string() + "/"; }

 private:
  std::filesystem::path path_;
};

// Makes `folder` (and its parents) the working directory until the object goes.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::filesystem::path& folder)
      : old_(std::filesystem::current_path()) {
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
  }
  ~ScopedWorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
  }
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::filesystem::path old_;
};

// Sets (or, with no value, removes) one environment variable until the object goes, then puts
// back what was there.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Copies the bundled sample's files into `folder`, which must exist.
inline void CopySample(const std::filesystem::path& folder) {
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(KELVO_SOURCE_DIR) + "/data/sample")) {
    std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
  }
}

// A whole file's bytes; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kelvo::testing
