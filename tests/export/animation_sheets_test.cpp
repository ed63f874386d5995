// The atlases and previews read back as an engine or a viewer reads them: every frame the tile
// of --png, the actor held at one anchor, the tags covering every frame, the GIFs as documented.
#include "export/animation_sheets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "../support/actor_builders.h"
#include "../support/hostile_files.h"
#include "../support/temp_folder.h"
#include "export/export.h"
#include "export_test_util.h"
#include "model/files.h"
#include "picture_decode.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string ReadText(const fs::path& path) {
  return testing::ReadWholeFile(path);
}

// Every file under the current directory with its content.
std::map<std::string, std::string> Files() {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    files[entry.path().lexically_relative(".").string()] =
        entry.is_regular_file() ? ReadText(entry.path()) : std::string("<not a file>");
  }
  return files;
}

// One line of png/tiles.tsv.
struct TileRow {
  int number = 0;
  int width = 0;
  int height = 0;
  int xOffset = 0;
  int yOffset = 0;
};

// The listing's tiles by frame and view.
std::map<std::pair<int, int>, TileRow> ReadListing(const fs::path& path) {
  std::map<std::pair<int, int>, TileRow> tiles;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, frame, label, view, angle;
    TileRow row;
    std::getline(fields, slot, '\t');
    row.number = std::stoi(slot);
    std::getline(fields, slot, '\t');
    std::getline(fields, frame, '\t');
    std::getline(fields, label, '\t');
    std::getline(fields, view, '\t');
    std::getline(fields, angle, '\t');
    fields >> row.width >> row.height >> row.xOffset >> row.yOffset;
    tiles[{std::stoi(frame), std::stoi(view)}] = row;
  }
  return tiles;
}

class AnimationSheetsTest : public ::testing::Test {
 protected:
  void LoadSample() {
    const std::string sample = std::string(KELVO_SOURCE_DIR) + "/data/sample/";
    std::string error;
    ASSERT_EQ(LoadTextures(*pieces_.textures, sample + "tiles014.art"), 1);
    ASSERT_TRUE(ReadPalette(pieces_.palette, sample + "palette.dat", &error)) << error;
    ASSERT_TRUE(LoadActor(*pieces_.actor, *pieces_.textures, sample, &error)) << error;
  }

  // Exports in folder `name` (made, then left again): true when the export succeeded.
  bool ExportIn(const std::string& name, const AnimationOutputs& outputs, std::string* error) {
    const testing::ScopedWorkingDirectory here(dir_ / name);
    ExportJob job = pieces_.Job();
    job.animations = outputs;
    return ExportSprites(job, error);
  }

  testing::ExportPieces pieces_;
  testing::TempFolder temp_{"sheets"};
  const fs::path dir_ = temp_.path();
  testing::ScopedWorkingDirectory cwd_{dir_};
};

// What one atlas must hold, checked against the --png tiles of the same export.
void CheckAnimation(const std::string& name, int firstFrame, int frameCount, int views, int zoom,
                    int durationMs, const std::map<std::pair<int, int>, TileRow>& listing,
                    const std::vector<testing::Rgb>& colours) {
  SCOPED_TRACE(name + " at zoom " + std::to_string(zoom));
  std::string why;
  const Json json = Json::parse(ReadText("atlas/" + name + ".json"));
  testing::IndexedPicture atlas;
  ASSERT_TRUE(testing::ReadIndexedPng("atlas/" + name + ".png", atlas, &why)) << why;
  const Json& meta = json["meta"];
  EXPECT_EQ(meta["app"], "kelvo");
  EXPECT_EQ(meta["image"], name + ".png");
  EXPECT_EQ(meta["format"], "I8");
  EXPECT_EQ(meta["scale"], std::to_string(zoom));
  EXPECT_EQ(meta["size"]["w"], atlas.width);
  EXPECT_EQ(meta["size"]["h"], atlas.height);
  EXPECT_EQ(atlas.colours, colours);
  ASSERT_EQ(atlas.alpha.size(), 256u);  // index 255, and it alone, transparent
  for (int i = 0; i < 256; ++i) EXPECT_EQ(atlas.alpha[i], i == 255 ? 0 : 255) << i;

  // One tag per view, in view order; together they cover every frame once.
  const Json& frames = json["frames"];
  const Json& tags = meta["frameTags"];
  ASSERT_EQ(tags.size(), static_cast<size_t>(views));
  std::vector<int> covered(frames.size(), 0);
  for (int view = 0; view < views; ++view) {
    const Json& tag = tags[view];
    EXPECT_EQ(tag["name"], name + "-" + std::to_string(view));
    EXPECT_EQ(tag["direction"], "forward");
    const int from = tag["from"], to = tag["to"];
    ASSERT_EQ(to - from + 1, frameCount) << view;
    for (int i = from; i <= to; ++i) ++covered.at(static_cast<size_t>(i));
  }
  EXPECT_EQ(covered, std::vector<int>(frames.size(), 1));

  const int sourceW = frames[0]["sourceSize"]["w"], sourceH = frames[0]["sourceSize"]["h"];
  const double pivotX = frames[0]["pivot"]["x"], pivotY = frames[0]["pivot"]["y"];
  std::vector<bool> inFrame(atlas.pixels.size(), false);
  for (int view = 0; view < views; ++view) {
    const std::string tag = name + "-" + std::to_string(view);
    testing::GifAnimation gif;
    ASSERT_TRUE(testing::ReadGif("gif/" + tag + ".gif", gif, &why)) << why;
    EXPECT_EQ(gif.width, sourceW);
    EXPECT_EQ(gif.height, sourceH);
    EXPECT_EQ(gif.colours, colours);
    EXPECT_TRUE(gif.loopsForever) << tag;
    ASSERT_EQ(gif.frames.size(), static_cast<size_t>(frameCount)) << tag;

    for (int k = 0; k < frameCount; ++k) {
      SCOPED_TRACE(tag + " frame " + std::to_string(k));
      const Json& f = frames[static_cast<size_t>(tags[view]["from"].get<int>() + k)];
      EXPECT_EQ(f["filename"], tag + "-" + std::to_string(k));
      EXPECT_EQ(f["rotated"], false);
      EXPECT_EQ(f["duration"], durationMs);
      EXPECT_EQ(f["sourceSize"]["w"], sourceW);
      EXPECT_EQ(f["sourceSize"]["h"], sourceH);
      EXPECT_EQ(f["pivot"]["x"], pivotX);
      EXPECT_EQ(f["pivot"]["y"], pivotY);
      EXPECT_EQ(f["anchor"], f["pivot"]);
      const int x = f["frame"]["x"], y = f["frame"]["y"], w = f["frame"]["w"], h = f["frame"]["h"];
      const int sx = f["spriteSourceSize"]["x"], sy = f["spriteSourceSize"]["y"];
      EXPECT_EQ(f["spriteSourceSize"]["w"], w);
      EXPECT_EQ(f["spriteSourceSize"]["h"], h);
      EXPECT_EQ(f["trimmed"], sx != 0 || sy != 0 || w != sourceW || h != sourceH);
      ASSERT_TRUE(sx >= 0 && sy >= 0 && sx + w <= sourceW && sy + h <= sourceH);
      const int cellX = x - sx, cellY = y - sy;
      ASSERT_TRUE(cellX >= 0 && cellY >= 0 && cellX + sourceW <= atlas.width &&
                  cellY + sourceH <= atlas.height);

      // The frame's rectangle is the tile of --png, enlarged.
      const TileRow& tile = listing.at({firstFrame + k, view});
      ASSERT_GT(tile.width, 0);
      testing::IndexedPicture png;
      ASSERT_TRUE(testing::ReadIndexedPng("png/" + std::to_string(tile.number) + ".png", png, &why))
          << why;
      ASSERT_EQ(w, png.width * zoom);
      ASSERT_EQ(h, png.height * zoom);
      for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
          ASSERT_EQ(atlas.At(x + px, y + py), png.At(px / zoom, py / zoom)) << px << "," << py;
          inFrame[static_cast<size_t>(y + py) * atlas.width + x + px] = true;
        }
      }
      // The point the tile's offsets centre on is the same point of every frame's canvas.
      const int anchorX = sx + ((tile.width - 1) / 2 + tile.xOffset) * zoom;
      const int anchorY = sy + ((tile.height - 1) / 2 + tile.yOffset) * zoom;
      EXPECT_EQ(anchorX, std::lround(pivotX * sourceW));
      EXPECT_EQ(anchorY, std::lround(pivotY * sourceH));

      // The preview's frame k is the atlas's cell of frame k, shown as long, on a cleared canvas.
      for (int py = 0; py < sourceH; ++py) {
        for (int px = 0; px < sourceW; ++px) {
          ASSERT_EQ(gif.frames[k][static_cast<size_t>(py) * sourceW + px],
                    atlas.At(cellX + px, cellY + py))
              << px << "," << py;
        }
      }
      EXPECT_EQ(gif.controls[k].DelayTime * 10, (durationMs + 5) / 10 * 10);
      EXPECT_EQ(gif.controls[k].TransparentColor, 255);
      EXPECT_EQ(gif.controls[k].DisposalMode, DISPOSE_BACKGROUND);
    }
  }
  // Nothing is drawn outside the frames' rectangles.
  for (size_t i = 0; i < atlas.pixels.size(); ++i) {
    if (!inFrame[i]) {
      ASSERT_EQ(atlas.pixels[i], 255) << i;
    }
  }
}

TEST_F(AnimationSheetsTest, AtlasFramesAreTheTilesAnchoredAndThePreviewsTheirCells) {
  LoadSample();
  // The end of walking, ducking, the start of crawling.
  pieces_.actor->settings.firstExportFrame = 10;
  pieces_.actor->settings.endExportFrame = 16;
  pieces_.pngDirectory = "png";
  std::string error;
  ASSERT_TRUE(ExportIn("plain", {}, &error)) << error;

  std::vector<testing::Rgb> colours;
  const ColourRegisters registers = PaletteRegisters(pieces_.palette);
  for (size_t i = 0; i < registers.size(); i += 3) {
    colours.push_back({Widen6(registers[i]), Widen6(registers[i + 1]), Widen6(registers[i + 2])});
  }
  struct Case {
    int views, zoom, fps, durationMs;
  };
  for (const Case c : {Case{8, 1, 10, 100}, Case{7, 3, 12, 83}}) {
    pieces_.framesPerObject = c.views;
    const std::string name = "z" + std::to_string(c.zoom);
    ASSERT_TRUE(ExportIn(name, {.atlas = true, .gif = true, .zoom = c.zoom, .fps = c.fps}, &error))
        << error;
    fs::current_path(dir_ / name);
    const auto listing = ReadListing("png/tiles.tsv");
    CheckAnimation("walking", 10, 3, c.views, c.zoom, c.durationMs, listing, colours);
    CheckAnimation("ducking", 13, 1, c.views, c.zoom, c.durationMs, listing, colours);
    CheckAnimation("crawling", 14, 2, c.views, c.zoom, c.durationMs, listing, colours);
    EXPECT_FALSE(fs::exists("atlas/standing.json"));  // outside the frame range
    EXPECT_FALSE(fs::exists("gif/walking-" + std::to_string(c.views) + ".gif"));
    fs::current_path(dir_);
  }
  // The ART file and the tile pictures are the same with or without the new pictures.
  EXPECT_EQ(ReadText("z1/tiles020.art"), ReadText("plain/tiles020.art"));
  for (const auto& entry : fs::directory_iterator("plain/png")) {
    EXPECT_EQ(ReadText("z1" / entry.path().lexically_relative("plain")), ReadText(entry.path()))
        << entry.path();
  }
}

// The README's walking soldier is the program's own preview of the sample, as the README says
// to make it: kelvo -automake data/sample --gif --zoom 2, then gif/walking-7.gif.
TEST_F(AnimationSheetsTest, TheReadmesPreviewIsTheProgramsOwn) {
  LoadSample();
  pieces_.actor->settings.firstExportFrame = 1;  // walking alone makes the same preview
  pieces_.actor->settings.endExportFrame = 13;
  std::string error;
  ASSERT_TRUE(ExportIn("out", {.gif = true, .zoom = 2}, &error)) << error;
  const std::string shown =
      ReadText(std::string(KELVO_SOURCE_DIR) + "/docs/images/sample-walking.gif");
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(ReadText("out/gif/walking-7.gif") == shown)
      << "docs/images/sample-walking.gif is not what the program makes now";
}

// Pictures with nothing in them and a capture cut short keep the layout sound.
TEST_F(AnimationSheetsTest, EmptyPicturesAndAShortCaptureKeepEveryFrameAccountedFor) {
  Actor& actor = *pieces_.actor;
  testing::AddSquare(actor, 0, 0, -60, 0, 30, 20);
  testing::AddSquare(actor, 4, -15, 40, 0, 12, 40);
  testing::AddSquare(actor, 10, 15, 40, 0, 12, 60);
  actor.settings.endExportFrame = 2;
  // The viewer in the actor's place, the actor off to the side: only some views see it.
  actor.settings.modelViewZ = 0;
  actor.frameOffset[0].x = 700;
  std::string error;
  ASSERT_TRUE(ExportIn("out", {.atlas = true, .gif = true}, &error)) << error;
  fs::current_path("out");
  Json json = Json::parse(ReadText("atlas/standing.json"));
  int empty = 0;
  for (const Json& f : json["frames"]) {
    if (f["frame"]["w"] != 1 || f["frame"]["h"] != 1) continue;
    ++empty;
    EXPECT_EQ(f["spriteSourceSize"], Json::parse(R"({"x":0,"y":0,"w":1,"h":1})"));
    EXPECT_EQ(f["trimmed"], true);
  }
  EXPECT_GT(empty, 0);
  EXPECT_LT(empty, 8);
  testing::GifAnimation gif;
  std::string why;
  for (int view = 0; view < 8; ++view) {
    ASSERT_TRUE(testing::ReadGif("gif/standing-" + std::to_string(view) + ".gif", gif, &why))
        << why;
    EXPECT_EQ(gif.frames.size(), 1u);
  }

  // Slots run out in the middle of frame 0: its atlas has the five views that were captured.
  fs::current_path(dir_);
  actor.settings.firstTileNumber = 5125;
  actor.settings.firstTileSlot = 495;
  ASSERT_TRUE(ExportIn("short", {.atlas = true, .gif = true}, &error)) << error;
  json = Json::parse(ReadText("short/atlas/standing.json"));
  EXPECT_EQ(json["frames"].size(), 5u);
  EXPECT_EQ(json["meta"]["frameTags"].size(), 5u);
  EXPECT_TRUE(fs::exists("short/gif/standing-4.gif"));
  EXPECT_FALSE(fs::exists("short/gif/standing-5.gif"));
  EXPECT_FALSE(fs::exists("short/atlas/walking.json"));
}

// An atlas, its JSON or a preview that cannot be written fails the export, and the export then
// replaces nothing: not the ART file, not the tile pictures, not the other atlases or previews.
TEST_F(AnimationSheetsTest, APictureThatCannotBeWrittenReplacesNothing) {
  Actor& actor = *pieces_.actor;
  testing::AddSquare(actor, 0, 0, -60, 0, 30, 20);
  testing::AddSquare(actor, 4, -15, 40, 0, 12, 40);
  actor.settings.endExportFrame = 2;
  pieces_.pngDirectory = "png";
  const AnimationOutputs both{.atlas = true, .gif = true, .zoom = 2};
  struct Case {
    const char* what;
    const char* blocked;
    bool fifo;  // else a directory
    const char* says;
  };
  const Case cases[] = {
      {"an atlas", "atlas/walking.png", false,
       "atlas/walking.png: cannot write: not a regular file"},
      {"an atlas's JSON", "atlas/standing.json", false,
       "atlas/standing.json: cannot write: not a regular file"},
      {"a preview", "gif/walking-3.gif", false,
       "gif/walking-3.gif: cannot write: not a regular file"},
      {"a FIFO for a preview", "gif/standing-0.gif", true,
       "gif/standing-0.gif: cannot write: not a regular file"},
      {"the atlas folder", "atlas", false, ""},
      {"the previews' folder", "gif", false, ""},
  };
  std::string error;
  ASSERT_TRUE(ExportIn("first", both, &error)) << error;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "run");
    fs::copy(dir_ / "first", dir_ / "run", fs::copy_options::recursive);
    fs::current_path(dir_ / "run");
    // Older outputs, told apart from what the export would write; the ART file still one.
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
      if (entry.is_regular_file()) std::ofstream(entry.path(), std::ios::binary) << "old";
    }
    std::string oldArt(16 + 8, '\0');  // version 1, tiles 0 to 0
    oldArt[0] = 1;
    std::ofstream("tiles020.art", std::ios::binary) << oldArt << "old";
    fs::remove_all(c.blocked);
    const bool folder = std::string(c.blocked).find('/') == std::string::npos;
    if (folder) {
      std::ofstream(c.blocked) << "a file where the folder goes";
    } else if (c.fifo) {
      ASSERT_TRUE(testing::MakeFifo(c.blocked));
    } else {
      fs::create_directory(c.blocked);
    }
    fs::remove("tiles000.ar_");
    const auto before = Files();
    fs::current_path(dir_);
    EXPECT_FALSE(ExportIn("run", both, &error));
    if (folder) {
      EXPECT_EQ(error.rfind(std::string(c.blocked) + ": cannot create the ", 0), 0u) << error;
    } else {
      EXPECT_EQ(error, c.says);
    }
    fs::current_path(dir_ / "run");
    EXPECT_EQ(Files(), before);
    fs::current_path(dir_);
  }
}

// The folders go beside the ART file, wherever actor.dat puts it.
TEST_F(AnimationSheetsTest, TheFoldersGoBesideTheArtFile) {
  testing::AddSquare(*pieces_.actor, 0, 0, -60, 0, 30, 20);
  pieces_.actor->settings.endExportFrame = 1;
  fs::create_directories("out/sub");
  const char name[] = "sub/tiles.art";
  std::copy(std::begin(name), std::end(name), pieces_.actor->settings.outputName.begin());
  std::string error;
  ASSERT_TRUE(ExportIn("out", {.atlas = true, .gif = true}, &error)) << error;
  EXPECT_TRUE(fs::exists("out/sub/tiles.art"));
  EXPECT_TRUE(fs::exists("out/sub/atlas/standing.png"));
  EXPECT_TRUE(fs::exists("out/sub/atlas/standing.json"));
  EXPECT_TRUE(fs::exists("out/sub/gif/standing-7.gif"));
  EXPECT_FALSE(fs::exists("out/atlas"));

  // A folder for the ART file that is not there is not made for the pictures either.
  const char missing[] = "nowhere/tiles.art";
  std::copy(std::begin(missing), std::end(missing), pieces_.actor->settings.outputName.begin());
  EXPECT_FALSE(ExportIn("out", {.atlas = true, .gif = true}, &error));
  EXPECT_EQ(error.rfind("nowhere/atlas: cannot create the atlas directory: ", 0), 0u) << error;
  EXPECT_FALSE(fs::exists("out/nowhere"));
}

}  // namespace
}  // namespace kelvo
