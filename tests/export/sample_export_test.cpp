// Locks the bundled sample's default export: any change to a single exported byte shows here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../support/sha256.h"
#include "export/export.h"
#include "export_test_util.h"
#include "model/files.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pixel bytes the tables announce: the sum of width x height over the 500 slots.
size_t PixelBytes(const std::vector<uint8_t>& art) {
  size_t total = 0;
  for (int slot = 0; slot < 500; ++slot) {
    const auto w = static_cast<int16_t>(art[16 + 2 * slot] | (art[17 + 2 * slot] << 8));
    const auto h = static_cast<int16_t>(art[1016 + 2 * slot] | (art[1017 + 2 * slot] << 8));
    total += static_cast<size_t>(w) * static_cast<size_t>(h);
  }
  return total;
}

TEST(SampleExport, DefaultExportIsByteForByteTheLockedOne) {
  const std::string sample = std::string(KELVO_SOURCE_DIR) + "/data/sample/";
  testing::ExportPieces pieces;
  std::string error;
  ASSERT_EQ(LoadTextures(*pieces.textures, sample + "tiles014.art"), 1);
  ASSERT_TRUE(ReadPalette(pieces.palette, sample + "palette.dat", &error)) << error;
  ASSERT_TRUE(LoadActor(*pieces.actor, *pieces.textures, sample, &error)) << error;
  pieces.printSummary = true;

  const fs::path old = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("kelvo-sample-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  const bool exported = ExportSprites(pieces.Job(), &error);
  const std::vector<uint8_t> art = ReadFile("tiles020.art");
  fs::current_path(old);
  fs::remove_all(dir);

  ASSERT_TRUE(exported) << error;
  EXPECT_EQ(pieces.screen.framesShown, 304);
  EXPECT_EQ(art.size(), 4016u + PixelBytes(art));
  EXPECT_EQ(testing::Sha256Hex(art),
            "9584af416117b45934a8e9c76b6bcc09c48ec43f0b6c3ae9d1b1b716ba9fb6f1");
}

}  // namespace
}  // namespace kelvo
