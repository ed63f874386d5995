#include "app/recovery.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/new_actor.h"
#include "model/file_formats.h"
#include "model/files.h"
#include "platform/error.h"
#include "platform/file_read.h"
#include "platform/file_replace.h"
#include "platform/folders.h"

namespace kelvo {

namespace {

namespace fs = std::filesystem;

// The files the save does not write are copied only up to this size: the run read them already,
// and a huge (or sparse) one is the user's to copy. Past it, what the editor holds is written.
constexpr uint64_t kLargestCopied = 64u << 20;
constexpr size_t kCopyChunk = 1u << 20;
constexpr size_t kLargestSettings = 1u << 20;

// "20261213-071500-4242": the same in every place tried, so the folder is easy to find.
std::string Stamp() {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return std::string(stamp) + "-" + std::to_string(::getpid());
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// `source` into a new file `target`, when it is a regular file of at most kLargestCopied bytes
// that can be read to its end; `copied` says whether it was. Only writing can fail: a source
// that cannot be read is simply not copied.
bool CopyBounded(const std::string& source, const std::string& target, bool* copied,
                 std::string* error) {
  *copied = false;
  InputFile in;
  std::string unreadable;
  if (!in.Open(source, &unreadable) || in.size() > kLargestCopied) return true;
  FileReplacement out;
  if (!out.Open(target, error)) return false;
  std::unique_ptr<char[]> chunk(new char[kCopyChunk]);
  uint64_t done = 0;
  for (;;) {
    size_t got = 0;
    if (!in.ReadAt(done, chunk.get(), kCopyChunk, &got, &unreadable)) return true;
    if (got == 0) break;
    done += got;
    if (done > kLargestCopied) return true;  // grew meanwhile
    if (!out.Write(chunk.get(), got, error)) return false;
  }
  if (!out.Prepare(error) || !out.Commit(error)) return false;
  *copied = true;
  return true;
}

bool SamePalette(const Palette& a, const Palette& b) {
  return FormatPalette(a) == FormatPalette(b);
}

bool SameTextures(const TextureBanks& a, const TextureBanks& b) {
  return a.small == b.small && a.large == b.large;
}

// One of the files needed to open the copy: the data directory's own file when it reads back as
// what the editor holds, else `fromMemory`.
bool KeepReadFile(const std::string& source, const std::string& target,
                  const std::function<bool(const std::string&)>& readsBackTheSame,
                  const std::string& fromMemory, std::string* error) {
  bool copied = false;
  if (!CopyBounded(source, target, &copied, error)) return false;
  if (copied && readsBackTheSame(target)) return true;
  return ReplaceFile(target, fromMemory, error);
}

bool WriteModelInto(const RecoveryModel& model, const std::string& folder, std::string* error) {
  std::vector<NamedContent> saved;
  if (!FormatSavedFiles(model.actor, &saved, error)) return Fail(error, folder + "/" + *error);
  std::vector<FileContent> files;
  for (NamedContent& file : saved) {
    files.push_back({folder + "/" + file.name, std::move(file.content)});
  }
  if (!ReplaceFiles(files, error)) return false;

  const std::string& from = model.dataDirectory;
  const auto sameSettings = [&](const std::string& path) {
    std::string text;
    ActorSettings read;
    return ReadFileStart(path, kLargestSettings, &text, nullptr, nullptr) &&
           ParseActorSettings(text, path, read, nullptr) && read == model.actor.settings;
  };
  if (!KeepReadFile(from + kActorFile, folder + "/" + kActorFile, sameSettings,
                    FormatActorSettings(model.actor.settings), error)) {
    return false;
  }
  const auto samePalette = [&](const std::string& path) {
    Palette read{};
    return ReadPalette(read, path, nullptr) && SamePalette(read, model.palette);
  };
  if (!KeepReadFile(from + kPaletteFile, folder + "/" + kPaletteFile, samePalette,
                    FormatPalette(model.palette), error)) {
    return false;
  }
  // Textures that could not be read at start are left out: the copy opens as the model did,
  // with the same warning, rather than with a texture file the user never had.
  if (!model.texturesLoaded) return true;
  const auto sameTextures = [&](const std::string& path) {
    auto read = std::make_unique<TextureBanks>();
    return LoadTextures(*read, path, nullptr) == 1 && SameTextures(*read, model.textures);
  };
  return KeepReadFile(from + kTextureFile, folder + "/" + kTextureFile, sameTextures,
                      FormatTextures(model.textures), error);
}

// The copy in one place; on failure nothing of it is left there, or what is left says so.
bool WriteInto(const RecoveryModel& model, const RecoveryPlace& place, std::string* folder,
               std::string* error) {
  if (place.parent.empty()) return Fail(error, place.why);
  if (place.makeParent) {
    std::vector<std::string> made;
    if (!MakeFolders(place.parent, made, error)) return false;
  }
  if (!MakeNewFolder(place.parent, place.stem, folder, error)) return false;
  if (WriteModelInto(model, *folder, error)) return true;
  std::string left;
  if (RemoveMadeFolder(*folder, &left)) {
    *error += "; the incomplete copy " + *folder + " was removed";
  } else if (RenameMadeFolder(*folder, *folder + "-incomplete", nullptr)) {
    *error += "; the incomplete copy is left as " + *folder + "-incomplete (" + left + ")";
  } else {
    *error += "; the incomplete copy " + *folder + " is left (" + left + "): do not use it";
  }
  return false;
}

}  // namespace

std::string RecoveryRoot() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/kelvo";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/state/kelvo";
  return "";
}

std::vector<RecoveryPlace> RecoveryPlaces(const std::string& dataDirectory) {
  const std::string stamp = Stamp();
  std::vector<RecoveryPlace> places;
  auto add = [&](RecoveryPlace place) {
    if (!place.parent.empty()) {
      place.parent = WithoutTrailingSlashes(place.parent);
      for (const RecoveryPlace& earlier : places) {
        if (earlier.parent == place.parent) return;
      }
    }
    places.push_back(std::move(place));
  };

  RecoveryPlace state{"in the state folder", RecoveryRoot(), "unsaved-" + stamp, "", true};
  if (state.parent.empty()) state.why = "neither XDG_STATE_HOME nor HOME is set";
  add(state);

  std::error_code code;
  RecoveryPlace beside{"beside the model folder", "", "", "", false};
  const fs::path model =
      fs::absolute(dataDirectory.empty() ? "." : dataDirectory, code).lexically_normal();
  if (code) {
    beside.why = "cannot tell where the model folder is: " + code.message();
  } else {
    const fs::path folder = WithoutTrailingSlashes(model.string());
    beside.parent = folder.parent_path().string();
    const std::string name = folder.filename().string();
    beside.stem = (name.empty() ? std::string("kelvo") : name) + "-unsaved-" + stamp;
  }
  add(beside);

  RecoveryPlace current{"in the current folder", "", "kelvo-unsaved-" + stamp, "", false};
  const fs::path here = fs::current_path(code);
  if (code) {
    current.why = "cannot tell what the current folder is: " + code.message();
  } else {
    current.parent = here.string();
  }
  add(current);

  const char* tmpdir = std::getenv("TMPDIR");
  add({"in the temporary folder", tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp",
       "kelvo-unsaved-" + stamp, "", false});
  return places;
}

RecoveryOutcome WriteRecovery(const RecoveryModel& model,
                              const std::vector<RecoveryPlace>& places) {
  RecoveryOutcome outcome;
  for (const RecoveryPlace& place : places) {
    std::string folder;
    std::string error;
    if (WriteInto(model, place, &folder, &error)) {
      outcome.kept = true;
      outcome.folder = folder;
      outcome.place = place.label;
      return outcome;
    }
    outcome.refusals.push_back("not " + place.label + ": " + error);
  }
  return outcome;
}

std::string RecoveryNotice(const std::string& what, const RecoveryOutcome& outcome) {
  std::string notice;
  if (!outcome.kept) {
    notice = what + " and they could not be kept anywhere:";
    for (const std::string& refusal : outcome.refusals) notice += "\n  " + refusal;
    return notice;
  }
  if (outcome.again) {
    notice = what + "; they are kept in " + outcome.folder + ", as kept before (unchanged since)";
  } else if (outcome.refusals.empty()) {
    notice = what + "; they are kept in " + outcome.folder;
  } else {
    notice = what + "; they are kept " + outcome.place + ", in " + outcome.folder;
    for (const std::string& refusal : outcome.refusals) notice += "\n  " + refusal;
  }
  return notice + "\n  open them with: kelvo " + ShellWord(outcome.folder);
}

}  // namespace kelvo
