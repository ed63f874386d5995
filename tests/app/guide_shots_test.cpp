// The guide's pictures are the program's own: each is made again from its keys in
// docs/guide-shots.txt on a fresh copy of the sample and must match the one the guide shows, and
// the guide shows exactly the pictures the list makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/png_read.h"
#include "../support/temp_folder.h"
#include "app/program.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// The source tree's docs folder; both the key list and the kept pictures are read from it, so the
// tests need KELVO_SOURCE_DIR defined when they are built.
const fs::path kDocs = fs::path(KELVO_SOURCE_DIR) / "docs";

// One entry of the list: the picture's name is the text before the first colon, and the keys are
// the text after it.
struct Shot {
  std::string name;
  std::string keys;
};

// Reads docs/guide-shots.txt line by line and skips empty lines and lines that start with '#'. A
// line with no colon fails the test and is then skipped. For example, "walk:  r r" gives the name
// "walk" and the keys "r r".
std::vector<Shot> Shots() {
  std::vector<Shot> shots;
  std::ifstream in(kDocs / "guide-shots.txt");
  EXPECT_TRUE(in.good()) << "docs/guide-shots.txt";
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t colon = line.find(':');
    EXPECT_NE(colon, std::string::npos) << line;
    if (colon == std::string::npos) continue;
    std::string keys = line.substr(colon + 1);
    // Only leading spaces are dropped, and trailing ones stay; a key part made only of spaces
    // becomes empty, because the erase then takes the whole string.
    keys.erase(0, keys.find_first_not_of(' ') == std::string::npos ? keys.size()
                                                                   : keys.find_first_not_of(' '));
    shots.push_back({line.substr(0, colon), keys});
  }
  return shots;
}

TEST(GuideShots, EachPictureIsTheProgramsScreenAfterItsKeys) {
  const std::vector<Shot> shots = Shots();
  ASSERT_FALSE(shots.empty());
  for (const Shot& shot : shots) {
    SCOPED_TRACE(shot.name + ": " + shot.keys);
    // Each shot gets its own temporary folder, state home and fresh sample copy, so no shot sees
    // another's edits or saved state.
    const testing::TempFolder temp("guide");
    const testing::ScopedEnvironment state("XDG_STATE_HOME", temp.Path("state"));
    fs::create_directories(temp.path() / "model");
    fs::create_directories(temp.path() / "run");
    testing::CopySample(temp.path() / "model");
    const std::string model = temp.Path("model");
    const std::string picture = temp.Path("shot.png");
    int status = 0;
    {
      // The program runs from an empty "run" folder and reaches the model only through the path
      // given last on the command line.
      const testing::ScopedWorkingDirectory here(temp.path() / "run");
      Services services = DefaultServices();
      std::ostringstream out, errors;
      services.out = &out;
      services.errors = &errors;
      const char* argv[] = {"kelvo", "--keys",       shot.keys.c_str(), "--clock-step",
                            "10",    "--screenshot", picture.c_str(),   model.c_str()};
      status = RunProgram(8, argv, services);
      // Status 1 is what a run that ends with its scripted keys gives here; the program's errors
      // are shown if the status differs.
      EXPECT_EQ(status, 1) << errors.str();
    }
    const fs::path kept = kDocs / "images" / "guide" / (shot.name + ".png");
    // With KELVO_UPDATE_GOLDEN set, the new picture replaces the kept one before the comparison,
    // so the comparison passes and the guide's picture is renewed.
    if (std::getenv("KELVO_UPDATE_GOLDEN") != nullptr) {
      fs::copy_file(picture, kept, fs::copy_options::overwrite_existing);
    }
    const std::vector<uint8_t> expected = testing::ReadPng(kept.string()).indices;
    const std::vector<uint8_t> actual = testing::ReadPng(picture).indices;
    // 64000 indices is 320 x 200 pixels of one byte each; a missing file or one of another shape
    // gives another size and stops the test here.
    ASSERT_EQ(expected.size(), 64000u) << kept << " is missing or not a 320 x 200 indexed PNG";
    ASSERT_EQ(actual.size(), 64000u);
    int differing = 0;
    // Counts the differing pixels, so a failure reports how many changed rather than only that the
    // pictures differ.
    for (size_t i = 0; i < expected.size(); ++i) differing += expected[i] != actual[i];
    EXPECT_EQ(differing, 0) << kept << " is not what the keys show today";
  }
}

// Each name may appear only once in the list, the guide must link exactly the listed names, and
// docs/images/guide must hold exactly one file for each name.
TEST(GuideShots, TheGuideShowsEveryPictureOfTheListAndNoOther) {
  std::set<std::string> listed;
  for (const Shot& shot : Shots()) EXPECT_TRUE(listed.insert(shot.name).second) << shot.name;

  std::ifstream in(kDocs / "guide.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string guide = text.str();
  std::set<std::string> shown;
  // Only lowercase letters, digits and hyphens are matched, so a picture name with other
  // characters in the guide is not counted as shown.
  const std::regex picture(R"(images/guide/([a-z0-9-]+)\.png)");
  for (auto it = std::sregex_iterator(guide.begin(), guide.end(), picture);
       it != std::sregex_iterator(); ++it) {
    shown.insert((*it)[1].str());
  }
  EXPECT_EQ(shown, listed);

  std::set<std::string> kept;
  // The stem drops the extension, so "walk.png" counts as "walk", and a file with the same stem
  // but another extension would count as well.
  for (const auto& entry : fs::directory_iterator(kDocs / "images" / "guide")) {
    kept.insert(entry.path().stem().string());
  }
  EXPECT_EQ(kept, listed) << "a picture in docs/images/guide/ that no keys make";
}

}  // namespace
}  // namespace kelvo
