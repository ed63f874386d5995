// The editor's screen after scripted keys on the bundled sample, compared with pictures that were
// looked at and locked. Each case is one command a user can run to see the same screen:
//   kelvo --keys "KEYS" --clock-step 10 --screenshot shot.png data/sample
// Run with KELVO_UPDATE_GOLDEN=1 to rewrite the pictures (then look at them before committing).
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../support/null_platform.h"
#include "app/program.h"
#include "editor/key_help.h"
#include "model/files.h"
#include "platform/png_image.h"

namespace kelvo {
namespace {

// The palette indices of an 8-bit indexed PNG, row by row; empty when it cannot be read.
std::vector<uint8_t> ReadIndices(FILE* file) {
  std::vector<uint8_t> pixels;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
      png_get_bit_depth(png, info) == 8) {
    png_bytepp rows = png_get_rows(png, info);
    for (png_uint_32 y = 0; y < height; ++y) pixels.insert(pixels.end(), rows[y], rows[y] + width);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return pixels;
}

std::vector<uint8_t> ReadIndices(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  std::vector<uint8_t> pixels = ReadIndices(file);
  std::fclose(file);
  return pixels;
}

struct Screen {
  const char* name;
  const char* keys;
};

class GoldenScreen : public ::testing::TestWithParam<Screen> {};

TEST_P(GoldenScreen, MatchesTheLockedPicture) {
  const Screen& screen = GetParam();
  const std::filesystem::path temp =
      std::filesystem::temp_directory_path() /
      ("kelvo-golden-" + std::to_string(::getpid()) + "-" + screen.name);
  std::filesystem::create_directories(temp);
  // Nothing here changes the model, but a recovery copy must never land in the user's home.
  ::setenv("XDG_STATE_HOME", temp.c_str(), 1);
  const std::string shot = (temp / "shot.png").string();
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
  const std::vector<uint8_t> expected = ReadIndices(golden);
  const std::vector<uint8_t> actual = ReadIndices(shot);
  std::filesystem::remove_all(temp);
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
        Screen{"built_polygons", "> N T m j g +800ms"}),
    [](const ::testing::TestParamInfo<Screen>& p) { return std::string(p.param.name); });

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
  if (std::getenv("KELVO_UPDATE_GOLDEN") != nullptr) {
    ASSERT_TRUE(WriteIndexedPng(golden, 320, 200, context->frame.pixels.data(),
                                PaletteRegisters(context->palette), -1, &error))
        << error;
  }
  const std::vector<uint8_t> expected = ReadIndices(golden);
  ASSERT_EQ(expected.size(), 64000u) << golden << " is missing or not a 320 x 200 indexed PNG";
  int differing = 0;
  for (int i = 0; i < 64000; ++i) differing += expected[i] != context->frame.pixels[i];
  EXPECT_EQ(differing, 0) << "page " << page + 1;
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

}  // namespace
}  // namespace kelvo
