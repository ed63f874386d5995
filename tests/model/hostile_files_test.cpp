// The model's files as a hostile user or a broken disk may leave them: FIFOs, links to devices,
// huge sparse files. Each is refused with a message naming it, at once; nothing waits forever and
// nothing is read whole that a valid file could not need.
#include "../support/hostile_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "model/file_formats.h"
#include "model/files.h"
#include "model_test_util.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// Runs the loader that reads `file` from `dir`: false with `error` when it refused.
bool Load(const std::string& file, const testing::TempFolder& dir, std::string* error) {
  // Each name goes to the loader that reads it: palette.dat to ReadPalette, tiles014.art to
  // LoadTextures, and every other name to LoadActor, which reads the whole model under the
  // folder's prefix and so meets the named file on its way.
  if (file == "palette.dat") {
    Palette palette{};
    return ReadPalette(palette, dir.Path(file), error);
  }
  auto textures = std::make_unique<TextureBanks>();
  // LoadTextures returns 1 for the loaded texture file and 0 when it refuses, as the other tests
  // check, so only 1 counts as loaded.
  if (file == "tiles014.art") return LoadTextures(*textures, dir.Path(file), error) == 1;
  auto actor = std::make_unique<Actor>();
  // The banks stay empty here; only whether LoadActor refuses the hostile file, and what it says,
  // is tested.
  return LoadActor(*actor, *textures, dir.Prefix(), error);
}

TEST(HostileFiles, EveryDataFileThatIsNotARegularFileIsRefusedAtOnce) {
  const char* files[] = {"actor.dat", "defines.dat", "animat.dat",
                         "head.dat",  "palette.dat", "tiles014.art"};
  struct Kind {
    const char* name;
    const char* says;
  };
  const Kind kinds[] = {
      {"fifo", ": cannot read: not a regular file (a FIFO)"},
      {"link to /dev/zero", ": cannot read: not a regular file (a character device)"},
      {"directory", ": cannot read: not a regular file (a directory)"}};
  // Six files times three kinds make 18 cases, each in a fresh copy of the sample, so exactly one
  // file is hostile at a time.
  for (const char* file : files) {
    for (const Kind& kind : kinds) {
      testing::TempFolder dir;
      testing::CopySample(dir.path());
      const std::string path = dir.Path(file);
      // The regular file is removed first, since a FIFO, link or directory cannot be created where
      // a file already stands.
      fs::remove(path);
      // The kinds are told apart by their first letter: 'f' for the FIFO, 'l' for the link,
      // anything else for the directory.
      if (kind.name[0] == 'f') {
        ASSERT_TRUE(testing::MakeFifo(path));
      } else if (kind.name[0] == 'l') {
        // The link leads to a character device that yields zeros without end; the expected error
        // names the device, so the loader looks at what the link points to, not at the link
        // itself.
        fs::create_symlink("/dev/zero", path);
      } else {
        fs::create_directory(path);
      }
      std::string error;
      // Starts true, so that only a stored false passes the check below.
      bool loaded = true;
      // Opening a FIFO for reading blocks until some writer opens it, so a loader that opened the
      // file before checking its type would hang here.
      EXPECT_TRUE(testing::ReturnsWithoutWaiting(
          {path}, [&] { return Load(file, dir, &error); }, &loaded))
          << file << " as a " << kind.name << ": the load waited";
      EXPECT_FALSE(loaded) << file << " as a " << kind.name;
      // The message is the full path followed by the kind's text, so the user learns both which
      // file and why.
      EXPECT_EQ(error, path + kind.says) << file << " as a " << kind.name;
    }
  }
}

TEST(HostileFiles, AHugeTextFileIsRefusedWithItsSize) {
  for (const char* file : {"actor.dat", "animat.dat", "gun.dat"}) {
    testing::TempFolder dir;
    testing::CopySample(dir.path());
    // The file is 2^30 = 1073741824 bytes long but sparse, so it costs almost no disk; its size
    // alone must refuse it.
    ASSERT_TRUE(testing::MakeSparseFile(dir.Path(file), off_t{1} << 30));
    std::string error;
    EXPECT_FALSE(Load(file, dir, &error)) << file;
    EXPECT_EQ(error, dir.Path(file) +
                         ": 1073741824 bytes, too large for a model text file (at most 1048576)");
  }
  // The largest text file a valid model can have is far below the bound.
  testing::TempFolder dir;
  testing::CopySample(dir.path());
  std::string animation = test::ReadFile(dir.Path("animat.dat"));
  std::string padded;
  // Each tab becomes eight spaces, so a file with n tabs grows by 7n bytes, and the spaces must
  // serve as separators just as the tabs did.
  for (char c : animation) padded += c == '\t' ? std::string(8, ' ') : std::string(1, c);
  test::WriteFile(dir.Path("animat.dat"), padded);
  std::string error;
  // Loading still succeeds, so the size bound leaves room for a valid file padded this way.
  EXPECT_TRUE(Load("animat.dat", dir, &error)) << error;
}

// A game's palette and tile files are longer than what is used; only that is read.
TEST(HostileFiles, OnlyTheUsedStartOfThePaletteAndTheTextureTilesIsRead) {
  testing::TempFolder dir;
  testing::CopySample(dir.path());
  const std::string palette = test::ReadFile(dir.Path("palette.dat"));
  const std::string art = test::ReadFile(dir.Path("tiles014.art"));
  // Both files keep the sample's bytes at their start and are stretched to 2^30 bytes, far past
  // the text bound; the loads below must still give the same values as those bytes parsed in
  // memory.
  ASSERT_TRUE(testing::MakeSparseFile(dir.Path("palette.dat"), off_t{1} << 30, palette));
  ASSERT_TRUE(testing::MakeSparseFile(dir.Path("tiles014.art"), off_t{1} << 30, art));
  Palette expected{}, read{};
  std::string error;
  // The expected palette comes from the same bytes parsed in memory; all 256 entries are compared
  // on red and blue.
  ASSERT_TRUE(ParsePalette(palette, "palette.dat", expected, &error)) << error;
  ASSERT_TRUE(ReadPalette(read, dir.Path("palette.dat"), &error)) << error;
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(read[i].red, expected[i].red) << i;
    EXPECT_EQ(read[i].blue, expected[i].blue) << i;
  }
  auto fromBytes = std::make_unique<TextureBanks>();
  auto fromFile = std::make_unique<TextureBanks>();
  // The texture file parsed from memory and the one loaded from the stretched file must give equal
  // small and large banks.
  ASSERT_EQ(ParseTextures(art, *fromBytes), 1);
  ASSERT_EQ(LoadTextures(*fromFile, dir.Path("tiles014.art"), &error), 1) << error;
  EXPECT_EQ(fromFile->small, fromBytes->small);
  EXPECT_EQ(fromFile->large, fromBytes->large);
}

TEST(HostileFiles, ARefusedTextureFileSaysWhy) {
  testing::TempFolder dir;
  struct Case {
    std::string bytes;
    std::string says;
  };
  // A zero-filled header of the full 2064 bytes; byte 0 carries the version, as the third case
  // shows.
  std::string header(2064, '\0');
  header[0] = 1;
  header[12] = static_cast<char>(254);  // tiles 0 to 254
  // A copy that differs only in its version, so that case is refused for the version and not for
  // the tiles.
  std::string version = header;
  version[0] = 2;
  // The first case is a 5-byte file, too short to hold the header, as its message says.
  const Case cases[] = {
      {"short", ": 5 bytes, shorter than the 2064-byte header of an ART file"},
      {header, ": tiles 0 to 254, the texture file needs 256 tiles"},
      {version, ": version 2, an ART file has version 1"},
  };
  for (const Case& c : cases) {
    // The same path is rewritten for each case; WriteFile truncates it first.
    test::WriteFile(dir.Path("tiles014.art"), c.bytes);
    auto textures = std::make_unique<TextureBanks>();
    std::string error;
    EXPECT_EQ(LoadTextures(*textures, dir.Path("tiles014.art"), &error), 0);
    EXPECT_EQ(error, dir.Path("tiles014.art") + c.says);
  }
}

}  // namespace
}  // namespace kelvo
