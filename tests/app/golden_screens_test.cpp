// The editor's screen after scripted keys on the bundled sample, compared with pictures that were
// looked at and locked. Each case is one command a user can run to see the same screen:
//   kelvo --keys "KEYS" --clock-step 10 --screenshot shot.png data/sample
// Run with KELVO_UPDATE_GOLDEN=1 to rewrite the pictures (then look at them before committing).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../support/null_platform.h"
#include "../support/png_read.h"
#include "../support/temp_folder.h"
#include "app/program.h"
#include "editor/key_help.h"
#include "model/files.h"
#include "platform/png_image.h"

namespace kelvo {
namespace {

struct Screen {
  const char* name;
  const char* keys;
};

class GoldenScreen : public ::testing::TestWithParam<Screen> {};

TEST_P(GoldenScreen, MatchesTheLockedPicture) {
  const Screen& screen = GetParam();
  const testing::TempFolder temp("golden");
  // Nothing here changes the model, but a recovery copy must never land in the user's home.
  const testing::ScopedEnvironment state("XDG_STATE_HOME", temp.path().string());
  const std::string shot = temp.Path("shot.png");
  const std::string sample = std::string(KELVO_SOURCE_DIR) + "/data/sample";

  Services services = DefaultServices();
  std::ostringstream out, errors;
  services.out = &out;
  services.errors = &errors;
  const char* words[] = {"kelvo",        screen.keys,  "--clock-step", "10",
                         "--screenshot", shot.c_str(), sample.c_str()};
  std::vector<const char*> argv = {words[0], "--keys"};
  argv.insert(argv.end(), words + 1, words + 7);
  ASSERT_EQ(RunProgram(static_cast<int>(argv.size()), argv.data(), services), 1) << errors.str();

  const std::string golden =
      std::string(KELVO_SOURCE_DIR) + "/tests/app/golden/" + screen.name + ".png";
  if (std::getenv("KELVO_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
  }
  const std::vector<uint8_t> expected = testing::ReadPng(golden).indices;
  const std::vector<uint8_t> actual = testing::ReadPng(shot).indices;
  ASSERT_EQ(expected.size(), 64000u) << golden << " is missing or not a 320 x 200 indexed PNG";
  ASSERT_EQ(actual.size(), 64000u);
  int differing = 0;
  int first = -1;
  for (int i = 0; i < 64000; ++i) {
    if (expected[i] != actual[i]) {
      if (first < 0) first = i;
      ++differing;
    }
  }
  EXPECT_EQ(differing, 0) << "first at x " << first % 320 << " y " << first / 320 << " for keys \""
                          << screen.keys << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Sample, GoldenScreen,
    ::testing::Values(
        // The start: magnified chest, its first polygon in the highlight, the editing data.
        Screen{"start", ""},
        // A textured current polygon in its own look; its colour column is empty.
        Screen{"textured_polygon", ". . . +800ms"},
        // The reference polygon flashing with its table; its second point marked.
        Screen{"reference_flash", "] ] Enter"},
        // The editing data lowered, the reference cursor on, both tables.
        Screen{"lowered_tables", "p v ] +800ms"},
        // The texture preview after choosing texture 4 on the textured polygon.
        Screen{"texture_preview", ". . . %"},
        // The export's background, only the current limb (Right Forearm), normal view.
        Screen{"one_limb", "c g > > z +800ms"},
        // Right Bicep alone after a new square was textured, mirrored and bridged.
        Screen{"built_polygons", "> N T m j g +800ms"},
        // WALKING 4 in the normal view with WALKING 3 behind it in the onion skin's colour.
        Screen{"onion_skin", "z Ctrl+PgDn*3 a*3 F6 +800ms"},
        // The info line over the actor: poly mode, a textured polygon's angle row.
        Screen{"info_line", "F2 r r . . . Down*4"}),
    [](const ::testing::TestParamInfo<Screen>& p) { return std::string(p.param.name); });

// The context's frame buffer is the picture locked in `golden` (KELVO_UPDATE_GOLDEN=1: becomes it).
void ExpectLockedPicture(const Context& context, const std::string& golden) {
  if (std::getenv("KELVO_UPDATE_GOLDEN") != nullptr) {
    std::string error;
    ASSERT_TRUE(WriteIndexedPng(golden, 320, 200, context.frame.pixels.data(),
                                PaletteRegisters(context.palette), -1, &error))
        << error;
  }
  const std::vector<uint8_t> expected = testing::ReadPng(golden).indices;
  ASSERT_EQ(expected.size(), 64000u) << golden << " is missing or not a 320 x 200 indexed PNG";
  int differing = 0;
  for (int i = 0; i < 64000; ++i) differing += expected[i] != context.frame.pixels[i];
  EXPECT_EQ(differing, 0) << golden;
}

// Each page of the key help as the editor draws it while the help is up (a scripted run cannot
// keep it: the Esc that ends the script closes the help first). In the sample's colours.
class HelpPage : public ::testing::TestWithParam<int> {};

TEST_P(HelpPage, MatchesTheLockedPicture) {
  const int page = GetParam();
  ASSERT_LT(page, static_cast<int>(HelpPages().size())) << "fewer pages than pictures";
  testing::NullPlatform platform;
  auto context = MakeContext(platform);
  std::string error;
  const std::string sample = std::string(KELVO_SOURCE_DIR) + "/data/sample/";
  ASSERT_TRUE(ReadPalette(context->palette, sample + "palette.dat", &error)) << error;
  EnterGraphicsMode(context->video, platform, context->palette, context->frame);
  context->help = {.open = true, .page = page};
  DrawEditorScreenOf(*context);
  EXPECT_EQ(platform.framesShown, 1);

  const std::string golden = std::string(KELVO_SOURCE_DIR) + "/tests/app/golden/help_page_" +
                             std::to_string(page + 1) + ".png";
  ExpectLockedPicture(*context, golden);
}

TEST(HelpPages, EveryPageHasItsPicture) {
  const size_t pages = HelpPages().size();
  for (size_t page = 1; page <= pages + 1; ++page) {
    const bool exists =
        std::filesystem::exists(std::string(KELVO_SOURCE_DIR) + "/tests/app/golden/help_page_" +
                                std::to_string(page) + ".png");
    EXPECT_EQ(exists, page <= pages) << "help_page_" << page << ".png";
  }
}

INSTANTIATE_TEST_SUITE_P(Sample, HelpPage,
                         ::testing::Range(0, static_cast<int>(HelpPages().size())));

// "KELVO the value table" -> "the_value_table".
std::string Slug(const std::string& title) {
  std::string slug;
  for (const char c : title.substr(std::string("KELVO ").size())) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      slug += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!slug.empty() && slug.back() != '_') {
      slug += '_';
    }
  }
  return slug;
}

// The pages after the key pages, on the sample at its start: the colour page frames the chest's
// first polygon's colours.
class TopicPageShot : public ::testing::TestWithParam<int> {};

TEST_P(TopicPageShot, MatchesTheLockedPicture) {
  const int topic = GetParam();
  const std::vector<TopicPage> topics = TopicPages();
  ASSERT_LT(topic, static_cast<int>(topics.size()));
  testing::NullPlatform platform;
  auto context = MakeContext(platform);
  std::string error;
  const std::string sample = std::string(KELVO_SOURCE_DIR) + "/data/sample/";
  ASSERT_TRUE(ReadPalette(context->palette, sample + "palette.dat", &error)) << error;
  ASSERT_TRUE(LoadActor(context->actor, context->textures, sample, &error)) << error;
  EnterGraphicsMode(context->video, platform, context->palette, context->frame);
  context->help = {.open = true, .page = static_cast<int>(HelpPages().size()) + topic};
  DrawEditorScreenOf(*context);

  const std::string golden = std::string(KELVO_SOURCE_DIR) + "/tests/app/golden/help_topic_" +
                             std::to_string(topic + 1) + "_" +
                             Slug(topics[static_cast<size_t>(topic)].title) + ".png";
  ExpectLockedPicture(*context, golden);
}

// Playback of WALKING from its fourth frame, as the editor draws it while playback runs: the
// whole actor from the model view, no highlight, the place in the animation on the status line.
TEST(PlaybackShot, MatchesTheLockedPicture) {
  testing::NullPlatform platform;
  auto context = MakeContext(platform);
  std::string error;
  const std::string sample = std::string(KELVO_SOURCE_DIR) + "/data/sample/";
  ASSERT_TRUE(ReadPalette(context->palette, sample + "palette.dat", &error)) << error;
  ASSERT_NE(LoadTextures(context->textures, sample + "tiles014.art", &error), 0) << error;
  ASSERT_TRUE(LoadActor(context->actor, context->textures, sample, &error)) << error;
  context->editor.modelView.y = context->actor.settings.modelViewY;
  context->editor.modelView.z = context->actor.settings.modelViewZ;
  BuildTrigTables(context->gfx.trig);
  EnterGraphicsMode(context->video, platform, context->palette, context->frame);
  context->editor.currentFrame = 4;
  context->watch.playing = true;
  DrawEditorScreenOf(*context);

  const std::string golden = std::string(KELVO_SOURCE_DIR) + "/tests/app/golden/playback.png";
  ExpectLockedPicture(*context, golden);
}

TEST(TopicPages, EveryPageHasItsPictureAndNoPictureIsLeftOver) {
  size_t pictures = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(KELVO_SOURCE_DIR) + "/tests/app/golden")) {
    pictures += entry.path().filename().string().starts_with("help_topic_");
  }
  EXPECT_EQ(pictures, TopicPages().size());
}

INSTANTIATE_TEST_SUITE_P(Sample, TopicPageShot,
                         ::testing::Range(0, static_cast<int>(TopicPages().size())));

}  // namespace
}  // namespace kelvo
