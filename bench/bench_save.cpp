// The cost of one save of the sample model into a folder of its own: every file written and
// flushed, the folder held alone, the files on disk checked against the last save, every old file
// kept under a second name until the new ones are in place. Beside it, the plain replacement of
// the same 19 files without the lock, the check and the second names, measured in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "model/file_formats.h"
#include "model/files.h"
#include "platform/file_replace.h"

namespace kelvo {
namespace {

struct SaveFolder {
  SaveFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvo-bench-save-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern + "/";
  }
  ~SaveFolder() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
  std::string path;
};

void BM_SaveSample(benchmark::State& state) {
  auto actor = std::make_unique<Actor>();
  TextureBanks textures;
  std::string error;
  if (!LoadActor(*actor, textures, std::string(KELVO_SOURCE_DIR) + "/data/sample/", &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  SaveFolder folder;
  ModelFiles files;
  if (folder.path.empty() || !SaveActor(*actor, textures, folder.path, &error, &files)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const bool plain = state.range(0) == 0;
  std::vector<FileContent> contents;
  contents.push_back({folder.path + kDefinesFile, FormatDefines(*actor)});
  contents.push_back({folder.path + kAnimationFile, FormatAnimation(*actor)});
  for (int limb = 0; limb < kLimbCount; ++limb) {
    FileContent mesh{folder.path + kLimbTable[limb].meshFile, {}};
    FormatMesh(*actor, limb, &mesh.content, &error);
    contents.push_back(std::move(mesh));
  }
  for (auto _ : state) {
    bool saved = false;
    if (plain) {
      // The same files, each replaced on its own: no lock, no check, no second names.
      saved = true;
      for (const FileContent& file : contents)
        saved = saved && ReplaceFile(file.path, file.content, &error);
    } else {
      saved = SaveActor(*actor, textures, folder.path, &error, &files);
    }
    if (!saved) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  state.SetLabel(plain ? "19 files replaced one by one" : "SaveActor, all or nothing");
}
BENCHMARK(BM_SaveSample)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace kelvo
