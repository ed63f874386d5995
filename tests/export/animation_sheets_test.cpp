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
#include "export/tile_listing.h"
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
  int angle = 0;  // the view's turn, 256 to the turn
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
    row.angle = std::stoi(angle);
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
  bool ExportIn(const std::string& name, const AnimationOutputs& outputs, std::string* error,
                const std::string& buildActions = "") {
    const testing::ScopedWorkingDirectory here(dir_ / name);
    ExportJob job = pieces_.Job();
    job.animations = outputs;
    job.buildActions = buildActions;
    return ExportSprites(job, error);
  }

  testing::ExportPieces pieces_;
  testing::TempFolder temp_{"sheets"};
  const fs::path dir_ = temp_.path();
  testing::ScopedWorkingDirectory cwd_{dir_};
};

// What one atlas must hold, checked against the --png tiles of the same export.
void CheckAnimation(const std::string& name, int firstFrame, int frameCount, int views, int zoom,
                    int durationMs, AtlasAnchor anchor, int firstName,
                    const std::map<std::pair<int, int>, TileRow>& listing,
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
  EXPECT_EQ(meta["scale"], "1");  // drawn as large as it is, zoomed or not
  EXPECT_EQ(meta["size"]["w"], atlas.width);
  EXPECT_EQ(meta["size"]["h"], atlas.height);
  EXPECT_EQ(atlas.colours, colours);
  ASSERT_EQ(atlas.alpha.size(), 256u);  // index 255, and it alone, transparent
  for (int i = 0; i < 256; ++i) EXPECT_EQ(atlas.alpha[i], i == 255 ? 0 : 255) << i;

  // Frames named by their number, as Aseprite's and Phaser's readers look them up; one tag per
  // view, in view order, with its animation for Pixi; together they cover every frame once.
  const Json& frames = json["frames"];
  const Json& tags = meta["frameTags"];
  ASSERT_EQ(tags.size(), static_cast<size_t>(views));
  ASSERT_EQ(json["animations"].size(), static_cast<size_t>(views));
  // Numbered on from the atlas before, so no two atlases of an export share a name.
  const int base = tags[0]["from"];
  EXPECT_EQ(base, firstName);
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_TRUE(frames.contains(std::to_string(base + static_cast<int>(i)))) << i;
  }
  std::vector<int> covered(frames.size(), 0);
  for (int view = 0; view < views; ++view) {
    const Json& tag = tags[view];
    const std::string tagName = name + "-" + std::to_string(view);
    EXPECT_EQ(tag["name"], tagName);
    EXPECT_EQ(tag["direction"], "forward");
    const int from = tag["from"], to = tag["to"];
    ASSERT_EQ(to - from + 1, frameCount) << view;
    Json names = Json::array();
    for (int i = from; i <= to; ++i) {
      ++covered.at(static_cast<size_t>(i - base));
      names.push_back(std::to_string(i));
    }
    EXPECT_EQ(json["animations"][tagName], names);
    // The angle the game turns the actor by, and for half a turn of views the directions drawn
    // as this row mirrored.
    const int spin = listing.at({firstFrame, view}).angle;
    EXPECT_DOUBLE_EQ(tag["angle"].get<double>(), spin * 360.0 / 256.0) << view;
    const bool mirrored = views != 8 && spin != 0 && spin != 128;
    EXPECT_EQ(tag["mirrors"],
              mirrored ? Json::array({360.0 - spin * 360.0 / 256.0}) : Json::array())
        << view;
  }
  EXPECT_EQ(covered, std::vector<int>(frames.size(), 1));

  const Json& first = frames[std::to_string(base)];
  const int sourceW = first["sourceSize"]["w"], sourceH = first["sourceSize"]["h"];
  const double pivotX = first["pivot"]["x"], pivotY = first["pivot"]["y"];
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

    std::pair<int, int> registered;  // where the tiles' centring point is in this row's cells
    for (int k = 0; k < frameCount; ++k) {
      SCOPED_TRACE(tag + " frame " + std::to_string(k));
      const Json& f = frames[std::to_string(tags[view]["from"].get<int>() + k)];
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
      // The point the tile's offsets centre on is the same point of every frame's canvas in a
      // row, and the pivot itself with --anchor origin.
      const int anchorX = sx + ((tile.width - 1) / 2 + tile.xOffset) * zoom;
      const int anchorY = sy + ((tile.height - 1) / 2 + tile.yOffset) * zoom;
      if (k == 0) registered = {anchorX, anchorY};
      EXPECT_EQ(std::make_pair(anchorX, anchorY), registered);
      if (anchor == AtlasAnchor::kOrigin) {
        EXPECT_EQ(anchorX, std::lround(pivotX * sourceW));
        EXPECT_EQ(anchorY, std::lround(pivotY * sourceH));
      }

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
    AtlasAnchor anchor;
  };
  for (const Case c :
       {Case{8, 1, 10, 100, AtlasAnchor::kOrigin}, Case{7, 3, 12, 83, AtlasAnchor::kGround}}) {
    pieces_.framesPerObject = c.views;
    const std::string name = "z" + std::to_string(c.zoom);
    ASSERT_TRUE(ExportIn(name,
                         {.atlas = true,
                          .gif = true,
                          .zoom = c.zoom,
                          .fps = c.fps,
                          .anchor = c.anchor,
                          .padding = 0},
                         &error))
        << error;
    fs::current_path(dir_ / name);
    const auto listing = ReadListing("png/tiles.tsv");
    const int v = c.views;
    CheckAnimation("walking", 10, 3, v, c.zoom, c.durationMs, c.anchor, 0, listing, colours);
    CheckAnimation("ducking", 13, 1, v, c.zoom, c.durationMs, c.anchor, 3 * v, listing, colours);
    CheckAnimation("crawling", 14, 2, v, c.zoom, c.durationMs, c.anchor, 4 * v, listing, colours);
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
  for (const auto& [number, f] : json["frames"].items()) {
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

// A frame of an atlas page: its name, page and rectangle.
struct PageFrame {
  std::string name;
  int page = 0;
  int x = 0, y = 0, w = 0, h = 0;
};

// Every page of an animation's atlas, read back: the pictures and every frame by name.
struct ReadAtlas {
  std::vector<testing::IndexedPicture> pages;
  std::vector<Json> documents;
  std::map<std::string, PageFrame> frames;
};

void ReadPages(const std::string& stem, ReadAtlas& atlas) {
  std::string why;
  for (int page = 0;; ++page) {
    const std::string name = page == 0 ? stem : stem + "-" + std::to_string(page);
    if (!fs::exists(name + ".json")) break;
    atlas.documents.push_back(Json::parse(ReadText(name + ".json")));
    atlas.pages.emplace_back();
    ASSERT_TRUE(testing::ReadIndexedPng(name + ".png", atlas.pages.back(), &why)) << why;
    for (const auto& [key, f] : atlas.documents.back()["frames"].items()) {
      atlas.frames[key] = {
          key, page, f["frame"]["x"], f["frame"]["y"], f["frame"]["w"], f["frame"]["h"]};
    }
  }
}

// Cells apart by the padding, or pages past the largest size: no picture comes within the
// padding of another, an extruded one repeats its edge into half of it and leaves the rest
// clear, and every picture is the one of the plain atlas.
TEST_F(AnimationSheetsTest, PaddingExtrusionAndPagesKeepEveryPictureApart) {
  LoadSample();
  pieces_.actor->settings.firstExportFrame = 1;  // walking
  pieces_.actor->settings.endExportFrame = 13;
  std::string error;
  ASSERT_TRUE(ExportIn("plain", {.atlas = true, .padding = 0}, &error)) << error;
  ReadAtlas plain;
  ReadPages((dir_ / "plain/atlas/walking").string(), plain);
  ASSERT_EQ(plain.pages.size(), 1u);
  ASSERT_EQ(plain.frames.size(), 96u);

  struct Case {
    const char* what;
    int padding;
    bool extrude;
    int maxSize;
    int zoom;
    size_t pages;
  };
  const Case cases[] = {
      {"the default padding", 2, false, 4096, 1, 1},
      {"a wide padding, extruded", 6, true, 4096, 2, 1},
      {"a tag a page", 2, true, 600, 1, 8},
      {"a tag over three pages", 3, false, 300, 1, 24},
      {"zoom 8 within the GPU's 4096", 2, false, 4096, 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "case" + std::to_string(&c - cases);
    ASSERT_TRUE(ExportIn(name,
                         {.atlas = true,
                          .zoom = c.zoom,
                          .padding = c.padding,
                          .extrude = c.extrude,
                          .maxSize = c.maxSize},
                         &error))
        << error;
    ReadAtlas atlas;
    ReadPages((dir_ / name / "atlas/walking").string(), atlas);
    ASSERT_EQ(atlas.pages.size(), c.pages);
    ASSERT_EQ(atlas.frames.size(), 96u);
    const Json& first = atlas.documents[0];
    if (c.pages > 1) {
      // Pixi follows the other pages from the first; Phaser's multi-atlas lists them all.
      ASSERT_EQ(first["meta"]["related_multi_packs"].size(), c.pages - 1);
      ASSERT_EQ(first["textures"].size(), c.pages);
      size_t listed = 0;
      for (const Json& texture : first["textures"]) listed += texture["frames"].size();
      EXPECT_EQ(listed, 96u);
    } else {
      EXPECT_FALSE(first.contains("textures"));
    }
    const int extrude = c.extrude ? c.padding / 2 : 0;
    for (const testing::IndexedPicture& page : atlas.pages) {
      EXPECT_LE(page.width, c.maxSize);
      EXPECT_LE(page.height, c.maxSize);
    }
    // Which frame, with its extrusion, holds each pixel of each page.
    std::vector<std::vector<const PageFrame*>> owner(atlas.pages.size());
    for (size_t p = 0; p < atlas.pages.size(); ++p) {
      owner[p].assign(atlas.pages[p].pixels.size(), nullptr);
    }
    for (const auto& [key, f] : atlas.frames) {
      const testing::IndexedPicture& page = atlas.pages[static_cast<size_t>(f.page)];
      ASSERT_TRUE(f.x - c.padding >= 0 && f.y - c.padding >= 0 &&
                  f.x + f.w + c.padding <= page.width && f.y + f.h + c.padding <= page.height)
          << key;
      for (int y = f.y - c.padding; y < f.y + f.h + c.padding; ++y) {
        for (int x = f.x - c.padding; x < f.x + f.w + c.padding; ++x) {
          const PageFrame*& held =
              owner[static_cast<size_t>(f.page)][static_cast<size_t>(y) * page.width + x];
          const bool inside = x >= f.x && x < f.x + f.w && y >= f.y && y < f.y + f.h;
          const bool extruded = !inside && x >= f.x - extrude && x < f.x + f.w + extrude &&
                                y >= f.y - extrude && y < f.y + f.h + extrude;
          const uint8_t pixel = page.At(x, y);
          if (inside || extruded) {
            // Its picture, with the edge repeated outwards, is the plain atlas's at this zoom.
            const PageFrame& p = plain.frames.at(key);
            const int px = std::clamp(x - f.x, 0, f.w - 1) / c.zoom;
            const int py = std::clamp(y - f.y, 0, f.h - 1) / c.zoom;
            ASSERT_EQ(pixel, plain.pages[0].At(p.x + px, p.y + py)) << key << " " << x << "," << y;
            ASSERT_EQ(held, nullptr) << key << " overlaps " << held->name;
            held = &f;
          } else {
            // Within the padding: nothing of a neighbour.
            ASSERT_EQ(pixel, 255) << key << " " << x << "," << y;
          }
        }
      }
    }
    for (size_t p = 0; p < atlas.pages.size(); ++p) {
      for (size_t i = 0; i < owner[p].size(); ++i) {
        if (owner[p][i] == nullptr) {
          ASSERT_EQ(atlas.pages[p].pixels[i], 255) << p << " " << i;
        }
      }
    }
  }

  // A picture that cannot fit a page at all is refused, naming the atlas.
  EXPECT_FALSE(ExportIn("tiny", {.atlas = true, .zoom = 8, .maxSize = 256}, &error));
  EXPECT_EQ(error.rfind("atlas/walking.png: one picture of ", 0), 0u) << error;
}

// RGBA atlases hold the palette's colours of the indexed ones, the background transparent.
TEST_F(AnimationSheetsTest, RgbaAtlasesAreTheIndexedOnesInColour) {
  LoadSample();
  pieces_.actor->settings.endExportFrame = 1;
  std::string error;
  ASSERT_TRUE(ExportIn("indexed", {.atlas = true}, &error)) << error;
  ASSERT_TRUE(ExportIn("rgba", {.atlas = true, .rgba = true}, &error)) << error;
  testing::IndexedPicture indexed;
  std::string why;
  ASSERT_TRUE(testing::ReadIndexedPng("indexed/atlas/standing.png", indexed, &why)) << why;
  const testing::PngPicture rgba = testing::ReadPng("rgba/atlas/standing.png");
  ASSERT_EQ(rgba.width, indexed.width);
  ASSERT_EQ(rgba.height, indexed.height);
  ASSERT_EQ(rgba.rgba.size(), indexed.pixels.size() * 4);
  for (size_t i = 0; i < indexed.pixels.size(); ++i) {
    const uint8_t index = indexed.pixels[i];
    const uint8_t* c = &rgba.rgba[i * 4];
    if (index == 255) {
      ASSERT_EQ(c[3], 0) << i;
    } else {
      const testing::Rgb& want = indexed.colours[index];
      ASSERT_TRUE(c[0] == want[0] && c[1] == want[1] && c[2] == want[2] && c[3] == 255) << i;
    }
  }
  EXPECT_EQ(Json::parse(ReadText("rgba/atlas/standing.json"))["meta"]["format"], "RGBA8888");
}

// With the ground anchor the standing feet are on the pivot's row in every view, at 8 views and
// at 5, and the pivot is across at the same place in every row.
TEST_F(AnimationSheetsTest, TheGroundAnchorHasTheStandingFeetOnIt) {
  LoadSample();
  pieces_.actor->settings.endExportFrame = 1;
  for (int views : {8, 5}) {
    SCOPED_TRACE(std::to_string(views) + " views");
    pieces_.framesPerObject = views;
    const std::string name = "v" + std::to_string(views);
    std::string error;
    ASSERT_TRUE(ExportIn(name, {.atlas = true, .zoom = 2}, &error)) << error;
    const Json json = Json::parse(ReadText(name + "/atlas/standing.json"));
    testing::IndexedPicture atlas;
    std::string why;
    ASSERT_TRUE(testing::ReadIndexedPng(name + "/atlas/standing.png", atlas, &why)) << why;
    ASSERT_EQ(json["frames"].size(), static_cast<size_t>(views));
    for (const auto& [key, f] : json["frames"].items()) {
      const int x = f["frame"]["x"], y = f["frame"]["y"], w = f["frame"]["w"], h = f["frame"]["h"];
      int lowest = -1;
      for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
          if (atlas.At(x + px, y + py) != 255) lowest = py;
        }
      }
      ASSERT_GE(lowest, 0) << key;
      // The pivot, in the cell; its row is the one just above it.
      const double pivotY = f["pivot"]["y"].get<double>() * f["sourceSize"]["h"].get<int>();
      const int lowestInCell = f["spriteSourceSize"]["y"].get<int>() + lowest;
      EXPECT_LE(std::abs(lowestInCell - (pivotY - 1)), 1.0 + 1e-9) << key;
      EXPECT_EQ(f["pivot"]["x"], json["frames"].front()["pivot"]["x"]) << key;
    }
  }
}

// The Build action lines address exactly the tiles tiles.tsv lists for each animation, and
// tiles.tsv is beside the ART file without --png too.
TEST_F(AnimationSheetsTest, BuildActionsAddressTheListedTiles) {
  LoadSample();
  struct Case {
    int views;
    int firstTileNumber;
    int firstFrame, endFrame;
  };
  for (const Case c : {Case{8, 5120, 0, 38}, Case{5, 5123, 5, 50}, Case{7, 100, 13, 27}}) {
    SCOPED_TRACE(std::to_string(c.views) + " views from frame " + std::to_string(c.firstFrame));
    pieces_.framesPerObject = c.views;
    pieces_.actor->settings.firstTileNumber = static_cast<int16_t>(c.firstTileNumber);
    pieces_.actor->settings.firstExportFrame = static_cast<int16_t>(c.firstFrame);
    pieces_.actor->settings.endExportFrame = static_cast<int16_t>(c.endFrame);
    const std::string name = "v" + std::to_string(c.views);
    std::string error;
    ASSERT_TRUE(ExportIn(name, {}, &error, "actions.con")) << error;
    const auto listing = ReadListing(dir_ / name / "tiles.tsv");
    ASSERT_FALSE(listing.empty());

    std::ifstream in(dir_ / name / "actions.con");
    std::string line;
    int firstTile = -1;
    std::map<std::string, std::vector<int>> addressed;
    while (std::getline(in, line)) {
      if (const size_t at = line.find("first tile: "); at != std::string::npos) {
        firstTile = std::stoi(line.substr(at + 12));
      }
      if (!line.starts_with("action ")) continue;
      std::istringstream words(line.substr(7));
      std::string action;
      int start = 0, frames = 0, viewType = 0, step = 0, delay = 0;
      ASSERT_TRUE(words >> action >> start >> frames >> viewType >> step >> delay) << line;
      EXPECT_EQ(viewType, c.views);
      EXPECT_EQ(step, 1);
      EXPECT_EQ(delay, 8) << "10 frames a second: past 8 of 120ths, every third tic";
      // The engine shows frame k in view v from tile first + start + k * views + v.
      for (int k = 0; k < frames; ++k) {
        for (int v = 0; v < viewType; ++v) {
          addressed[action].push_back(firstTile + start + k * viewType + v);
        }
      }
    }
    ASSERT_GE(firstTile, 0);
    EXPECT_EQ(firstTile, listing.begin()->second.number);
    std::map<std::string, std::vector<int>> listed;
    for (const auto& [at, tile] : listing) {
      const int animation = AnimationOfFrame(at.first);
      ASSERT_GE(animation, 0);
      listed[kNamedAnimations[static_cast<size_t>(animation)].name].push_back(tile.number);
    }
    EXPECT_EQ(addressed, listed);
  }

  // A target that is no regular file fails the export, which then replaces nothing.
  fs::current_path(dir_ / "v7");
  ASSERT_TRUE(testing::MakeFifo("fifo.con"));
  fs::create_directory("folder.con");
  fs::remove("tiles000.ar_");  // a failed export takes its working file away
  const auto before = Files();
  fs::current_path(dir_);
  for (const char* target : {"fifo.con", "folder.con"}) {
    std::string error;
    EXPECT_FALSE(ExportIn("v7", {}, &error, target));
    EXPECT_EQ(error, std::string(target) + ": cannot write: not a regular file");
    fs::current_path(dir_ / "v7");
    EXPECT_EQ(Files(), before) << target;
    fs::current_path(dir_);
  }
}

// An action counts only frames with every view written, one after another from its start: a
// capture cut short, or a frame that does not follow on, ends it there.
TEST(BuildActions, CountOnlyWholeFramesThatFollowOn) {
  auto tilesOf = [](int firstFrame, int frames, int views, int slot) {
    std::vector<ListedTile> tiles;
    for (int f = firstFrame; f < firstFrame + frames; ++f) {
      for (int v = 0; v < views; ++v) tiles.push_back({f, v, slot++});
    }
    return tiles;
  };
  struct Case {
    const char* what;
    std::vector<ListedTile> tiles;
    std::vector<std::pair<std::string, int>> actions;  // name and frames
  };
  std::vector<ListedTile> cut = tilesOf(1, 3, 5, 10);
  cut.resize(cut.size() - 2);  // the third frame lacks its last two views
  std::vector<ListedTile> gap = tilesOf(1, 2, 5, 10);
  for (ListedTile& t : tilesOf(3, 2, 5, 21)) gap.push_back(t);  // one slot skipped
  std::vector<ListedTile> both = tilesOf(0, 1, 5, 0);
  for (ListedTile& t : tilesOf(1, 12, 5, 10)) both.push_back(t);
  const Case cases[] = {
      {"whole frames", tilesOf(1, 3, 5, 10), {{"WALKING", 3}}},
      {"a capture cut short", cut, {{"WALKING", 2}}},
      {"a slot skipped", gap, {{"WALKING", 2}}},
      {"two animations", both, {{"STANDING", 1}, {"WALKING", 12}}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, int>> got;
    for (const BuildAction& a : BuildActionsOf(c.tiles, 5, 10)) {
      got.emplace_back(a.name, a.frames);
      EXPECT_EQ(a.views, 5);
      EXPECT_EQ(a.step, 1);
      EXPECT_EQ(a.delay, 8);
    }
    EXPECT_EQ(got, c.actions);
  }
  // The start counts from the first tile written.
  EXPECT_EQ(BuildActionsOf(both, 5, 10).at(1).start, 10);
  // The delay: 120ths of a second a frame, less the tic the count grows by, never below 0.
  EXPECT_EQ(BuildActionDelay(10), 8);
  EXPECT_EQ(BuildActionDelay(30), 0);
  EXPECT_EQ(BuildActionDelay(50), 0);
  EXPECT_EQ(BuildActionDelay(1), 116);
}

}  // namespace
}  // namespace kelvo
