#include "app/new_actor.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "app/program.h"
#include "model/actor.h"
#include "model/file_formats.h"
#include "platform/error.h"
#include "platform/file_read.h"
#include "platform/file_replace.h"
#include "platform/folders.h"

namespace kelvo {

namespace {

namespace fs = std::filesystem;

// Far above any real model file (the texture file, the largest, is some kilobytes): a bigger
// source is not a model file, and copying it could fill the disk.
constexpr size_t kLargestModelFile = 16u << 20;

std::string Reason(int number) {
  return std::strerror(number);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Without trailing slashes, so that lstat looks at a link itself and not at what it points to.
std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A whole regular file; FIFOs, devices and folders are refused without waiting on them.
bool ReadSource(const std::string& path, std::string* content, std::string* error) {
  uint64_t size = 0;
  if (!ReadFileStart(path, kLargestModelFile + 1, content, &size, error)) return false;
  if (size > kLargestModelFile)
    return Fail(error, path + ": cannot read: too large for a model file");
  return true;
}

}  // namespace

std::vector<std::string> ModelFileNames() {
  std::vector<std::string> names = {kActorFile, kDefinesFile, kAnimationFile, kPaletteFile,
                                    kTextureFile};
  for (const LimbInfo& limb : kLimbTable) names.emplace_back(limb.meshFile);
  return names;
}

std::string FindSample(std::string* error) {
  std::error_code code;
  const fs::path program = fs::read_symlink("/proc/self/exe", code);
  if (code) {
    Fail(error, "cannot tell where the program is (/proc/self/exe): " + code.message());
    return "";
  }
  const fs::path installed = program.parent_path().parent_path() / "share" / "kelvo" / "sample";
  if (fs::is_directory(installed, code)) return installed.string();
#if defined(KELVO_BUILD_TREE_DIR) && defined(KELVO_SOURCE_SAMPLE_DIR)
  // Built but not installed: the sample of the source tree it was built from. An installed
  // program never looks there.
  const fs::path build = fs::weakly_canonical(KELVO_BUILD_TREE_DIR, code);
  const fs::path inside = program.lexically_relative(build);
  if (!code && !inside.empty() && *inside.begin() != "..") return KELVO_SOURCE_SAMPLE_DIR;
#endif
  Fail(error, "the sample actor is not installed: there is no folder " + installed.string());
  return "";
}

bool CopySample(const std::string& sample, const std::string& directory, std::string* error) {
  if (directory.empty()) return Fail(error, "--new needs the name of a folder");
  const std::vector<std::string> names = ModelFileNames();
  // The whole sample is read first, so that a broken one leaves no trace in DIR.
  std::vector<std::string> contents(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (!ReadSource(Join(sample, names[i]), &contents[i], error)) return false;
  }

  const std::string folder = Trimmed(directory);
  std::vector<std::string> made;
  struct stat info {};
  if (::lstat(folder.c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode)) {
      return Fail(error, folder + ": is a symbolic link; name a new folder or an existing one " +
                             "itself, not a link to it");
    }
    if (!S_ISDIR(info.st_mode)) return Fail(error, folder + ": exists and is not a folder");
    for (const std::string& name : names) {
      const std::string path = Join(folder, name);
      if (::lstat(path.c_str(), &info) == 0) {
        return Fail(error, path + ": already exists; kelvo --new never overwrites a file, so " +
                               "it copied nothing");
      }
      if (errno != ENOENT) return Fail(error, path + ": " + Reason(errno));
    }
  } else if (errno != ENOENT) {
    return Fail(error, folder + ": " + Reason(errno));
  }

  std::vector<FileContent> files;
  for (size_t i = 0; i < names.size(); ++i) {
    files.push_back({Join(folder, names[i]), std::move(contents[i])});
  }
  // Every copy is written in full before the first takes its name, and none replaces a file
  // that appeared meanwhile: then every one placed is taken away again.
  FileSetReplacement copies;
  if (!MakeFolders(folder, made, error) || !copies.Prepare(files, error) ||
      !copies.CommitNew(error)) {
    RemoveEmptyFolders(made);
    return false;
  }
  return true;
}

std::string ShellWord(const std::string& text) {
  bool plain = !text.empty();
  for (char c : text) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      (c != '\0' && std::strchr("_./+,:@%=-", c) != nullptr);
    plain = plain && safe;
  }
  // A leading '-' would read as -automake or an option: "./" keeps it a folder.
  const std::string word = !text.empty() && text[0] == '-' ? "./" + text : text;
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

int RunNewActor(const std::string& directory, std::ostream* out, std::ostream* errors) {
  std::string error;
  const std::string sample = FindSample(&error);
  if (sample.empty() || !CopySample(sample, directory, &error)) {
    if (errors != nullptr) {
      *errors << "kelvo: " << error << '\n';
      errors->flush();
    }
    return kExitFailure;
  }
  if (out != nullptr) {
    const std::string folder = Trimmed(directory);
    *out << "kelvo: copied the sample actor from " << sample << " into " << folder
         << "\n  open it with: kelvo " << ShellWord(folder) << '\n';
    out->flush();
  }
  return 0;
}

}  // namespace kelvo
