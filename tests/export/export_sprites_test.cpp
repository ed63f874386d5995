#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../support/actor_builders.h"
#include "export/export.h"
#include "export_test_util.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

class ExportSpritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           (std::string("kelvo-export-") + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    // A torso and a pair of legs, in front of the default view.
    Actor& actor = *pieces_.actor;
    testing::AddSquare(actor, 0, 0, -60, 0, 30, 20);
    testing::AddSquare(actor, 4, -15, 40, 0, 12, 40);
    testing::AddSquare(actor, 10, 15, 40, 0, 12, 60);
    for (int f = 0; f < kFrameCount; ++f) actor.frameOffset[f].y = static_cast<int16_t>(-f);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }

  std::vector<uint8_t> Read(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static int16_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
  }

  testing::ExportPieces pieces_;
  fs::path old_;
  fs::path dir_;
};

TEST_F(ExportSpritesTest, WritesEveryPictureOfTheRangeAsATile) {
  std::string error;
  ASSERT_TRUE(ExportSprites(pieces_.Job(), &error)) << error;
  const std::vector<uint8_t> art = Read("tiles020.art");
  ASSERT_GE(art.size(), 4016u);
  size_t pixels = 0;
  int tiles = 0;
  for (int slot = 0; slot < 500; ++slot) {
    const int w = Le16(art, 16 + 2 * slot), h = Le16(art, 1016 + 2 * slot);
    pixels += static_cast<size_t>(w) * static_cast<size_t>(h);
    if (w > 0) ++tiles;
  }
  EXPECT_EQ(tiles, 304);
  EXPECT_EQ(art.size(), 4016u + pixels);
  EXPECT_EQ(Read("tiles000.ar_").size(), pixels);
  EXPECT_EQ(pieces_.screen.framesShown, 304);
  // Frame 37's last view is the last slot of the default layout; nothing lies beyond it.
  EXPECT_GT(Le16(art, 16 + 2 * 315), 0);
  EXPECT_EQ(Le16(art, 16 + 2 * 316), 0);
  // The default view looks at the figure square on: the first tile is wider than a side view.
  EXPECT_GT(Le16(art, 16), Le16(art, 16 + 2 * 2));

  ASSERT_TRUE(ExportSprites(pieces_.Job(), &error)) << error;
  EXPECT_EQ(Read("tiles020.art"), art) << "two exports in a row differ";
}

TEST_F(ExportSpritesTest, RangeEdgesAndClamping) {
  struct Case {
    int16_t first, end;
    int views;
    int expectedTiles;
    const char* warning;
  };
  const Case cases[] = {
      {5, 5, 8, 0, ""},    // nothing rendered, still a valid file
      {40, 38, 8, 0, ""},  // first after end
      {50, 60, 8, 16,      // clamped to frame 52
       "kelvo: warning: End export frame 60 is above 52; exporting up to 52\n"},
      {0, 1, 7, 7, ""},     // seven views
      {256, 2, 5, 10, ""},  // only the low 8 bits of the first frame count
  };
  for (const Case& c : cases) {
    pieces_.actor->settings.firstExportFrame = c.first;
    pieces_.actor->settings.endExportFrame = c.end;
    pieces_.framesPerObject = c.views;
    pieces_.errors.str("");
    std::string error;
    ASSERT_TRUE(ExportSprites(pieces_.Job(), &error)) << error;
    const std::vector<uint8_t> art = Read("tiles020.art");
    int tiles = 0;
    for (int slot = 0; slot < 500; ++slot) tiles += Le16(art, 16 + 2 * slot) > 0;
    EXPECT_EQ(tiles, c.expectedTiles) << c.first << ".." << c.end;
    // Warnings go to the stream the export was given, nowhere else.
    EXPECT_EQ(pieces_.errors.str(), c.warning) << c.first << ".." << c.end;
  }
  EXPECT_EQ(pieces_.out.str(), "") << "no summary unless asked for";
}

TEST_F(ExportSpritesTest, TheSummaryLineWhenAskedFor) {
  pieces_.printSummary = true;
  std::string error;
  ASSERT_TRUE(ExportSprites(pieces_.Job(), &error)) << error;
  EXPECT_EQ(pieces_.out.str(),
            "kelvo: wrote 304 tiles (slots 0-315, tiles 5120-5435) to tiles020.art\n");
  pieces_.out.str("");
  pieces_.actor->settings.endExportFrame = 0;
  ASSERT_TRUE(ExportSprites(pieces_.Job(), &error)) << error;
  EXPECT_EQ(pieces_.out.str(), "kelvo: wrote 0 tiles to tiles020.art\n");
  EXPECT_EQ(pieces_.errors.str(), "");
}

TEST_F(ExportSpritesTest, StopsCapturingAtTheEndOfTheTables) {
  pieces_.actor->settings.firstTileSlot = 490;
  std::string error;
  ASSERT_TRUE(ExportSprites(pieces_.Job(), &error)) << error;
  const std::vector<uint8_t> art = Read("tiles020.art");
  // Frame 0 aligns to slot 490 and fills 490..497; frame 1 would start at 500.
  int tiles = 0;
  for (int slot = 0; slot < 500; ++slot) tiles += Le16(art, 16 + 2 * slot) > 0;
  EXPECT_EQ(tiles, 8);
  EXPECT_EQ(pieces_.errors.str(),
            "kelvo: warning: frame 1 view 0 needs tile slot 500, outside 0..499; the export stops "
            "there\n");
}

TEST_F(ExportSpritesTest, AFailedExportKeepsTheOldOutputAndSaysWhy) {
  {
    std::ofstream old("tiles020.art", std::ios::binary);
    old << "old export";
  }
  fs::create_directory("tiles000.ar_");  // the stream cannot be created
  std::string error;
  EXPECT_FALSE(ExportSprites(pieces_.Job(), &error));
  EXPECT_NE(error.find("tiles000.ar_"), std::string::npos) << error;
  const std::vector<uint8_t> old = Read("tiles020.art");
  EXPECT_EQ(std::string(old.begin(), old.end()), "old export");
}

TEST_F(ExportSpritesTest, PicturesListAndSheetWhenAskedFor) {
  pieces_.pngDirectory = "png";
  pieces_.actor->settings.endExportFrame = 2;
  std::string error;
  ASSERT_TRUE(ExportSprites(pieces_.Job(), &error)) << error;
  EXPECT_TRUE(fs::exists("png/5120.png"));
  EXPECT_TRUE(fs::exists("png/5137.png"));
  EXPECT_FALSE(fs::exists("png/5128.png"));  // skipped by the alignment
  EXPECT_TRUE(fs::exists("png/sheet.png"));
  std::ifstream listing("png/tiles.tsv");
  std::string header, first;
  std::getline(listing, header);
  std::getline(listing, first);
  EXPECT_EQ(header, "tile\tslot\tframe\tlabel\tview\tangle\twidth\theight\tx_offset\ty_offset");
  EXPECT_EQ(first.rfind("5120\t0\t0\tSTANDING\t0\t0\t", 0), 0u) << first;
  int lines = 2;
  for (std::string line; std::getline(listing, line);) ++lines;
  EXPECT_EQ(lines, 1 + 16);
}

}  // namespace
}  // namespace kelvo
