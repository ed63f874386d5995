#include "app/recovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "model/file_formats.h"
#include "model/files.h"

namespace kelvo {

namespace {

constexpr std::uintmax_t kLargestCopied = 64u << 20;

// mkdir -p; each run's own folder under it is made private (0700) by WriteRecovery.
bool MakeDirectories(const std::string& path, std::string* error) {
  std::error_code code;
  std::filesystem::create_directories(path, code);
  if (code) {
    *error = path + ": " + code.message();
    return false;
  }
  return true;
}

}  // namespace

std::string RecoveryRoot() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/kelvo";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/state/kelvo";
  return "";
}

bool WriteRecovery(const Actor& actor, const TextureBanks& textures,
                   const std::string& dataDirectory, std::string* where, std::string* error) {
  const std::string root = RecoveryRoot();
  if (root.empty()) {
    *error = "neither XDG_STATE_HOME nor HOME is set";
    return false;
  }
  if (!MakeDirectories(root, error)) return false;

  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  // A fresh folder every time, even for two runs ending in the same second.
  std::string folder;
  for (int attempt = 0;; ++attempt) {
    folder = root + "/unsaved-" + stamp + "-" + std::to_string(::getpid()) +
             (attempt == 0 ? "" : "-" + std::to_string(attempt));
    if (::mkdir(folder.c_str(), 0700) == 0) break;
    if (errno != EEXIST || attempt > 100) {
      *error = folder + ": " + std::strerror(errno);
      return false;
    }
  }

  if (!SaveActor(actor, textures, folder + "/", error)) return false;
  // The files the save does not write, so that the folder opens as it is. Only regular files
  // of a size such files have: the run read them already, and a huge (or sparse) one is the
  // user's to copy.
  for (const char* name : {kActorFile, kPaletteFile, kTextureFile}) {
    const std::filesystem::path source = dataDirectory + name;
    std::error_code code;
    if (!std::filesystem::is_regular_file(source, code)) continue;
    if (std::filesystem::file_size(source, code) > kLargestCopied || code) continue;
    std::filesystem::copy_file(source, std::filesystem::path(folder) / name, code);
    if (code) {
      *error = source.string() + ": " + code.message();
      return false;
    }
  }
  *where = folder;
  return true;
}

}  // namespace kelvo
