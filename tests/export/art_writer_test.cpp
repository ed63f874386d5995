/*
 * Tests the tile export path: BeginTileStream opens a stream for a first tile number, CaptureTile
 * crops the picture and appends its pixels at writer_.tileSlot, EndTileStream finishes the stream,
 * and AssembleArtFile writes a header, per-slot tables and the pixels to one file. The tests call
 * them in that order and set tileSlot by hand after BeginTileStream.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "../support/file_size_limit.h"
#include "../support/temp_folder.h"
#include "export/export.h"
#include "export_test_util.h"
#include "model/actor.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using testing::AssembleArtFile;
using testing::CaptureTile;

// Each test gets a fresh temp folder and a picture cleared with ClearFrameBuffer255, which the
// wrap test shows is captured as an empty tile.
class ArtWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearFrameBuffer255(picture_); }

  std::string Path(const char* name) const { return temp_.Path(name); }

  std::vector<uint8_t> Read(const char* name) const {
    const std::string bytes = testing::ReadWholeFile(Path(name));
    return {bytes.begin(), bytes.end()};
  }

  testing::TempFolder temp_{"art"};
  // Built from temp_, so it must stay declared after temp_: members initialise in declaration
  // order.
  const fs::path dir_ = temp_.path();
  FrameBuffer picture_;
  TileWriter writer_;
};

// Reads a little-endian value; the top byte is widened to uint32_t first so that shifting it by 24
// cannot overflow a signed int.
int32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                              (static_cast<uint32_t>(b[at + 3]) << 24));
}
int16_t Le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
}

// Slots of the first view of each frame when frames first..end-1 are captured.
std::vector<int> FirstSlots(TileWriter& writer, const FrameBuffer& picture, int views, int first,
                            int end) {
  // Every view is captured so the slot counter advances as it would in an export; only view 0's
  // slot is kept, since only that view aligns.
  std::vector<int> slots;
  for (int frame = first; frame < end; ++frame) {
    for (int view = 0; view < views; ++view) {
      CapturedTile tile;
      EXPECT_EQ(CaptureTile(writer, picture, frame, view, &tile, nullptr),
                CaptureOutcome::kWritten);
      if (view == 0) slots.push_back(tile.slot);
    }
  }
  return slots;
}

// Trace for 8 views: frame 1 starts at 10, frames 2..12 follow without gaps (10 + 11*8 = 98),
// frame 13 pads from 106 to 110, frame 14 from 118 to 120, frame 26 from 216 to 220, and frames
// 26..37 end at 220 + 12*8 = 316.
TEST_F(ArtWriterTest, AnimationsStartOnTileNumbersThatAreMultiplesOfTen) {
  struct Case {
    int views;
    int16_t firstTileNumber;
    std::vector<std::pair<int, int>> frameToFirstSlot;
    int endSlot;  // slot after the last capture of frame 37
  };
  // Starting at tile 5123 puts frame 0 in slot 7, so alignment follows the tile number (5130), not
  // the slot index; an endSlot of 0 skips the end check.
  const Case cases[] = {
      {8, 5120, {{0, 0}, {1, 10}, {12, 98}, {13, 110}, {14, 120}, {26, 220}}, 316},
      {5, 5120, {{0, 0}, {1, 10}, {13, 70}, {14, 80}, {26, 140}}, 200},
      {8, 5123, {{0, 7}, {1, 17}}, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(BeginTileStream(writer_, c.firstTileNumber, Path("tiles000.ar_"), nullptr));
    writer_.tileSlot = 0;
    const std::vector<int> slots = FirstSlots(writer_, picture_, c.views, 0, 38);
    for (auto [frame, slot] : c.frameToFirstSlot) {
      EXPECT_EQ(slots[frame], slot) << c.views << " views, frame " << frame;
    }
    if (c.endSlot != 0) {
      EXPECT_EQ(writer_.tileSlot, c.endSlot) << c.views << " views";
    }
    ASSERT_TRUE(EndTileStream(writer_, nullptr));
  }
}

// From slot 3, view 1 of frame 0 and view 0 of frame 2 each take the next slot; only view 0 of
// frame 0 jumps to 10.
TEST_F(ArtWriterTest, OnlyTheFirstViewOfAStartFrameAligns) {
  ASSERT_TRUE(BeginTileStream(writer_, 5120, Path("tiles000.ar_"), nullptr));
  writer_.tileSlot = 3;
  CapturedTile tile;
  CaptureTile(writer_, picture_, 0, 1, &tile, nullptr);
  EXPECT_EQ(tile.slot, 3);
  CaptureTile(writer_, picture_, 2, 0, &tile, nullptr);
  EXPECT_EQ(tile.slot, 4);
  CaptureTile(writer_, picture_, 0, 0, &tile, nullptr);
  EXPECT_EQ(tile.slot, 10);
  EndTileStream(writer_, nullptr);
}

// The crop of this block is 10 by 20, so stream byte i lies at column 155 + i/20, row 90 + i%20.
TEST_F(ArtWriterTest, CropsToTheBoxAndWritesColumnsTopToBottom) {
  for (int x = 155; x < 165; ++x) {
    for (int y = 90; y < 110; ++y) picture_.pixels[y * 320 + x] = static_cast<uint8_t>(x + y);
  }
  ASSERT_TRUE(BeginTileStream(writer_, 5120, Path("tiles000.ar_"), nullptr));
  writer_.tileSlot = 0;
  CapturedTile tile;
  ASSERT_EQ(CaptureTile(writer_, picture_, 2, 1, &tile, nullptr), CaptureOutcome::kWritten);
  ASSERT_TRUE(EndTileStream(writer_, nullptr));
  ASSERT_TRUE(AssembleArtFile(writer_, Path("out.art"), nullptr));

  EXPECT_EQ(tile.width, 10);
  EXPECT_EQ(tile.height, 20);
  EXPECT_EQ(tile.xOffset, 1);
  EXPECT_EQ(tile.yOffset, 1);
  const std::vector<uint8_t> art = Read("out.art");
  // Before the pixels come a 16-byte header, two 500-entry int16 tables of widths (at 16) and
  // heights (at 1016), then 4 bytes per slot from 2016, where bytes 2017 and 2018 hold slot 0's
  // offsets.
  ASSERT_EQ(art.size(), 4016u + 200u);
  EXPECT_EQ(Le32(art, 0), 1);
  EXPECT_EQ(Le32(art, 4), 499);
  EXPECT_EQ(Le32(art, 8), 5120);
  EXPECT_EQ(Le32(art, 12), 5619);
  EXPECT_EQ(Le16(art, 16), 10);
  EXPECT_EQ(Le16(art, 1016), 20);
  EXPECT_EQ(Le16(art, 18), 0);  // an untouched slot
  EXPECT_EQ(art[2016], 0);
  EXPECT_EQ(art[2017], 1);
  EXPECT_EQ(art[2018], 1);
  EXPECT_EQ(art[2019], 0);
  for (int i = 0; i < 200; ++i) {
    const int x = 155 + i / 20, y = 90 + i % 20;
    ASSERT_EQ(art[4016 + i], static_cast<uint8_t>(x + y)) << "byte " << i;
  }
  EXPECT_EQ(Read("tiles000.ar_").size(), 200u);
}

TEST_F(ArtWriterTest, OffsetsWrapToEightBitsAndAnEmptyPictureGivesAnEmptyTile) {
  picture_.pixels[0] = 1;  // box (0,0): x offset 160 wraps to -96, y offset 100
  ASSERT_TRUE(BeginTileStream(writer_, -30, Path("tiles000.ar_"), nullptr));
  writer_.tileSlot = 0;
  CapturedTile tile;
  CaptureTile(writer_, picture_, 5, 1, &tile, nullptr);
  EXPECT_EQ(tile.xOffset, -96);
  EXPECT_EQ(tile.yOffset, 100);
  ClearFrameBuffer255(picture_);
  CaptureTile(writer_, picture_, 5, 2, &tile, nullptr);
  // An empty picture still uses up a slot: slot 1 gets width 0, height 0, no pixel bytes (4017 =
  // 4016 plus slot 0's single pixel) and zero per-slot bytes at 2020.
  EXPECT_EQ(tile.slot, 1);
  EXPECT_EQ(tile.width, 0);
  EXPECT_EQ(tile.height, 0);
  EXPECT_EQ(writer_.tileSlot, 2);
  ASSERT_TRUE(EndTileStream(writer_, nullptr));
  ASSERT_TRUE(AssembleArtFile(writer_, Path("out.art"), nullptr));
  const std::vector<uint8_t> art = Read("out.art");
  EXPECT_EQ(art.size(), 4017u);
  EXPECT_EQ(Le32(art, 8), -30);
  EXPECT_EQ(Le32(art, 12), 469);
  EXPECT_EQ(Le32(art, 2020), 0);
}

TEST_F(ArtWriterTest, NeverWritesASlotOutsideTheTables) {
  ASSERT_TRUE(BeginTileStream(writer_, 0, Path("tiles000.ar_"), nullptr));
  picture_.pixels[100] = 3;
  // Slots 500, -1 and 32000 each return kNoRoom and leave tileSlot unchanged.
  for (int16_t slot : {int16_t{500}, int16_t{-1}, int16_t{32000}}) {
    writer_.tileSlot = slot;
    EXPECT_EQ(CaptureTile(writer_, picture_, 2, 1, nullptr, nullptr), CaptureOutcome::kNoRoom);
    EXPECT_EQ(writer_.tileSlot, slot);
  }
  // Alignment that would run past the tables does not write either.
  writer_.tileSlot = 495;
  // With tile number 0, frame 1 view 0 at 495 would pad to 500, past the last slot.
  EXPECT_EQ(CaptureTile(writer_, picture_, 1, 0, nullptr, nullptr), CaptureOutcome::kNoRoom);
  writer_.tileSlot = 499;
  // Frame 2 does not align, so its one pixel goes into slot 499.
  EXPECT_EQ(CaptureTile(writer_, picture_, 2, 0, nullptr, nullptr), CaptureOutcome::kWritten);
  ASSERT_TRUE(EndTileStream(writer_, nullptr));
  EXPECT_EQ(Read("tiles000.ar_").size(), 1u);
}

TEST_F(ArtWriterTest, AFailedAssemblyLeavesTheOldOutputWhole) {
  {
    std::ofstream old(Path("out.art"), std::ios::binary);
    old << "precious";
  }
  ASSERT_TRUE(BeginTileStream(writer_, 0, Path("tiles000.ar_"), nullptr));
  ASSERT_TRUE(EndTileStream(writer_, nullptr));
  std::string error;
  {
    testing::ScopedFileSizeLimit limit(3000);  // the header and tables alone are 4016 bytes
    // Assembly fails under the limit, yet out.art, read after the limit is lifted, still holds
    // "precious".
    EXPECT_FALSE(AssembleArtFile(writer_, Path("out.art"), &error));
  }
  EXPECT_EQ(error, Path("out.art") + ": cannot write: File too large");
  const std::vector<uint8_t> old = Read("out.art");
  EXPECT_EQ(std::string(old.begin(), old.end()), "precious");
  // No temporary file is left behind.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out.art", "tiles000.ar_"}));
}

// The export reads its pixels back through its own descriptor: whatever happens to the name
// meanwhile (removed, or taken by another file) cannot mix into the output.
TEST_F(ArtWriterTest, TheStreamIsReadBackThroughItsOwnDescriptorNotByName) {
  for (int x = 0; x < 4; ++x) picture_.pixels[100 * 320 + 160 + x] = static_cast<uint8_t>(x + 1);
  ASSERT_TRUE(BeginTileStream(writer_, 0, Path("tiles000.ar_"), nullptr));
  writer_.tileSlot = 0;
  ASSERT_EQ(CaptureTile(writer_, picture_, 2, 1, nullptr, nullptr), CaptureOutcome::kWritten);
  ASSERT_TRUE(EndTileStream(writer_, nullptr));
  fs::remove(Path("tiles000.ar_"));
  // The name now holds another file; assembly must still give the bytes 1 to 4 from the stream it
  // wrote.
  std::ofstream(Path("tiles000.ar_"), std::ios::binary) << "someone else's";
  std::string error;
  ASSERT_TRUE(AssembleArtFile(writer_, Path("out.art"), &error)) << error;
  const std::vector<uint8_t> art = Read("out.art");
  ASSERT_EQ(art.size(), 4016u + 4u);
  EXPECT_EQ(std::vector<uint8_t>(art.begin() + 4016, art.end()),
            (std::vector<uint8_t>{1, 2, 3, 4}));
  // Closing after a failure removes only the file the export wrote, never another one.
  CloseTileStream(writer_, false);
  EXPECT_TRUE(fs::exists(Path("tiles000.ar_")));
}

TEST_F(ArtWriterTest, AStreamThatCannotBeCreatedIsReportedByName) {
  std::string error;
  // The missing parent folder makes creation fail, and the error must name the stream path.
  EXPECT_FALSE(BeginTileStream(writer_, 0, Path("missing-dir/tiles000.ar_"), &error));
  EXPECT_NE(error.find("missing-dir/tiles000.ar_"), std::string::npos) << error;
}

}  // namespace
}  // namespace kelvo
