#include "model/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "model/file_formats.h"
#include "platform/file_replace.h"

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
  std::vector<FileContent> files;
  files.push_back({dataDirectory + kDefinesFile, FormatDefines(actor)});
  files.push_back({dataDirectory + kAnimationFile, FormatAnimation(actor)});
  for (int limb = 0; limb < kLimbCount; ++limb) {
    FileContent mesh{dataDirectory + kLimbTable[limb].meshFile, {}};
    std::string problem;
    if (!FormatMesh(actor, limb, &mesh.content, &problem)) {
      return SetError(error, dataDirectory + problem);
    }
    files.push_back(std::move(mesh));
  }
  return ReplaceFiles(files, error);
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

std::string FileAndLineOf(const std::string& message) {
  const std::string path = message.substr(0, message.find(": "));
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace kelvo
