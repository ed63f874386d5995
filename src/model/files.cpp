#include "model/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "model/file_formats.h"

namespace kelvo {

namespace {

bool SetError(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

std::string Reason(int number) {
  return std::strerror(number);
}

// The whole content of a file.
bool ReadWholeFile(const std::string& path, std::string* content, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return SetError(error, path + ": cannot open: " + Reason(errno));
  content->clear();
  char block[65536];
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) content->append(block, got);
  const bool failed = std::ferror(file) != 0;
  const int number = errno;
  std::fclose(file);
  if (failed) return SetError(error, path + ": cannot read: " + Reason(number));
  return true;
}

bool WriteAll(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// A file's new content, first written beside it under a temporary name.
struct PendingFile {
  std::string path;
  std::string content;
  std::string temporary;
};

bool WriteTemporary(PendingFile& file, std::string* error) {
  struct stat old {};
  const bool exists = ::stat(file.path.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    return SetError(error, file.path + ": cannot save: not a regular file");
  }
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    file.temporary =
        file.path + ".saving-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    fd = ::open(file.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int number = errno;
    file.temporary.clear();
    return SetError(error, file.path + ": cannot save: " + Reason(number));
  }
  // The new file keeps the permissions of the one it replaces.
  bool ok = !exists || ::fchmod(fd, old.st_mode & 07777) == 0;
  ok = ok && WriteAll(fd, file.content) && ::fsync(fd) == 0;
  const int number = errno;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(file.temporary.c_str());
    file.temporary.clear();
    return SetError(error, file.path + ": cannot save: " + Reason(number));
  }
  return true;
}

void RemoveTemporaries(std::vector<PendingFile>& files) {
  for (PendingFile& file : files) {
    if (!file.temporary.empty()) ::unlink(file.temporary.c_str());
    file.temporary.clear();
  }
}

}  // namespace

bool LoadActor(Actor& actor, const TextureBanks& /*textures*/, const std::string& dataDirectory,
               std::string* error, std::vector<std::string>* warnings) {
  // Slots past a Limb's new polygon count keep what they held, as when loading in place.
  auto scratch = std::make_unique<Actor>(actor);
  std::vector<std::string> found;  // handed over only with the Actor they belong to
  std::string text;
  std::string path = dataDirectory + kActorFile;
  if (!ReadWholeFile(path, &text, error) ||
      !ParseActorSettings(text, path, scratch->settings, error)) {
    return false;
  }
  path = dataDirectory + kDefinesFile;
  if (!ReadWholeFile(path, &text, error) || !ParseDefines(text, path, *scratch, error)) {
    return false;
  }
  path = dataDirectory + kAnimationFile;
  if (!ReadWholeFile(path, &text, error) || !ParseAnimation(text, path, *scratch, error)) {
    return false;
  }
  for (int limb = 0; limb < kLimbCount; ++limb) {
    path = dataDirectory + kLimbTable[limb].meshFile;
    if (!ReadWholeFile(path, &text, error) ||
        !ParseMesh(text, path, limb, *scratch, error, &found)) {
      return false;
    }
  }
  actor = *scratch;
  if (warnings != nullptr) warnings->insert(warnings->end(), found.begin(), found.end());
  return true;
}

bool SaveActor(const Actor& actor, const TextureBanks& /*textures*/,
               const std::string& dataDirectory, std::string* error) {
  std::vector<PendingFile> files;
  files.push_back({dataDirectory + kDefinesFile, FormatDefines(actor), {}});
  files.push_back({dataDirectory + kAnimationFile, FormatAnimation(actor), {}});
  for (int limb = 0; limb < kLimbCount; ++limb) {
    PendingFile mesh{dataDirectory + kLimbTable[limb].meshFile, {}, {}};
    std::string problem;
    if (!FormatMesh(actor, limb, &mesh.content, &problem)) {
      return SetError(error, dataDirectory + problem);
    }
    files.push_back(std::move(mesh));
  }
  // Every new file is complete on disk before the first old one is replaced.
  for (PendingFile& file : files) {
    if (!WriteTemporary(file, error)) {
      RemoveTemporaries(files);
      return false;
    }
  }
  for (PendingFile& file : files) {
    if (::rename(file.temporary.c_str(), file.path.c_str()) != 0) {
      const int number = errno;
      RemoveTemporaries(files);
      return SetError(error, file.path + ": cannot replace: " + Reason(number));
    }
    file.temporary.clear();
  }
  // Make the renames themselves durable.
  const std::string directory = dataDirectory.empty() ? "." : dataDirectory;
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return true;
}

int LoadTextures(TextureBanks& textures, const std::string& path) {
  std::string bytes;
  if (!ReadWholeFile(path, &bytes, nullptr)) return 0;
  return ParseTextures(bytes, textures);
}

bool ReadPalette(Palette& palette, const std::string& path, std::string* error) {
  std::string bytes;
  if (!ReadWholeFile(path, &bytes, error)) return false;
  return ParsePalette(bytes, path, palette, error);
}

}  // namespace kelvo
