// Replays the mesh import's fuzz corpus - its seeds and every file that once made the import
// fail - through the import with the same checks the fuzz target makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../fuzz/fuzz_import_checks.h"
#include "../support/temp_folder.h"

// Assimp's readers leak what they had built when a file turns out malformed part way; a
// sanitizer build's leak check is not about the library.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libassimp.so\n";
}

namespace kelvo {
namespace {

namespace fs = std::filesystem;

TEST(ImportCorpusReplay, EveryFileHoldsTheImportsChecks) {
  testing::TempFolder work("import-corpus");
  const fs::path sample = fs::path(KELVO_SOURCE_DIR) / "data" / "sample";
  fs::create_directory(work.path() / "model");
  for (const char* name : {kPaletteFile, "gun.dat"}) {
    fs::copy_file(sample / name, work.path() / "model" / name);
  }
  const fs::path dir = fs::path(KELVO_SOURCE_DIR) / "fuzz" / "corpus" / "import";
  int inputs = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    ++inputs;
    EXPECT_EQ(fuzz::CheckImport(fuzz::ReadWhole(entry.path().string()), work.path().string()), "")
        << entry.path();
  }
  EXPECT_GT(inputs, 0) << dir;
}

}  // namespace
}  // namespace kelvo
