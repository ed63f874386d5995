#include "model/files.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "model/file_formats.h"
#include "platform/file_read.h"
#include "platform/file_replace.h"

namespace kelvo {

namespace {

bool SetError(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

// A valid text file of the model is a few tens of kilobytes (animat.dat, the largest, has 936
// short lines). A file far larger is not a model file (a log, a disk image, /dev/zero through a
// link) and is refused before it can fill memory.
constexpr size_t kLargestTextFile = 1u << 20;

// The whole content of one of the model's text files.
bool ReadTextFile(const std::string& path, std::string* content, std::string* error) {
  uint64_t size = 0;
  if (!ReadFileStart(path, kLargestTextFile + 1, content, &size, error)) return false;
  if (size > kLargestTextFile) {
    content->clear();
    return SetError(error, path + ": " + std::to_string(size) +
                               " bytes, too large for a model text file (at most " +
                               std::to_string(kLargestTextFile) + ")");
  }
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
  if (!ReadTextFile(path, &text, error) ||
      !ParseActorSettings(text, path, scratch->settings, error)) {
    return false;
  }
  path = dataDirectory + kDefinesFile;
  if (!ReadTextFile(path, &text, error) || !ParseDefines(text, path, *scratch, error)) {
    return false;
  }
  path = dataDirectory + kAnimationFile;
  if (!ReadTextFile(path, &text, error) || !ParseAnimation(text, path, *scratch, error)) {
    return false;
  }
  for (int limb = 0; limb < kLimbCount; ++limb) {
    path = dataDirectory + kLimbTable[limb].meshFile;
    if (!ReadTextFile(path, &text, error) ||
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

int LoadTextures(TextureBanks& textures, const std::string& path, std::string* error) {
  InputFile file;
  if (!file.Open(path, error)) return 0;
  // Only the header and the twenty texture tiles are read, wherever they lie in the file.
  const ReadBytesAt readAt = [&](uint64_t offset, uint8_t* out, size_t size, size_t* got,
                                 std::string* why) {
    return file.ReadAt(offset, out, size, got, why);
  };
  return ParseTextures(readAt, path, textures, error);
}

bool ReadPalette(Palette& palette, const std::string& path, std::string* error) {
  std::string bytes;
  // Only the 768 bytes of the colours: a game's longer palette file holds more after them.
  if (!ReadFileStart(path, kPaletteBytes, &bytes, nullptr, error)) return false;
  return ParsePalette(bytes, path, palette, error);
}

std::string FileAndLineOf(const std::string& message) {
  const std::string path = message.substr(0, message.find(": "));
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace kelvo
