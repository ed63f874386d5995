// Locks the bundled sample's default export: any change to a single exported byte shows here.
// The whole file is locked by its hash; tests/export/golden/sample_tiles.txt lists it tile by
// tile, so that a failure names the first tile that changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/sha256.h"
#include "../support/temp_folder.h"
#include "export/export.h"
#include "export_test_util.h"
#include "model/files.h"

namespace kelvo {
namespace {

// SHA-256 of the whole tiles020.art written by the export. The test passes only when this hash and
// the golden listing both match, so a deliberate change must update both.
constexpr const char* kLockedHash =
    "9584af416117b45934a8e9c76b6bcc09c48ec43f0b6c3ae9d1b1b716ba9fb6f1";
const std::string kListingPath =
    std::string(KELVO_SOURCE_DIR) + "/tests/export/golden/sample_tiles.txt";

// Little-endian read with the byte at `at` lowest. The top byte is made unsigned before the shift
// by 24 so it cannot shift into the sign of an int. The caller must keep at + 3 inside the vector;
// for example, bytes 01 02 00 00 give 513.
int32_t Le32(const std::vector<uint8_t>& art, size_t at) {
  return static_cast<int32_t>(art[at] | (art[at + 1] << 8) | (art[at + 2] << 16) |
                              (static_cast<uint32_t>(art[at + 3]) << 24));
}

// Bytes FF FF narrow to -1, which TileListing treats as an empty slot.
int16_t Le16(const std::vector<uint8_t>& art, size_t at) {
  return static_cast<int16_t>(art[at] | (art[at + 1] << 8));
}

// One line for the header, then one per tile that holds pixels: its slot, size, animation word
// and the hash of its pixels. Empty when the file is too short for its own tables.
std::vector<std::string> TileListing(const std::vector<uint8_t>& art) {
  // The offsets below imply this layout: 16 header bytes (four 32-bit words), then per slot a
  // 16-bit width, a 16-bit height and a 32-bit animation word, each kind in its own table. That is
  // 8 bytes per slot, with the pixels after the tables.
  constexpr size_t kPixelsStart = 16 + kTileCapacity * 8;
  if (art.size() < kPixelsStart) return {};
  std::vector<std::string> lines = {
      "header " + std::to_string(Le32(art, 0)) + " " + std::to_string(Le32(art, 4)) + " " +
      std::to_string(Le32(art, 8)) + " " + std::to_string(Le32(art, 12))};
  // Tile pixels are packed in slot order, so `at` moves only past slots that have a positive size.
  size_t at = kPixelsStart;
  for (int slot = 0; slot < kTileCapacity; ++slot) {
    const int16_t w = Le16(art, 16 + 2 * slot);
    const int16_t h = Le16(art, 16 + 2 * kTileCapacity + 2 * slot);
    if (w <= 0 || h <= 0) continue;
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h);
    // Clamping to the file's end turns a truncated file into "cut short" instead of a read past
    // the end. Every later tile then has end == at and is also reported as cut short.
    const size_t end = std::min(art.size(), at + bytes);
    // Eight hex digits plus the terminator.
    char animation[9];
    std::snprintf(animation, sizeof animation, "%08x",
                  static_cast<uint32_t>(Le32(art, 16 + 4 * kTileCapacity + 4 * slot)));
    lines.push_back("tile " + std::to_string(slot) + " " + std::to_string(w) + "x" +
                    std::to_string(h) + " " + animation + " " +
                    (end - at == bytes ? testing::Sha256Hex({art.begin() + at, art.begin() + end})
                                       : "cut short"));
    at = end;
  }
  // Leftover bytes after the last tile are counted, so extra data also changes the listing.
  if (at != art.size()) lines.push_back("trailing " + std::to_string(art.size() - at) + " bytes");
  return lines;
}

std::vector<std::string> ReadListing() {
  std::vector<std::string> lines;
  std::ifstream in(kListingPath);
  for (std::string line; std::getline(in, line);) {
    // Blank lines and '#' lines (the header that WriteListing writes) are skipped, so only tile
    // lines are compared. A missing file gives an empty list.
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

bool WriteListing(const std::vector<std::string>& lines) {
  std::ofstream out(kListingPath, std::ios::trunc);
  out << "# The sample's default export, tile by tile: slot, width x height, animation word and\n"
         "# SHA-256 of the tile's pixels. Written by the SampleExport test under\n"
         "# KELVO_UPDATE_GOLDEN=1; the whole file's hash is locked in that test.\n";
  for (const std::string& line : lines) out << line << "\n";
  // This is false when the file could not be opened or a write failed.
  return out.good();
}

// The first line that differs between the locked listing and this run's, said plainly.
std::string FirstDifference(const std::vector<std::string>& locked,
                            const std::vector<std::string>& now) {
  // The loop runs to the longer list, so an added or dropped line shows up against "(nothing)".
  for (size_t i = 0; i < std::max(locked.size(), now.size()); ++i) {
    const std::string was = i < locked.size() ? locked[i] : "(nothing)";
    const std::string is = i < now.size() ? now[i] : "(nothing)";
    if (was != is) return "first difference: locked \"" + was + "\", now \"" + is + "\"";
  }
  return "every tile is as listed";
}

TEST(SampleExport, DefaultExportIsByteForByteTheLockedOne) {
  const std::string sample = std::string(KELVO_SOURCE_DIR) + "/data/sample/";
  testing::ExportPieces pieces;
  std::string error;
  ASSERT_EQ(LoadTextures(*pieces.textures, sample + "tiles014.art"), 1);
  ASSERT_TRUE(ReadPalette(pieces.palette, sample + "palette.dat", &error)) << error;
  ASSERT_TRUE(LoadActor(*pieces.actor, *pieces.textures, sample, &error)) << error;
  pieces.printSummary = true;

  bool exported = false;
  std::vector<uint8_t> art;
  {
    // The export writes into the current directory. tiles020.art is read inside this block, while
    // the folder still exists. The scoped objects are destroyed in reverse order, cwd before temp.
    const testing::TempFolder temp("sample");
    const testing::ScopedWorkingDirectory cwd(temp.path());
    exported = ExportSprites(pieces.Job(), &error);
    const std::string bytes = testing::ReadWholeFile("tiles020.art");
    art.assign(bytes.begin(), bytes.end());
  }

  // Asserted after the block, so the scoped objects are already gone even when the export failed.
  ASSERT_TRUE(exported) << error;
  EXPECT_EQ(pieces.screen.framesShown, 304);
  const std::vector<std::string> listing = TileListing(art);
  const char* update = std::getenv("KELVO_UPDATE_GOLDEN");
  // The listing is rewritten before it is read back, so the listing comparison then passes. The
  // hash check still fails until kLockedHash is changed.
  if (update != nullptr && std::string(update) == "1") {
    ASSERT_TRUE(WriteListing(listing)) << kListingPath;
  }
  const std::vector<std::string> locked = ReadListing();
  const std::string hash = testing::Sha256Hex(art);
  // Both checks share one expectation, so a single message reports the new hash and the first tile
  // that differs.
  EXPECT_TRUE(hash == kLockedHash && listing == locked)
      << "tiles020.art is not the locked export (hash " << hash << "); "
      << FirstDifference(locked, listing) << " in " << kListingPath
      << ".\nIf the change is deliberate, rerun this test with KELVO_UPDATE_GOLDEN=1 to rewrite"
         " the listing, set kLockedHash in tests/export/sample_export_test.cpp to the hash"
         " above, and commit both.";
}

}  // namespace
}  // namespace kelvo
