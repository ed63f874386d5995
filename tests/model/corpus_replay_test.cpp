// Replays the fuzz corpus - the seeds and every input that once made a reader fail - through
// the readers with the same checks the fuzz targets make.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../fuzz/fuzz_checks.h"
#include "model_test_util.h"

namespace kelvo {
namespace {

struct Target {
  const char* name;
  std::string (*check)(std::string_view);
};

TEST(CorpusReplay, EveryInputHoldsTheReadersChecks) {
  const Target targets[] = {{"actor", fuzz::CheckActorSettings},    {"defines", fuzz::CheckDefines},
                            {"animat", fuzz::CheckAnimation},       {"mesh", fuzz::CheckMesh},
                            {"textures", fuzz::CheckTextures},      {"palette", fuzz::CheckPalette},
                            {"custom", fuzz::CheckCustomAnimations}};
  for (const Target& target : targets) {
    const std::filesystem::path dir =
        std::filesystem::path(KELVO_SOURCE_DIR) / "fuzz" / "corpus" / target.name;
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      ++inputs;
      EXPECT_EQ(target.check(test::ReadFile(entry.path().string())), "") << entry.path();
    }
    EXPECT_GT(inputs, 0) << dir;
  }
}

}  // namespace
}  // namespace kelvo
