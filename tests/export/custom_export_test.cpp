// The export of a model with animations of its own: the built-in ART file is the same as without
// them, the custom animations' ART file holds their tiles where the layout puts them, and the
// atlases, GIFs and tile listing include them; what cannot be written is refused before any file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../support/actor_builders.h"
#include "../support/temp_folder.h"
#include "export/export.h"
#include "export_test_util.h"
#include "model/animations.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// An ART file's tables and pixels, as a reader of the layout sees them.
struct ArtFile {
  int32_t first = 0, last = 0;
  std::vector<int16_t> width, height;
  std::vector<uint64_t> at;  // where each tile's pixels start in `bytes`
  std::string bytes;

  explicit ArtFile(const std::string& path) : bytes(testing::ReadWholeFile(path)) {
    auto le32 = [&](size_t i) {
      return static_cast<int32_t>(static_cast<uint8_t>(bytes[i]) |
                                  static_cast<uint8_t>(bytes[i + 1]) << 8 |
                                  static_cast<uint8_t>(bytes[i + 2]) << 16 |
                                  static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 3])) << 24);
    };
    auto le16 = [&](size_t i) {
      return static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                  static_cast<uint8_t>(bytes[i + 1]) << 8);
    };
    if (bytes.size() < 16) return;
    first = le32(8);
    last = le32(12);
    const size_t tiles = static_cast<size_t>(last - first + 1);
    uint64_t pixels = 16 + 8 * tiles;
    for (size_t t = 0; t < tiles; ++t) {
      width.push_back(le16(16 + 2 * t));
      height.push_back(le16(16 + 2 * tiles + 2 * t));
      at.push_back(pixels);
      pixels += static_cast<uint64_t>(width.back()) * static_cast<uint64_t>(height.back());
    }
  }
  std::string Tile(size_t slot) const {
    return bytes.substr(at[slot], static_cast<size_t>(width[slot]) * height[slot]);
  }
};

class CustomExport : public ::testing::Test {
 protected:
  void SetUp() override {
    Actor& actor = *pieces_.actor;
    testing::AddSquare(actor, 0, 0, -60, 0, 30, 20);
    testing::AddSquare(actor, 4, -15, 40, 0, 12, 40);
    for (int f = 0; f < kFrameCount; ++f) actor.pose[0][f].bet = static_cast<uint8_t>(f * 5);
  }
  // A custom animation of `frames` frames whose frame k is built-in frame from + k.
  void AddCustom(const char* name, int frames, int from) {
    Actor& actor = *pieces_.actor;
    int frame = AnimationList(actor).FrameCount();
    CustomAnimation& added = actor.custom.list[actor.custom.count++];
    std::string(name).copy(added.name.data(), std::string(name).size());
    added.frames = static_cast<uint8_t>(frames);
    for (int k = 0; k < frames; ++k, ++frame) {
      for (auto& limbPose : actor.pose) limbPose[frame] = limbPose[from + k];
      actor.frameOffset[frame] = actor.frameOffset[from + k];
    }
  }

  testing::ExportPieces pieces_;
  testing::TempFolder temp_{"custom-export"};
  testing::ScopedWorkingDirectory cwd_{temp_.path()};
};

TEST_F(CustomExport, TheBuiltInFileIsUnchangedAndTheCustomOneHoldsTheirTiles) {
  std::string error;
  ASSERT_TRUE(ExportSprites(pieces_.Job(), &error)) << error;
  const std::string without = testing::ReadWholeFile("tiles020.art");
  fs::remove("tiles020.art");

  AddCustom("SHOOT", 3, 0);  // frames 0..2 again: slots 0-23
  AddCustom("DIE", 2, 5);    // frames 5, 6: from slot 30 (tile 5650) on
  pieces_.printSummary = true;
  ASSERT_TRUE(ExportSprites(pieces_.Job(), &error)) << error;
  EXPECT_EQ(testing::ReadWholeFile("tiles020.art"), without);
  EXPECT_NE(pieces_.out.str().find("(slots 0-45, tiles 5620-5665) to tiles021.art"),
            std::string::npos)
      << pieces_.out.str();

  const ArtFile builtIn("tiles020.art");
  const ArtFile custom("tiles021.art");
  EXPECT_EQ(custom.first, 5620);
  EXPECT_EQ(custom.last, 5620 + 499);
  ASSERT_EQ(custom.width.size(), 500u);
  EXPECT_EQ(custom.bytes.size(),
            custom.at.back() + static_cast<uint64_t>(custom.width.back()) *
                                   static_cast<uint64_t>(custom.height.back()));
  struct Case {
    size_t customSlot;
    size_t builtInSlot;  // the same frame and view in the built-in file
  };
  // STANDING 0 (slots 0-7), WALKING 1.. from slot 10; frame 5 is WALKING's fifth: slot 10 + 32.
  for (const Case& c : {Case{0, 0}, Case{7, 7}, Case{8, 10}, Case{23, 10 + 15}, Case{30, 10 + 32},
                        Case{45, 10 + 47}}) {
    SCOPED_TRACE(c.customSlot);
    ASSERT_GT(custom.width[c.customSlot], 0);
    EXPECT_EQ(custom.width[c.customSlot], builtIn.width[c.builtInSlot]);
    EXPECT_EQ(custom.Tile(c.customSlot), builtIn.Tile(c.builtInSlot));
  }
  for (size_t slot : {24u, 29u, 46u, 499u}) EXPECT_EQ(custom.width[slot], 0) << slot;
}

TEST_F(CustomExport, AtlasesGifsAndTheTileListingIncludeThem) {
  AddCustom("SHOOT", 2, 0);
  pieces_.pngDirectory = "png";
  ExportJob job = pieces_.Job();
  job.animations = {.atlas = true, .gif = true};
  std::string error;
  ASSERT_TRUE(ExportSprites(job, &error)) << error;
  for (const char* file :
       {"atlas/shoot.png", "atlas/shoot.json", "gif/shoot-0.gif", "gif/shoot-7.gif", "png/5620.png",
        "png/5635.png", "atlas/walking.png"}) {
    EXPECT_TRUE(fs::exists(file)) << file;
  }
  const std::string json = testing::ReadWholeFile("atlas/shoot.json");
  EXPECT_NE(json.find("\"shoot-7\""), std::string::npos);
  const std::string listing = testing::ReadWholeFile("png/tiles.tsv");
  EXPECT_NE(listing.find("5620\t0\t52\tSHOOT (1)\t0\t"), std::string::npos) << listing;
  EXPECT_NE(listing.find("5635\t15\t53\tSHOOT (2)\t7\t"), std::string::npos);
}

// The listing beside the ART files and the Build actions: the built-in ones count from the
// output file's first tile, the custom ones from the custom file's.
TEST_F(CustomExport, TheActionsAddressEachFileFromItsOwnFirstTile) {
  AddCustom("SHOOT", 3, 0);
  AddCustom("DIE", 2, 5);
  ExportJob job = pieces_.Job();
  job.buildActions = "actions.con";
  std::string error;
  ASSERT_TRUE(ExportSprites(job, &error)) << error;
  const std::string actions = testing::ReadWholeFile("actions.con");
  EXPECT_NE(actions.find("// The actor's first tile: 5120\n"), std::string::npos) << actions;
  EXPECT_NE(actions.find("action WALKING 10 "), std::string::npos) << actions;
  EXPECT_NE(actions.find("in tiles021.art; their starts count from its first tile written, 5620:\n"
                         "action SHOOT 0 3 8 1 8\naction DIE 30 2 8 1 8\n"),
            std::string::npos)
      << actions;
  const std::string listing = testing::ReadWholeFile("tiles.tsv");
  EXPECT_NE(listing.find("5650\t30\t55\tDIE (1)\t0\t"), std::string::npos) << listing;
}

TEST_F(CustomExport, WhatCannotBeWrittenIsRefusedBeforeAnyFile) {
  struct Case {
    const char* what;
    int animations;
    int frames;
    const char* output;        // of animations.txt; "" for the default
    int16_t builtInFirstTile;  // of actor.dat
    const char* says;
  };
  // 8 x 8 frames at 8 views: each animation 64 slots, the next from the next tenth: 7 * 70 + 64.
  const Case cases[] = {
      {"more than 500 slots", 8, 8, "", 5120, "need 554 tile slots"},
      {"the built-in file's name", 1, 1, "tiles020.art", 5120, "built-in animations' own"},
      {"the working file", 1, 1, "tiles000.ar_", 5120, "working file"},
      {"a first tile past 32767", 1, 1, "", 32500, "First_tile_number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pieces_.actor->custom = {};
    for (int i = 0; i < c.animations; ++i)
      AddCustom(("A" + std::to_string(i)).c_str(), c.frames, 0);
    std::string(c.output).copy(pieces_.actor->custom.outputName.data(),
                               std::string(c.output).size());
    pieces_.actor->settings.firstTileNumber = c.builtInFirstTile;
    std::string error;
    EXPECT_FALSE(ExportSprites(pieces_.Job(), &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_FALSE(fs::exists("tiles020.art"));
    EXPECT_FALSE(fs::exists("tiles021.art"));
    EXPECT_FALSE(fs::exists("tiles000.ar_"));
  }
}

}  // namespace
}  // namespace kelvo
