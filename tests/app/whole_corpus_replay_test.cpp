// Replays the corpus of the two whole-program fuzz targets - their seeds and the inputs they
// grew - through the same checks: extreme actors through the export, key sequences through the
// editor and its screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../../fuzz/fuzz_whole_checks.h"
#include "../support/temp_folder.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

TEST(WholeCorpusReplay, EveryInputHoldsTheChecks) {
  // The export writes into the working directory.
  const testing::TempFolder temp("replay");
  const testing::ScopedWorkingDirectory cwd(temp.path());
  struct Target {
    const char* name;
    std::string (*check)(std::string_view);
  };
  for (const Target& target :
       {Target{"export", fuzz::CheckExport}, Target{"editor", fuzz::CheckEditorKeys}}) {
    const fs::path corpus = fs::path(KELVO_SOURCE_DIR) / "fuzz" / "corpus" / target.name;
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
      if (!entry.is_regular_file()) continue;
      ++inputs;
      EXPECT_EQ(target.check(testing::ReadWholeFile(entry.path())), "") << entry.path();
    }
    EXPECT_GT(inputs, 0) << corpus;
  }
}

}  // namespace
}  // namespace kelvo
