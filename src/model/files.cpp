#include "model/files.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/file_formats.h"
#include "platform/error.h"
#include "platform/file_read.h"
#include "platform/file_replace.h"

namespace kelvo {

namespace {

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
    return Fail(error, path + ": " + std::to_string(size) +
                           " bytes, too large for a model text file (at most " +
                           std::to_string(kLargestTextFile) + ")");
  }
  return true;
}

// The saved files' names, in the order of FilesStamp and of the save.
std::string SavedFileName(int index) {
  if (index == 0) return kDefinesFile;
  if (index == 1) return kAnimationFile;
  return kLimbTable[index - 2].meshFile;
}

FolderWait WaitOf(const ModelFiles* files) {
  return files != nullptr ? files->wait : FolderWait{};
}

}  // namespace

namespace {

FileStamp StampOf(std::string_view content) {
  uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (const char c : content) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  }
  return {true, content.size(), hash};
}

}  // namespace

FilesStamp StampSavedFiles(const std::string& dataDirectory) {
  FilesStamp stamp{};
  std::string content;
  for (int i = 0; i < kSavedFileCount; ++i) {
    // A file that cannot be read, or one too large to be the model's, stands as what it is.
    uint64_t size = 0;
    if (!ReadFileStart(dataDirectory + SavedFileName(i), kLargestTextFile + 1, &content, &size,
                       nullptr)) {
      continue;
    }
    stamp[i] = StampOf(content);
    stamp[i].size = size;
  }
  return stamp;
}

bool LoadActor(Actor& actor, const TextureBanks& /*textures*/, const std::string& dataDirectory,
               std::string* error, std::vector<std::string>* warnings, ModelFiles* files) {
  // Another program's save is seen whole or not at all.
  FolderLock lock;
  if (!lock.Take(dataDirectory, FolderUse::kRead, WaitOf(files), error)) return false;
  // Slots past a Limb's new polygon count keep what they held, as when loading in place.
  auto scratch = std::make_unique<Actor>(actor);
  std::vector<std::string> found;  // handed over only with the Actor they belong to
  FilesStamp stamp{};              // of the saved files, as read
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
  stamp[0] = StampOf(text);
  path = dataDirectory + kAnimationFile;
  if (!ReadTextFile(path, &text, error) || !ParseAnimation(text, path, *scratch, error)) {
    return false;
  }
  stamp[1] = StampOf(text);
  std::array<std::optional<std::string>, kSavedFileCount> cutShort{};
  for (int limb = 0; limb < kLimbCount; ++limb) {
    path = dataDirectory + kLimbTable[limb].meshFile;
    const size_t warned = found.size();
    if (!ReadTextFile(path, &text, error) ||
        !ParseMesh(text, path, limb, *scratch, error, &found)) {
      return false;
    }
    stamp[2 + limb] = StampOf(text);
    if (std::string as; found.size() > warned && FormatMesh(*scratch, limb, &as, nullptr)) {
      cutShort[2 + limb] = std::move(as);
    }
  }
  actor = *scratch;
  if (warnings != nullptr) warnings->insert(warnings->end(), found.begin(), found.end());
  if (files != nullptr) {
    files->stamp = stamp;
    files->known = true;
    files->overwriteArmed = false;
    files->cutShort = std::move(cutShort);
  }
  return true;
}

namespace {

// Keeps the whole of `path`, as it is on disk, under a new name beside it: `kept` gets the name.
bool KeepWholeFile(const std::string& path, std::string* kept, std::string* error) {
  std::string content;
  if (!ReadTextFile(path, &content, error)) return false;
  for (int attempt = 0; attempt <= 100; ++attempt) {
    const std::string name = path + ".whole" + (attempt == 0 ? "" : "-" + std::to_string(attempt));
    FileReplacement copy;
    std::string why;
    if (!copy.Open(name, &why)) continue;  // a folder or another odd thing of that name
    if (!copy.Write(content.data(), content.size(), error) || !copy.Prepare(error)) return false;
    if (copy.CommitNew(&why)) {
      *kept = name;
      return true;
    }
  }
  return Fail(error, path + ": cannot keep a copy of the whole file beside it (" + path +
                         ".whole ... " + path + ".whole-100 are taken)");
}

}  // namespace

bool SaveActor(const Actor& actor, const TextureBanks& /*textures*/,
               const std::string& dataDirectory, std::string* error, ModelFiles* model) {
  if (model != nullptr) model->notes.clear();
  std::vector<FileContent> files;
  files.push_back({dataDirectory + kDefinesFile, FormatDefines(actor)});
  files.push_back({dataDirectory + kAnimationFile, FormatAnimation(actor)});
  for (int limb = 0; limb < kLimbCount; ++limb) {
    FileContent mesh{dataDirectory + kLimbTable[limb].meshFile, {}};
    std::string problem;
    if (!FormatMesh(actor, limb, &mesh.content, &problem)) {
      return Fail(error, dataDirectory + problem);
    }
    files.push_back(std::move(mesh));
  }
  // A file cut short at load is left as it is while the model still gives what was read of it;
  // one that changed must be written, and is kept whole first (below).
  std::array<bool, kSavedFileCount> written{};
  std::vector<FileContent> toWrite;
  for (int i = 0; i < kSavedFileCount; ++i) {
    const auto& cut = model != nullptr ? model->cutShort[i] : std::nullopt;
    written[i] = !(cut && *cut == files[i].content);
    if (written[i]) toWrite.push_back(files[i]);
  }
  // The slow part, writing and flushing every new file, holds nothing; the folder is held alone
  // only to check that the files are still those this program knows and to put the new ones in.
  FileSetReplacement replacement;
  if (!replacement.Prepare(toWrite, error)) return false;
  FolderLock lock;
  if (!lock.Take(dataDirectory, FolderUse::kWrite, WaitOf(model), error)) return false;
  if (model != nullptr) {
    model->refusedChanged = false;
    const FilesStamp now = model->known ? StampSavedFiles(dataDirectory) : FilesStamp{};
    if (model->known && now != model->stamp &&
        !(model->overwriteArmed && now == model->refusedStamp)) {
      int first = 0;
      int changed = 0;
      for (int i = kSavedFileCount - 1; i >= 0; --i) {
        if (now[i] == model->stamp[i]) continue;
        first = i;
        ++changed;
      }
      model->refusedChanged = true;
      model->overwriteArmed = true;
      model->refusedStamp = now;
      const std::string more =
          changed > 1 ? " (and " + std::to_string(changed - 1) + " more of the model's files)" : "";
      return Fail(error, dataDirectory + SavedFileName(first) + more +
                             ": changed on disk since this editor loaded or saved the model "
                             "(another program saved it?); not saved over it");
    }
  }
  for (int i = 0; model != nullptr && i < kSavedFileCount; ++i) {
    if (!model->cutShort[i] || !written[i]) continue;
    std::string kept;
    if (!KeepWholeFile(files[i].path, &kept, error)) return false;
    model->notes.push_back(files[i].path +
                           ": its polygon list ended before the file did when it was loaded, "
                           "and the save writes only what was read; the whole file as it was is "
                           "kept in " +
                           kept);
  }
  // A file left as it was keeps the stamp it has on disk.
  const bool leftAlone = std::find(written.begin(), written.end(), false) != written.end();
  const FilesStamp before = leftAlone ? StampSavedFiles(dataDirectory) : FilesStamp{};
  if (!replacement.Commit(error)) return false;
  if (model != nullptr) {
    for (int i = 0; i < kSavedFileCount; ++i) {
      model->stamp[i] = written[i] ? StampOf(files[i].content) : before[i];
      if (written[i]) model->cutShort[i].reset();
    }
    model->known = true;
    model->overwriteArmed = false;
  }
  return true;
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

std::string FileAndLineOf(const std::string& message, const std::string& dataDirectory) {
  auto lastPart = [](const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  };
  // The folder's own name may hold ": " (or be the subject itself, as in a lock's message).
  std::string folder = dataDirectory;
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  size_t from = 0;
  if (!dataDirectory.empty() && message.starts_with(dataDirectory)) {
    from = dataDirectory.size();
  } else if (!folder.empty() && message.starts_with(folder + ": ")) {
    return lastPart(folder);
  }
  return lastPart(message.substr(0, message.find(": ", from)));
}

}  // namespace kelvo
