// Texture tiles from an ART file, and the palette.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/file_formats.h"
#include "model/files.h"
#include "model_test_util.h"
#include "platform/file_read.h"

namespace kelvo {
namespace {

// Writes the value little-endian, lowest byte first; the cast to uint32_t keeps the shift of a
// negative value well defined.
void Put32(std::string& out, size_t at, int32_t value) {
  for (int i = 0; i < 4; ++i)
    out[at + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
}
// Same little-endian layout in two bytes; the uint16_t cast keeps the high byte of a negative
// value from sign extension.
void Put16(std::string& out, size_t at, int16_t value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>((static_cast<uint16_t>(value) >> 8) & 0xFF);
}

struct Tile {
  int16_t width;
  int16_t height;
};

// An ART file with 20 texture tiles of the given sizes; tile i's bytes are i + 1, except tile 0,
// whose bytes count 0, 1, 2, ... in file order.
std::string MakeArt(int32_t first, int32_t last, const std::vector<Tile>& tiles,
                    int32_t version = 1) {
  // The header is 2064 zero bytes. Widths are 2-byte values from offset 16 and heights from offset
  // 528, one per tile in tile order, which leaves room for 256 tiles each.
  std::string out(2064, '\0');
  Put32(out, 0, version);
  Put32(out, 4, 9999);
  Put32(out, 8, first);
  Put32(out, 12, last);
  for (size_t i = 0; i < tiles.size(); ++i) {
    Put16(out, 16 + 2 * i, tiles[i].width);
    Put16(out, 528 + 2 * i, tiles[i].height);
    // A tile with a zero or negative side adds no pixel bytes, so the next tile's bytes follow
    // directly.
    const int bytes =
        tiles[i].width > 0 && tiles[i].height > 0 ? tiles[i].width * tiles[i].height : 0;
    for (int b = 0; b < bytes; ++b) {
      // Tile 0 is 16 by 16, so its counter runs 0 to 255 and fits a byte.
      out += static_cast<char>(i == 0 ? b : static_cast<int>(i) + 1);
    }
  }
  return out;
}

std::vector<Tile> GoodTiles() {
  std::vector<Tile> tiles(10, Tile{16, 16});
  tiles.resize(20, Tile{32, 32});
  // This tile's 15 bytes are still appended after tile 19's, so a reader that went past tile 19
  // would pick them up.
  tiles.push_back({5, 3});  // tiles past 19 are not read
  return tiles;
}

// Every texel starts as 200, so a test can tell a tile that was left alone from one that was
// loaded.
std::unique_ptr<TextureBanks> Marked() {
  auto banks = std::make_unique<TextureBanks>();
  for (auto& t : banks->small) t.fill(200);
  for (auto& t : banks->large) t.fill(200);
  return banks;
}

TEST(Textures, TilesAreStoredColumnByColumnAndKeptRowByRow) {
  auto banks = Marked();
  // ParseTextures returns 1 when it loads and 0 when the header is refused; tiles 0 to 9 fill
  // small and tiles 10 to 19 fill large.
  ASSERT_EQ(ParseTextures(MakeArt(3584, 3839, GoodTiles()), *banks), 1);
  for (int x = 0; x < 16; ++x) {
    // The file lists each column's 16 pixels together, while the bank stores rows: file byte 1
    // (column 0, row 1) lands at small[0][16].
    for (int y = 0; y < 16; ++y) EXPECT_EQ(banks->small[0][y * 16 + x], x * 16 + y);
  }
  EXPECT_EQ(banks->small[9][255], 10);
  // Tile 10, the first 32 by 32 tile, becomes large[0] and holds 11.
  EXPECT_EQ(banks->large[0][0], 11);
  EXPECT_EQ(banks->large[9][1023], 20);
}

TEST(Textures, TileOfTheWrongSizeIsSkippedAndTheOthersStillLoad) {
  std::vector<Tile> tiles = GoodTiles();
  tiles[3] = {16, 32};
  tiles[12] = {0, 32};
  tiles[14] = {-5, 32};
  auto banks = Marked();
  ASSERT_EQ(ParseTextures(MakeArt(0, 255, tiles), *banks), 1);
  EXPECT_EQ(banks->small[3][0], 200) << "kept as it was";
  // The reader still steps over tile 3's 16 × 32 = 512 bytes, so tile 4 finds its own bytes, of
  // value 5.
  EXPECT_EQ(banks->small[4][0], 5) << "tile 3's 512 bytes were read past";
  EXPECT_EQ(banks->large[2][0], 200);
  EXPECT_EQ(banks->large[4][0], 200);
  // large[3] is tile 13, whose bytes of value 14 follow directly after tile 11's, since tile 12
  // wrote none.
  EXPECT_EQ(banks->large[3][1023], 14);
  EXPECT_EQ(banks->large[9][1023], 20);
}

TEST(Textures, HeaderDecidesWhetherAnythingLoads) {
  struct Case {
    int32_t first, last, version;
    int result;
  };
  // A file loads only with version 1 and with last − first equal to 255 in 32-bit arithmetic:
  // INT32_MIN + 254 − INT32_MAX is 255 − 2^32, which wraps to 255.
  const Case cases[] = {{3584, 3839, 1, 1},
                        {0, 255, 1, 1},
                        {0, 254, 1, 0},
                        {0, 256, 1, 0},
                        {0, 255, 2, 0},
                        {INT32_MIN, INT32_MIN + 255, 1, 1},
                        {INT32_MAX, INT32_MIN + 254, 1, 1}};  // the difference wraps in 32 bits
  for (const Case& c : cases) {
    auto banks = Marked();
    EXPECT_EQ(ParseTextures(MakeArt(c.first, c.last, GoodTiles(), c.version), *banks), c.result)
        << c.first << ".." << c.last << " version " << c.version;
    // small[1] is tile 1, whose bytes are 2, or 200 when nothing was loaded.
    EXPECT_EQ(banks->small[1][0], c.result ? 2 : 200);
  }
  auto banks = Marked();
  // A file one byte shorter than the header is refused and changes nothing.
  EXPECT_EQ(ParseTextures(MakeArt(0, 255, GoodTiles()).substr(0, 2063), *banks), 0)
      << "header cut short";
  EXPECT_EQ(banks->small[1][0], 200);
}

TEST(Textures, PixelsMissingAtTheEndReadAsColour255) {
  std::string art = MakeArt(0, 255, GoodTiles());
  // That keeps the header, tiles 0 to 17 whole, and 1000 of tile 18's 1024 bytes.
  art.resize(2064 + 10 * 256 + 8 * 1024 + 1000);  // tile 18 cut short, tile 19 missing
  auto banks = Marked();
  ASSERT_EQ(ParseTextures(art, *banks), 1);
  EXPECT_EQ(banks->large[8][0], 19);
  // large[8] is tile 18: its first byte was in the file, and its last was not, so it reads as 255.
  EXPECT_EQ(banks->large[8][1023], 255);
  EXPECT_EQ(banks->large[9][0], 255);
}

TEST(Textures, LoadTexturesReadsTheFileAndRefusesAMissingOne) {
  testing::TempFolder dir;
  test::WriteFile(dir.Path("tiles014.art"), MakeArt(0, 255, GoodTiles()));
  auto banks = Marked();
  EXPECT_EQ(LoadTextures(*banks, dir.Path("tiles014.art")), 1);
  EXPECT_EQ(banks->small[2][0], 3);
  // A missing file returns 0 and leaves the banks as the earlier load left them.
  EXPECT_EQ(LoadTextures(*banks, dir.Path("missing.art")), 0);
  EXPECT_EQ(banks->small[2][0], 3);
}

TEST(Palette, ReadsRedGreenBluePerColour) {
  // Each colour is three bytes in the order red, green, blue, so byte 767 is colour 255's blue.
  std::string bytes(770, '\0');
  bytes[0] = 63;
  bytes[767] = 42;
  bytes[768] = 99;  // beyond the palette: ignored
  Palette palette{};
  std::string error;
  ASSERT_TRUE(ParsePalette(bytes, "palette.dat", palette, &error)) << error;
  EXPECT_EQ(palette[0].red, 63);
  EXPECT_EQ(palette[0].green, 0);
  EXPECT_EQ(palette[255].blue, 42);
}

TEST(Palette, MissingOrShortFileIsAnErrorNamingItAndChangesNothing) {
  testing::TempFolder dir;
  // One byte short of the 768 a palette needs.
  test::WriteFile(dir.Path("palette.dat"), std::string(767, '\1'));
  Palette palette{};
  palette[0].red = 7;
  std::string error;
  EXPECT_FALSE(ReadPalette(palette, dir.Path("palette.dat"), &error));
  EXPECT_EQ(error, dir.Path("palette.dat") +
                       ": 767 bytes, a palette needs 768 (red, green, blue for 256 colours)");
  EXPECT_FALSE(ReadPalette(palette, dir.Path("none.dat"), &error));
  // The message is the path followed by the system's text for the failed open.
  EXPECT_EQ(error, dir.Path("none.dat") + ": cannot open: No such file or directory");
  // Neither failure changed the palette.
  EXPECT_EQ(palette[0].red, 7);
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

// A recovery copy writes actor.dat, palette.dat and tiles014.art from memory when the data
// directory's own cannot be copied: each must read back as what was in memory, and the sample's
// settings come out byte for byte as its file.
TEST(Writers, SettingsPaletteAndTexturesReadBackAsTheyWere) {
  const std::string sample = std::string(KELVO_SOURCE_DIR) + "/data/sample/";
  std::string text;
  ASSERT_TRUE(ReadFileStart(sample + kActorFile, 1 << 20, &text, nullptr, nullptr));
  ActorSettings settings;
  ASSERT_TRUE(ParseActorSettings(text, "actor.dat", settings, nullptr));
  // Formatting the parsed settings gives back the sample file exactly.
  EXPECT_EQ(FormatActorSettings(settings), text);
  // The extremes of each number and a one-letter name must also survive a format and parse.
  ActorSettings odd{-32768, 32767, -1, 52, -5120, 499, {}};
  // copy writes one character and no terminator; the rest of outputName stays zero from the {}
  // above.
  std::string("x").copy(odd.outputName.data(), 1);
  ActorSettings back;
  ASSERT_TRUE(ParseActorSettings(FormatActorSettings(odd), "actor.dat", back, nullptr));
  EXPECT_EQ(back, odd);

  Palette palette{};
  std::string error;
  ASSERT_TRUE(ReadPalette(palette, sample + kPaletteFile, &error)) << error;
  std::string bytes;
  // The first kPaletteBytes bytes of the file are what FormatPalette must reproduce.
  ASSERT_TRUE(ReadFileStart(sample + kPaletteFile, kPaletteBytes, &bytes, nullptr, nullptr));
  EXPECT_EQ(FormatPalette(palette), bytes);

  auto textures = std::make_unique<TextureBanks>();
  ASSERT_EQ(LoadTextures(*textures, sample + kTextureFile, &error), 1) << error;
  // Parsing into banks filled with 200 and comparing whole banks shows that every texel was
  // written from the formatted file.
  auto read = Marked();
  ASSERT_EQ(ParseTextures(FormatTextures(*textures), *read), 1);
  EXPECT_EQ(read->small, textures->small);
  EXPECT_EQ(read->large, textures->large);
}

}  // namespace
}  // namespace kelvo
