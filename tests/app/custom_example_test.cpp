// The guide's example (docs/animations.md), run as written: its key script gives a copy of the
// sample a SHOOT and a DIE animation and saves them; the export then writes their ART file and
// atlases beside the built-in ones, which stay as they are.
#include <gtest/gtest.h>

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
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The key script of the guide's `kelvo --keys "..." soldier` line.
std::string GuideScript() {
  const std::string guide = ReadText(fs::path(KELVO_SOURCE_DIR) / "docs" / "animations.md");
  const std::string start = "kelvo --keys \"";
  const size_t at = guide.find(start);
  if (at == std::string::npos) return {};
  const size_t from = at + start.size();
  return guide.substr(from, guide.find('"', from) - from);
}

int RunKelvo(std::vector<const char*> words, std::string* errors) {
  Services services = DefaultServices();
  std::ostringstream out, err;
  services.out = &out;
  services.errors = &err;
  const int status = RunProgram(static_cast<int>(words.size()), words.data(), services);
  *errors = out.str() + err.str();
  return status;
}

TEST(GuideExample, TheSoldierGetsShootAndDieAndTheExportWritesThem) {
  const testing::TempFolder temp("guide-example");
  const fs::path& dir = temp.path();
  const testing::ScopedEnvironment state("XDG_STATE_HOME", (dir / "state").string());
  const fs::path model = dir / "soldier";
  fs::create_directories(model);
  fs::create_directories(dir / "export");
  testing::CopySample(model);
  const std::string script = GuideScript();
  ASSERT_FALSE(script.empty());
  const std::string folder = model.string();
  std::string said;
  EXPECT_EQ(
      RunKelvo({"kelvo", "--keys", script.c_str(), "--clock-step", "10", folder.c_str()}, &said), 1)
      << said;
  const std::string saved = ReadText(model / "animations.txt");
  EXPECT_EQ(saved.find("animation\tSHOOT\t3\n"), 0u) << saved.substr(0, 200);
  EXPECT_NE(saved.find("animation\tDIE\t2\n"), std::string::npos);

  const testing::ScopedWorkingDirectory cwd(dir / "export");
  EXPECT_EQ(RunKelvo({"kelvo", "-automake", "--atlas", folder.c_str()}, &said), 1) << said;
  EXPECT_NE(said.find("wrote 40 tiles (slots 0-45, tiles 5620-5665) to tiles021.art"),
            std::string::npos)
      << said;
  for (const char* file : {"tiles020.art", "tiles021.art", "atlas/shoot.png", "atlas/die.json"}) {
    EXPECT_TRUE(fs::exists(file)) << file;
  }
}

}  // namespace
}  // namespace kelvo
