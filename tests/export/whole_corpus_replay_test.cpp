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

namespace kelvo {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WholeCorpusReplay, EveryInputHoldsTheChecks) {
  // The export writes into the current directory.
  const fs::path old = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("kelvo-replay-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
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
      EXPECT_EQ(target.check(ReadFile(entry.path())), "") << entry.path();
    }
    EXPECT_GT(inputs, 0) << corpus;
  }
  fs::current_path(old);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kelvo
