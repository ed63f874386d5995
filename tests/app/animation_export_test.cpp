// The atlases, previews and Build actions from the editor's export key: written beside the ART
// file, while the screen and the ART file stay what they are without them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../support/temp_folder.h"
#include "app/program.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  return testing::ReadWholeFile(path);
}

TEST(AnimationExport, TheEditorsExportKeyWritesThemAndLeavesScreenAndArtFileAlone) {
  const testing::TempFolder temp("editor-atlas");
  const fs::path& dir = temp.path();
  // In case the run keeps recovery copies.
  const testing::ScopedEnvironment state("XDG_STATE_HOME", (dir / "state").string());
  const std::string sample = std::string(KELVO_SOURCE_DIR) + "/data/sample";

  struct Run {
    const char* folder;
    std::vector<const char*> options;
  };
  const Run runs[] = {
      {"plain", {}},
      {"both", {"--atlas", "--gif", "--zoom", "2", "--fps=8", "--build-actions", "acts.con"}}};
  for (const Run& run : runs) {
    const testing::ScopedWorkingDirectory cwd(dir / run.folder);
    std::vector<const char*> words = {"kelvo", "--keys",       "a E",     "--clock-step",
                                      "10",    "--screenshot", "shot.png"};
    words.insert(words.end(), run.options.begin(), run.options.end());
    words.push_back(sample.c_str());
    Services services = DefaultServices();
    std::ostringstream out, errors;
    services.out = &out;
    services.errors = &errors;
    EXPECT_EQ(RunProgram(static_cast<int>(words.size()), words.data(), services), 1)
        << run.folder << ": " << errors.str();
  }
  EXPECT_EQ(ReadText(dir / "both/shot.png"), ReadText(dir / "plain/shot.png"));
  EXPECT_EQ(ReadText(dir / "both/tiles020.art"), ReadText(dir / "plain/tiles020.art"));
  EXPECT_FALSE(ReadText(dir / "plain/tiles020.art").empty());
  EXPECT_FALSE(fs::exists(dir / "plain/atlas"));
  EXPECT_FALSE(fs::exists(dir / "plain/gif"));
  EXPECT_NE(ReadText(dir / "both/atlas/walking.json").find("\"duration\": 125"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "both/atlas/walking.png"));
  EXPECT_TRUE(fs::exists(dir / "both/gif/walking-7.gif"));
  // The tile listing beside the ART file with every export; the actions when asked for.
  EXPECT_FALSE(ReadText(dir / "plain/tiles.tsv").empty());
  EXPECT_EQ(ReadText(dir / "both/tiles.tsv"), ReadText(dir / "plain/tiles.tsv"));
  EXPECT_FALSE(fs::exists(dir / "plain/acts.con"));
  EXPECT_NE(ReadText(dir / "both/acts.con").find("\naction WALKING 10 12 8 1 11\n"),
            std::string::npos)
      << "8 frames a second: 15 of 120ths, less a tic";
}

}  // namespace
}  // namespace kelvo
