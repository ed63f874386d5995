/*
 * Tests ExportSprites as a whole, run in a fresh working directory on a model of three squares.
 * Most tests read the written tiles020.art back through its tables: widths from byte 16 + 2 ×
 * slot, heights from 1016 + 2 × slot, pixels from byte 4016. They check the working file
 * tiles000.ar_, the shown-picture count and the text sent to the job's two streams. The failure
 * tests take a snapshot of the directory with Files() before the export and require the same
 * snapshot after it. Those failures come from a bad name, a blocked path, a file size limit, an
 * end signal or a held lock.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <thread>

#include "../support/actor_builders.h"
#include "../support/file_size_limit.h"
#include "../support/hostile_files.h"
#include "../support/notice_stream.h"
#include "../support/temp_folder.h"
#include "export/export.h"
#include "export_test_util.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

class ExportSpritesTest : public ::testing::Test {
 protected:
  // The same model serves every test, so the counts below (304 tiles, slots 0-315) all come from
  // these three squares and this default range.
  void SetUp() override {
    // A torso and a pair of legs, in front of the default view.
    Actor& actor = *pieces_.actor;
    testing::AddSquare(actor, 0, 0, -60, 0, 30, 20);
    testing::AddSquare(actor, 4, -15, 40, 0, 12, 40);
    testing::AddSquare(actor, 10, 15, 40, 0, 12, 60);
    // Frame f gets a vertical offset of -f: frame 0 at 0, frame 3 at -3, so no two frames share
    // one.
    for (int f = 0; f < kFrameCount; ++f) actor.frameOffset[f].y = static_cast<int16_t>(-f);
  }
  std::vector<uint8_t> Read(const fs::path& path) const {
    const std::string bytes = testing::ReadWholeFile(path);
    // Returned as unsigned bytes so Le16 can index the tables without sign trouble.
    return {bytes.begin(), bytes.end()};
  }

  // An earlier export, which an export may replace: the header of an ART file of one tile, its
  // tables, and a recognisable tail.
  static std::string OldExport() {
    // Header of 16 bytes plus one tile's 8 bytes of tables; bytes 8 and 12 stay zero, so the tile
    // range reads as 0 to 0.
    std::string art(16 + 8, '\0');
    art[0] = 1;  // version 1, tiles 0 to 0
    // The 10-byte tail makes this 34 bytes long, so a replaced file is told apart by its size as
    // well as its content.
    return art + "old export";
  }

  static int16_t Le16(const std::vector<uint8_t>& b, size_t at) {
    // Little-endian: byte at + 1 is the high byte, and the cast keeps the sign of widths and
    // heights.
    return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
  }

  testing::ExportPieces pieces_;
  // The export writes into the working directory.
  testing::TempFolder temp_{"export"};
  // Members are built in declaration order, so temp_ must come before dir_ (which copies its path)
  // and cwd_ (which moves into it); cwd_ is destroyed first.
  const fs::path dir_ = temp_.path();
  testing::ScopedWorkingDirectory cwd_{dir_};
};

TEST_F(ExportSpritesTest, WritesEveryPictureOfTheRangeAsATile) {
  std::string error;
  ASSERT_TRUE(ExportSprites(pieces_.Job(), &error)) << error;
  const std::vector<uint8_t> art = Read("tiles020.art");
  // The header of 16 bytes plus 8 bytes of tables for each of 500 slots: 16 + 8 × 500 = 4016, so
  // every table read below stays inside the file.
  ASSERT_GE(art.size(), 4016u);
  size_t pixels = 0;
  int tiles = 0;
  for (int slot = 0; slot < 500; ++slot) {
    // The heights table follows the 500 widths: 16 + 2 × 500 = 1016.
    const int w = Le16(art, 16 + 2 * slot), h = Le16(art, 1016 + 2 * slot);
    pixels += static_cast<size_t>(w) * static_cast<size_t>(h);
    if (w > 0) ++tiles;
  }
  // Frames 0 to 37 at 8 views each: 38 × 8 = 304 non-empty tiles.
  EXPECT_EQ(tiles, 304);
  // Nothing follows the pixels: the file ends exactly where the last tile's w × h bytes end.
  EXPECT_EQ(art.size(), 4016u + pixels);
  // The working file holds the pixels alone, without header or tables.
  EXPECT_EQ(Read("tiles000.ar_").size(), pixels);
  EXPECT_EQ(pieces_.screen.framesShown, 304);
  // Frame 37's last view is the last slot of the default layout; nothing lies beyond it.
  EXPECT_GT(Le16(art, 16 + 2 * 315), 0);
  EXPECT_EQ(Le16(art, 16 + 2 * 316), 0);
  // The default view looks at the figure square on: the first tile is wider than a side view.
  EXPECT_GT(Le16(art, 16), Le16(art, 16 + 2 * 2));

  // The second export replaces the first's ART file and must write the same bytes.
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
  // Expected tiles: 50..60 is clamped to 50..52, so 2 × 8 = 16; 0..1 at seven views gives 7; a
  // first frame of 256 keeps its low 8 bits, 0, so 0..2 at five views gives 10.
  const Case cases[] = {
      // nothing rendered, still a valid file
      {5, 5, 8, 0,
       "kelvo: warning: empty frame range: the first export frame (5) is not below the end export "
       "frame (5); the file gets no tiles\n"},
      {40, 38, 8, 0,
       "kelvo: warning: empty frame range: the first export frame (40) is not below the end "
       "export frame (38); the file gets no tiles\n"},
      {50, 60, 8, 16,  // clamped to frame 52
       "kelvo: warning: End export frame 60 is above 52; exporting up to 52\n"},
      {0, 1, 7, 7, ""},     // seven views
      {256, 2, 5, 10, ""},  // only the low 8 bits of the first frame count
  };
  for (const Case& c : cases) {
    pieces_.actor->settings.firstExportFrame = c.first;
    pieces_.actor->settings.endExportFrame = c.end;
    pieces_.framesPerObject = c.views;
    // Cleared each round so that each case compares only its own warning.
    pieces_.errors.str("");
    std::string error;
    ASSERT_TRUE(ExportSprites(pieces_.Job(), &error)) << error;
    const std::vector<uint8_t> art = Read("tiles020.art");
    int tiles = 0;
    // A slot counts as a tile when its width is positive.
    for (int slot = 0; slot < 500; ++slot) tiles += Le16(art, 16 + 2 * slot) > 0;
    EXPECT_EQ(tiles, c.expectedTiles) << c.first << ".." << c.end;
    // Warnings go to the stream the export was given, nowhere else.
    EXPECT_EQ(pieces_.errors.str(), c.warning) << c.first << ".." << c.end;
  }
  // printSummary stays false for every case, so the summary stream must still be empty after all
  // of them.
  EXPECT_EQ(pieces_.out.str(), "") << "no summary unless asked for";
}

TEST_F(ExportSpritesTest, TheSummaryLineWhenAskedFor) {
  pieces_.printSummary = true;
  std::string error;
  ASSERT_TRUE(ExportSprites(pieces_.Job(), &error)) << error;
  // Tile numbers are the first tile plus the slot: 5120 + 0 = 5120 and 5120 + 315 = 5435.
  EXPECT_EQ(pieces_.out.str(),
            "kelvo: wrote 304 tiles (slots 0-315, tiles 5120-5435) to tiles020.art\n");
  pieces_.out.str("");
  EXPECT_EQ(pieces_.errors.str(), "");
  pieces_.out.str("");
  // With the first frame 0, an end of 0 leaves an empty range; the summary then drops the slot and
  // tile range.
  pieces_.actor->settings.endExportFrame = 0;
  ASSERT_TRUE(ExportSprites(pieces_.Job(), &error)) << error;
  EXPECT_EQ(pieces_.out.str(), "kelvo: wrote 0 tiles to tiles020.art\n");
  EXPECT_NE(pieces_.errors.str().find("empty frame range"), std::string::npos);
}

TEST_F(ExportSpritesTest, StopsCapturingAtTheEndOfTheTables) {
  // Frame 0 starts at slot 490 and its 8 views fill 490..497. The next frame aligns to 500, past
  // the last slot, 499, so the export stops there with a warning but still succeeds.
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
    old << OldExport();
  }
  // A directory in the working file's place keeps the export from creating it, so the export fails
  // before it replaces anything.
  fs::create_directory("tiles000.ar_");  // the stream cannot be created
  std::string error;
  EXPECT_FALSE(ExportSprites(pieces_.Job(), &error));
  EXPECT_NE(error.find("tiles000.ar_"), std::string::npos) << error;
  const std::vector<uint8_t> old = Read("tiles020.art");
  // The old ART file must be kept byte for byte.
  EXPECT_EQ(std::string(old.begin(), old.end()), OldExport());
}

TEST_F(ExportSpritesTest, PicturesListAndSheetWhenAskedFor) {
  pieces_.pngDirectory = "png";
  // Frames 0 and 1 only: 16 pictures, each file named by its tile number.
  pieces_.actor->settings.endExportFrame = 2;
  std::string error;
  ASSERT_TRUE(ExportSprites(pieces_.Job(), &error)) << error;
  EXPECT_TRUE(fs::exists("png/5120.png"));
  EXPECT_TRUE(fs::exists("png/5137.png"));
  // Frame 0 fills slots 0-7 and frame 1 starts at slot 10, so slot 8 (tile 5128) gets no picture;
  // 5137 is slot 17, frame 1's last view.
  EXPECT_FALSE(fs::exists("png/5128.png"));  // skipped by the alignment
  EXPECT_TRUE(fs::exists("png/sheet.png"));
  std::ifstream listing("png/tiles.tsv");
  std::string header, first;
  std::getline(listing, header);
  std::getline(listing, first);
  EXPECT_EQ(header, "tile\tslot\tframe\tlabel\tview\tangle\twidth\theight\tx_offset\ty_offset");
  // rfind at position 0 returning 0 means that the line starts with this prefix.
  EXPECT_EQ(first.rfind("5120\t0\t0\tSTANDING\t0\t0\t", 0), 0u) << first;
  // The header and the first row are already read, so counting starts at 2; the total is the
  // header plus one row for each of the 16 pictures.
  int lines = 2;
  for (std::string line; std::getline(listing, line);) ++lines;
  EXPECT_EQ(lines, 1 + 16);
}

// Every file of the export's directory, hidden ones included, with its size and a hash of its
// content.
std::map<std::string, std::string> Files() {
  std::map<std::string, std::string> files;
  // Directories get "<dir>" rather than a hash, so a directory left behind or removed also changes
  // the map.
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    std::string shown = "<dir>";
    if (entry.is_regular_file()) {
      const std::string content = testing::ReadWholeFile(entry.path());
      // The hash is only compared with another taken in the same run, so its value never matters,
      // only whether it changed.
      shown = std::to_string(content.size()) + " bytes, hash " +
              std::to_string(std::hash<std::string>{}(content));
    }
    // Keys are made relative so that they read "png/sheet.png" rather than "./png/sheet.png".
    files[entry.path().lexically_relative(".").string()] = shown;
  }
  return files;
}

TEST_F(ExportSpritesTest, EmptyResultsStillWriteTheFileAndSaySo) {
  struct Case {
    const char* what;
    int16_t first, end, viewZ;
    const char* summary;
    const char* warning;
  };
  // The first case draws nothing. The second draws 16 pictures that all come out empty, so the
  // summary counts them apart and a warning asks where the actor is.
  const Case cases[] = {
      {"first above end", 40, 38, 0, "kelvo: wrote 0 tiles to tiles020.art\n",
       "kelvo: warning: empty frame range: the first export frame (40) is not below the end "
       "export frame (38); the file gets no tiles\n"},
      {"the actor behind the viewer", 0, 2, -4700,
       "kelvo: wrote 0 tiles and 16 empty ones (slots 0-17, tiles 5120-5137) to tiles020.art\n",
       "kelvo: warning: every picture empty \u2014 is the actor in front of the viewer? (the view "
       "stands at x 0, y -220, z -4700)\n"},
  };
  for (const Case& c : cases) {
    {
      std::ofstream old("tiles020.art", std::ios::binary);
      // An old export is written before each case, so the size check at the end shows that the
      // file was really replaced: 4016 bytes, not 34.
      old << OldExport();
    }
    pieces_.actor->settings.firstExportFrame = c.first;
    pieces_.actor->settings.endExportFrame = c.end;
    pieces_.actor->settings.modelViewZ = c.viewZ;
    pieces_.printSummary = true;
    pieces_.out.str("");
    pieces_.errors.str("");
    std::string error;
    ASSERT_TRUE(ExportSprites(pieces_.Job(), &error)) << c.what << ": " << error;
    EXPECT_EQ(pieces_.out.str(), c.summary) << c.what;
    EXPECT_EQ(pieces_.errors.str(), c.warning) << c.what;
    // 4016 bytes: the header and all 500 table entries, with no pixels.
    EXPECT_EQ(Read("tiles020.art").size(), 4016u) << c.what << ": the file is still written";
  }
  // Some empty pictures among others are counted apart, without a warning.
  pieces_.actor->settings.firstExportFrame = 0;
  pieces_.actor->settings.endExportFrame = 1;
  pieces_.actor->settings.modelViewZ = 0;
  // Only frame 0 is exported, shifted 700 units sideways: some of its views miss it and some do
  // not, so the summary counts the empty ones but no warning is given.
  pieces_.actor->frameOffset[0].x = 700;  // off to the side: only some views see it
  pieces_.out.str("");
  pieces_.errors.str("");
  std::string error;
  ASSERT_TRUE(ExportSprites(pieces_.Job(), &error)) << error;
  EXPECT_NE(pieces_.out.str().find(" empty ones (slots 0-7, tiles 5120-5127)"), std::string::npos)
      << pieces_.out.str();
  EXPECT_EQ(pieces_.errors.str(), "");
}

// A failed export leaves no trace: the older ART file whole, no half-written working file, no
// temporary (whose names start with one dot).
TEST_F(ExportSpritesTest, AFailedExportLeavesTheDirectoryAsItWas) {
  struct Case {
    const char* what;
    rlim_t fileSizeLimit;  // 0: none
    const char* blocked;   // made a directory, so it cannot be written
    const char* says;
  };
  std::string error;
  // A first export, only to learn how many pixel bytes this model writes.
  ASSERT_TRUE(ExportSprites(pieces_.Job(), &error)) << error;
  const auto pixels = static_cast<rlim_t>(fs::file_size("tiles000.ar_"));
  // pixels / 2 stops the working file partway. pixels + 2000 lets the working file through but not
  // the ART file, which needs 4016 + pixels. The other cases block a path with a directory.
  const Case cases[] = {
      {"the working file cannot grow", pixels / 2, "",
       "tiles000.ar_: cannot write: File too large"},
      {"the ART file cannot grow", pixels + 2000, "", "tiles020.art: cannot write: File too large"},
      {"the ART file cannot be replaced", 0, "tiles020.art",
       "tiles020.art: not replaced by the export: not a regular file (a directory); the ART file "
       "(Output_file in actor.dat) may be a new file or an earlier ART file only"},
      {"the contact sheet cannot be written", 0, "png/sheet.png",
       "png/sheet.png: cannot write: not a regular file"},
      {"the tile listing cannot be written", 0, "png/tiles.tsv",
       "png/tiles.tsv: cannot write: not a regular file"},
  };
  pieces_.pngDirectory = "png";
  for (const Case& c : cases) {
    // Each case starts from a clean directory: an empty png folder, tiles020.art as either the
    // blocking directory or an old export, and no working file.
    fs::remove_all("png");
    fs::remove_all("tiles020.art");
    fs::create_directory("png");
    if (*c.blocked != '\0') {
      fs::create_directory(c.blocked);
    } else {
      std::ofstream("tiles020.art", std::ios::binary) << OldExport();
    }
    fs::remove("tiles000.ar_");
    const auto before = Files();
    bool exported = true;
    {
      // The size limit lives only for the export call, so the resetting and the Files() snapshot
      // around it are not limited.
      std::unique_ptr<testing::ScopedFileSizeLimit> limit;
      if (c.fileSizeLimit != 0) {
        limit = std::make_unique<testing::ScopedFileSizeLimit>(c.fileSizeLimit);
      }
      exported = ExportSprites(pieces_.Job(), &error);
    }
    EXPECT_FALSE(exported) << c.what;
    EXPECT_EQ(error, c.says) << c.what;
    // The directory must be the same as before: no working file, no temporary, the old ART file
    // unchanged.
    EXPECT_EQ(Files(), before) << c.what;
  }
}

// SIGTERM or SIGHUP part of the way through: the export stops as a failed one does, replacing
// nothing and leaving no working file or temporary behind.
TEST_F(ExportSpritesTest, AnEndSignalStopsTheExportAndLeavesTheDirectoryAsItWas) {
  std::string error;
  ASSERT_TRUE(ExportSprites(pieces_.Job(), &error)) << error;  // an earlier ART file
  // Removed so that the snapshot expects no working file after the stopped export either.
  fs::remove("tiles000.ar_");
  pieces_.pngDirectory = "png";
  fs::create_directory("png");
  const auto before = Files();
  const int shownBefore = pieces_.screen.framesShown;
  int asked = 0;
  ExportJob job = pieces_.Job();
  // The first 40 calls report no signal; every call after that reports SIGTERM.
  job.endSignal = [&asked] { return ++asked > 40 ? SIGTERM : 0; };
  EXPECT_FALSE(ExportSprites(job, &error));
  EXPECT_EQ(error,
            "the export was stopped by SIGTERM; nothing was exported (the old files are as they "
            "were)");
  // Measured from shownBefore, because the first export's pictures also count in framesShown.
  EXPECT_GT(pieces_.screen.framesShown - shownBefore, 30) << "it stopped part of the way";
  EXPECT_EQ(Files(), before);
}

TEST_F(ExportSpritesTest, AWorkingFileThatIsNotARegularFileIsNeverOpened) {
  // Stops the test if this system cannot make a FIFO at all, before any case depends on one.
  ASSERT_TRUE(testing::MakeFifo("fifo"));
  {
    std::ofstream elsewhere("elsewhere.dat", std::ios::binary);
    elsewhere << "not to be touched";
  }
  struct Case {
    const char* what;
    void (*make)();
    const char* says;
  };
  const Case cases[] = {
      {"a FIFO", [] { testing::MakeFifo("tiles000.ar_"); },
       "tiles000.ar_: cannot use it as the working file: not a regular file (a FIFO)"},
      {"a link to a file", [] { fs::create_symlink("elsewhere.dat", "tiles000.ar_"); },
       "tiles000.ar_: cannot use it as the working file: it is a symbolic link, which is never "
       "followed (remove it)"},
      {"a dangling link", [] { fs::create_symlink("nowhere.dat", "tiles000.ar_"); },
       "tiles000.ar_: cannot use it as the working file: it is a symbolic link, which is never "
       "followed (remove it)"},
      {"a hard link to a file", [] { fs::create_hard_link("elsewhere.dat", "tiles000.ar_"); },
       "tiles000.ar_: cannot use it as the working file: it has another name (a hard link), "
       "through which it is never written (remove it)"},
      {"a directory", [] { fs::create_directory("tiles000.ar_"); },
       "tiles000.ar_: cannot use it as the working file: not a regular file (a directory)"},
  };
  for (const Case& c : cases) {
    // Clears the previous case's object. remove_all removes a symbolic link itself, never its
    // target.
    fs::remove_all("tiles000.ar_");
    c.make();
    {
      std::ofstream old("tiles020.art", std::ios::binary);
      old << OldExport();
    }
    std::string error;
    bool exported = true;
    // Opening a FIFO for writing would block until a reader came, so the export runs under a watch
    // on tiles000.ar_, and its result comes back through exported.
    EXPECT_TRUE(testing::ReturnsWithoutWaiting(
        {"tiles000.ar_"}, [&] { return ExportSprites(pieces_.Job(), &error); }, &exported))
        << c.what << ": the export waited on it";
    EXPECT_FALSE(exported) << c.what;
    EXPECT_EQ(error, c.says) << c.what;
    const std::vector<uint8_t> old = Read("tiles020.art");
    EXPECT_EQ(std::string(old.begin(), old.end()), OldExport()) << c.what;
    const std::vector<uint8_t> elsewhere = Read("elsewhere.dat");
    // A link's target must not be written through.
    EXPECT_EQ(std::string(elsewhere.begin(), elsewhere.end()), "not to be touched") << c.what;
    // A dangling link must not be followed into creating the file it names.
    EXPECT_FALSE(fs::exists("nowhere.dat")) << c.what;
  }
}

// The ART file's name comes from actor.dat: the export may create it or replace an earlier ART
// file, never anything else, and it refuses before it draws anything.
TEST_F(ExportSpritesTest, TheArtFileReplacesOnlyAnEarlierArtFile) {
  fs::create_directory("model");
  std::ofstream("elsewhere.art", std::ios::binary) << OldExport();
  // An ART file of tiles 0 to 255: version 1 in byte 0, last tile 255 in byte 12, and full tables
  // for all 256 tiles.
  std::string textures(16 + 8 * 256, '\0');  // a texture file: tiles 0 to 255
  textures[0] = 1;
  textures[12] = static_cast<char>(255);
  std::string version2 = OldExport();
  version2[0] = 2;
  // Each call returns a maker that writes this content, copied, under the name it is given.
  auto bytes = [](std::string content) {
    return [content](const char* name) { std::ofstream(name, std::ios::binary) << content; };
  };
  const auto nothing = [](const char*) {};
  struct Case {
    const char* what;
    const char* name;
    const char* model;  // the model folder
    std::function<void(const char*)> make;
    const char* why;  // "" when the export may write it
  };
  // The same texture file is allowed as an output in model/ but refused when the model folder is
  // ./, where it is one of the model's own files. An empty why marks a name the export may write.
  const Case cases[] = {
      {"a new name", "tiles020.art", "model/", nothing, ""},
      {"an earlier export", "tiles020.art", "model/", bytes(OldExport()), ""},
      {"a texture file elsewhere", "tiles014.art", "model/", bytes(textures), ""},
      {"a text file", ".bashrc", "model/", bytes("alias"),
       "not an ART file (5 bytes, shorter than the header of an ART file)"},
      {"version 2", "tiles020.art", "model/", bytes(version2),
       "not an ART file (version 2, an ART file has version 1)"},
      {"tables cut short", "tiles020.art", "model/", bytes(textures.substr(0, 100)),
       "not an ART file (100 bytes, shorter than the tables of its tiles 0 to 255)"},
      {"an empty file", "tiles020.art", "model/", bytes(""),
       "not an ART file (0 bytes, shorter than the header of an ART file)"},
      {"a link to an ART file", "tiles020.art", "model/",
       [](const char* n) { fs::create_symlink("elsewhere.art", n); },
       "it is a symbolic link, which the export never follows or replaces"},
      {"a directory", "tiles020.art", "model/", [](const char* n) { fs::create_directory(n); },
       "not a regular file (a directory)"},
      {"the working file", "tiles000.ar_", "model/", nothing, "it is the export's working file"},
      {"a mesh file of the model here", "body.dat", "", bytes("mesh"),
       "it is one of the model's own files"},
      {"the model's textures here", "tiles014.art", "./", bytes(textures),
       "it is one of the model's own files"},
  };
  for (const Case& c : cases) {
    fs::remove_all(c.name);
    fs::remove("tiles000.ar_");
    c.make(c.name);
    const auto before = Files();
    // Cleared first so that a shorter name leaves no tail of the previous one; at most 13
    // characters are copied.
    pieces_.actor->settings.outputName.fill('\0');
    std::string(c.name).copy(pieces_.actor->settings.outputName.data(), 13);
    // A single frame keeps each case quick.
    pieces_.actor->settings.endExportFrame = 1;
    pieces_.dataDirectory = c.model;
    std::string error;
    const bool exported = ExportSprites(pieces_.Job(), &error);
    if (*c.why == '\0') {
      EXPECT_TRUE(exported) << c.what << ": " << error;
      // An accepted file is a whole ART file: 4016 bytes of header and tables plus the working
      // file's pixels.
      EXPECT_EQ(Read(c.name).size(), 4016u + Read("tiles000.ar_").size()) << c.what;
      continue;
    }
    EXPECT_FALSE(exported) << c.what;
    // The message names actor.dat under the model folder: model/actor.dat, actor.dat or
    // ./actor.dat.
    EXPECT_EQ(error, std::string(c.name) + ": not replaced by the export: " + c.why +
                         "; the ART file (Output_file in " + c.model +
                         "actor.dat) may be a new file or an earlier ART file only")
        << c.what;
    EXPECT_EQ(Files(), before) << c.what << ": nothing written, nothing left";
    // Cleared so that the next case's Files() snapshot does not include this case's file.
    fs::remove_all(c.name);
  }
}

// While another export holds the working file, an export waits for it, saying so; one that
// still holds it when the wait runs out is refused and nothing is written.
TEST_F(ExportSpritesTest, AnExportWaitsForAnotherInTheSameDirectory) {
  pieces_.actor->settings.endExportFrame = 1;
  // Stands in for another export: it holds the working file with 6 bytes in it and takes an
  // exclusive flock on it.
  const int other = ::open("tiles000.ar_", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::write(other, "theirs", 6), 6);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);

  // A 100 ms wait runs out while the lock is still held, so this export must give up without
  // writing.
  pieces_.streamWaitMs = 100;
  std::string error;
  EXPECT_FALSE(ExportSprites(pieces_.Job(), &error));
  EXPECT_EQ(error.rfind("tiles000.ar_: another export in this directory still holds it after ", 0),
            0u)
      << error;
  EXPECT_FALSE(fs::exists("tiles020.art"));
  // The other holder's 6 bytes are neither truncated nor overwritten.
  EXPECT_EQ(fs::file_size("tiles000.ar_"), 6u) << "the other export's pixels are untouched";
  EXPECT_EQ(pieces_.errors.str(),
            "kelvo: tiles000.ar_: another export is working in this directory; waiting for it to "
            "finish\n");

  // The default wait this time. The thread closes the descriptor, which releases the flock, only
  // after the export has said it is waiting, so the export must wait and then go on.
  pieces_.streamWaitMs = kStreamWaitMs;
  testing::NoticeStream notices;
  pieces_.errorsTo = &notices;
  std::thread finish([other, &notices] {
    notices.WaitFor("waiting for it to finish");
    ::close(other);  // the other export is done
  });
  const bool exported = ExportSprites(pieces_.Job(), &error);
  // Joined before the checks, so the thread is done with notices and the descriptor.
  finish.join();
  EXPECT_TRUE(exported) << error;
  EXPECT_NE(notices.str().find("waiting for it to finish"), std::string::npos);
  // Once the lock is released, the export writes a whole ART file over the working file's pixels.
  EXPECT_EQ(Read("tiles020.art").size(), 4016u + Read("tiles000.ar_").size());
}

}  // namespace
}  // namespace kelvo
