/*
 * Collects every captured tile with its frame and view, then, per named animation, lays the tiles
 * out on one shared canvas, rebuilds their pixels from the tile stream and writes an enlarged
 * indexed PNG atlas with a JSON sheet, and the GIFs through WriteGifs. The calls go in this order:
 * Begin, Add for each capture in capture order, Finish, HandOver, then Keep once the set is
 * committed. Add records each tile's byte position as a running sum of width times height, so
 * Finish can read the pixels back through ReadTileStream. Every file goes through Write, which
 * checks the end signal first and queues a prepared replacement in pending_.
 */
#include "export/animation_sheets.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/folders.h"
#include "platform/png_image.h"

namespace kelvo {

namespace {

using Json = nlohmann::ordered_json;  // keys in the order engines' importers show them

// A pixel's place relative to the anchor: the screen point every tile's offsets centre on. The
// crop box is used, not the offsets, which wrap when a picture lies more than 127 pixels away.
int LeftOf(const CapturedTile& t) {
  return t.minX - kScreenCentreX;
}
int TopOf(const CapturedTile& t) {
  return t.minY - kScreenCentreY;
}

// A rectangle in the x, y, w, h keys that the sheet's frame and spriteSourceSize entries use.
Json Rect(int x, int y, int w, int h) {
  return Json{{"x", x}, {"y", y}, {"w", w}, {"h", h}};
}

}  // namespace

// Resizes out to width*zoom and fills each run of zoom bytes with one source pixel: width 3 and
// zoom 2 turn {a,b,c} into {a,a,b,b,c,c}. The caller reuses out across rows.
void EnlargeRow(const uint8_t* source, int width, int zoom, std::vector<uint8_t>& out) {
  out.resize(static_cast<size_t>(width) * static_cast<size_t>(zoom));
  for (int x = 0; x < width; ++x) {
    std::fill_n(out.begin() + static_cast<ptrdiff_t>(x) * zoom, zoom, source[x]);
  }
}

// Rounds to the nearest millisecond by adding half of fps before the integer division: fps 12
// gives (1000+6)/12 = 83, and fps 8 gives 125. fps must be positive, and the constructor clamps it
// to at least 1.
int FrameDurationMs(int fps) {
  return (1000 + fps / 2) / fps;
}

// Rounds the milliseconds to the nearest ten before dividing: 83 ms gives (83+5)/10 = 8
// hundredths, and fps 50 gives 20 ms and so 2.
int FrameDelayCentiseconds(int fps) {
  return (FrameDurationMs(fps) + 5) / 10;
}

AnimationSheets::AnimationSheets(const AnimationOutputs& outputs, const std::string& artFile,
                                 const Palette& palette)
    : outputs_(outputs), registers_(PaletteRegisters(palette)) {
  // The command line keeps both in range; a job built elsewhere is held there too.
  outputs_.zoom = std::clamp(outputs_.zoom, 1, kMaxAnimationZoom);
  outputs_.fps = std::clamp(outputs_.fps, 1, kMaxAnimationFps);
  // An artFile with no directory part has an empty parent, so the folders become the relative
  // paths atlas and gif.
  const std::filesystem::path beside = std::filesystem::path(artFile).parent_path();
  atlasDirectory_ = (beside / "atlas").string();
  gifDirectory_ = (beside / "gif").string();
}

bool AnimationSheets::Begin(std::string* error) {
  // Clears the captures, the queued files and the stream offset, so Add counts from byte zero
  // again.
  placed_.clear();
  pending_.clear();
  streamBytes_ = 0;
  auto make = [&](bool wanted, const std::string& directory, const char* what) {
    if (!wanted) return true;
    // Only the folder itself: the ART file's folder must exist already, as it does for the ART
    // file, so a failing export leaves no new folders behind.
    std::string why;
    bool made = false;
    if (MakeFolder(directory, &why, &made)) {
      // Only a folder this call actually created is remembered, so the destructor never removes
      // one that existed before.
      if (made) made_.push_back(directory);
      return true;
    }
    if (error) *error = directory + ": cannot create the " + what + " directory: " + why;
    return false;
  };
  // Short-circuits: when the atlas folder fails, the gif folder is not attempted.
  return make(outputs_.atlas, atlasDirectory_, "atlas") && make(outputs_.gif, gifDirectory_, "gif");
}

void AnimationSheets::Add(const CapturedTile& tile, int frame, int view) {
  if (!Enabled()) return;
  // at is the sum of the earlier tiles' pixel counts, which matches the stream only when every
  // appended tile passes through Add in order. Tiles of 10x20 and then 5x5 get at 0 and at 200,
  // and an empty tile adds 0.
  placed_.push_back({tile, frame, view, streamBytes_});
  streamBytes_ += static_cast<uint64_t>(tile.width) * static_cast<uint64_t>(tile.height);
}

bool AnimationSheets::Write(const std::string& path, const std::string& content,
                            std::string* error) {
  // Checked before every file, so a stop takes effect between files; files already queued stay in
  // pending_ until the destructor drops them.
  if (const int signal = endSignal_ ? endSignal_() : 0; signal != 0) {
    if (error) *error = StoppedExportMessage(signal);
    return false;
  }
  FileReplacement file;
  if (!file.Open(path, error) || !file.Write(content.data(), content.size(), error) ||
      !file.Prepare(error)) {
    return false;
  }
  // The prepared replacement is moved in, not renamed; HandOver gives it to the set that puts it
  // in place.
  pending_.push_back(std::move(file));
  return true;
}

bool AnimationSheets::Finish(const TileWriter& tiles, std::string* error) {
  if (!Enabled()) return true;
  const auto& animations = kNamedAnimations;
  // One list per named animation, each pointing into placed_, so placed_ must stay unchanged until
  // every WriteAnimation call has returned.
  std::vector<std::vector<const Placed*>> byAnimation(animations.size());
  for (const Placed& p : placed_) {
    const int animation = AnimationOfFrame(p.frame);
    // Frames outside every named animation get a negative index and appear in no atlas.
    if (animation >= 0) byAnimation[static_cast<size_t>(animation)].push_back(&p);
  }
  for (size_t i = 0; i < animations.size(); ++i) {
    if (byAnimation[i].empty()) continue;
    // An animation with no captured frame writes no files; the first failure stops the animations
    // after it.
    if (!WriteAnimation(tiles, animations[i], byAnimation[i], error)) return false;
  }
  return true;
}

bool AnimationSheets::WriteAnimation(const TileWriter& tiles, const NamedAnimation& animation,
                                     const std::vector<const Placed*>& placed, std::string* error) {
  // The canvas takes in every picture of the animation and the anchor pixel itself.
  Layout layout;
  // Starting right and bottom at 1, with left and top at 0, keeps the anchor pixel inside the
  // canvas. Example: tiles at LeftOf -10 with width 30 and at LeftOf 5 with width 10 give left
  // -10, right 20 and width 30; with no non-empty tile the canvas is 1x1.
  int right = 1, bottom = 1;
  for (const Placed* p : placed) {
    layout.views = std::max(layout.views, p->view + 1);
    // A new column is opened only when the frame differs from the last one, so the tiles of one
    // frame must arrive together.
    if (layout.frames.empty() || layout.frames.back() != p->frame)
      layout.frames.push_back(p->frame);
    // An empty tile still counts its view and its frame but adds nothing to the bounds.
    if (p->tile.width == 0 || p->tile.height == 0) continue;
    layout.left = std::min(layout.left, LeftOf(p->tile));
    layout.top = std::min(layout.top, TopOf(p->tile));
    right = std::max(right, LeftOf(p->tile) + p->tile.width);
    bottom = std::max(bottom, TopOf(p->tile) + p->tile.height);
  }
  layout.width = right - layout.left;
  layout.height = bottom - layout.top;
  layout.cells.assign(static_cast<size_t>(layout.views) * layout.frames.size(), nullptr);
  for (const Placed* p : placed) {
    // The column is found by a linear search of the frame list.
    const auto column = std::find(layout.frames.begin(), layout.frames.end(), p->frame);
    layout.cells[static_cast<size_t>(p->view) * layout.frames.size() +
                 static_cast<size_t>(column - layout.frames.begin())] = p;
  }

  // The atlas at one pixel per tile pixel; the zoom is applied row by row as it is encoded.
  const int atlasWidth = layout.columns() * layout.width;
  const int atlasHeight = layout.views * layout.height;
  // The background colour fills every pixel that no tile covers, and the same colour is passed to
  // the PNG encoder.
  std::vector<uint8_t> atlas(static_cast<size_t>(atlasWidth) * static_cast<size_t>(atlasHeight),
                             kBackgroundColour);
  std::vector<uint8_t> columns;
  for (int row = 0; row < layout.views; ++row) {
    for (int column = 0; column < layout.columns(); ++column) {
      const Placed* p = layout.At(row, column);
      // Empty captures are skipped because they have no pixels in the stream.
      if (p == nullptr || p->tile.width == 0) continue;
      const CapturedTile& t = p->tile;
      // The stream holds each tile column by column.
      columns.resize(static_cast<size_t>(t.width) * static_cast<size_t>(t.height));
      // Reads from the offset Add recorded; the columns buffer is reused across tiles.
      if (!ReadTileStream(tiles, p->at, columns.data(), columns.size(), error)) return false;
      // The tile's crop box, moved from the canvas corner into its cell: with layout.left -10,
      // LeftOf 5 and column 2 of width 30, originX is 60 + 15 = 75.
      const int originX = column * layout.width + LeftOf(t) - layout.left;
      const int originY = row * layout.height + TopOf(t) - layout.top;
      for (int x = 0; x < t.width; ++x) {
        for (int y = 0; y < t.height; ++y) {
          // Transposes the tile: stream index x*height+y, in column order, becomes a row-major
          // atlas index.
          atlas[static_cast<size_t>(originY + y) * static_cast<size_t>(atlasWidth) +
                static_cast<size_t>(originX + x)] =
              columns[static_cast<size_t>(x) * static_cast<size_t>(t.height) +
                      static_cast<size_t>(y)];
        }
      }
    }
  }

  const int zoom = outputs_.zoom;
  if (outputs_.atlas) {
    const std::string stem = atlasDirectory_ + "/" + LowerCaseName(animation);
    std::string png;
    std::string why;
    std::vector<uint8_t> line;
    // Output row y reads atlas row y/zoom, so each source row is emitted zoom times. The returned
    // pointer is into line, which the next call overwrites.
    const PngRow zoomedRow = [&](int y) {
      EnlargeRow(atlas.data() + static_cast<size_t>(y / zoom) * static_cast<size_t>(atlasWidth),
                 atlasWidth, zoom, line);
      return line.data();
    };
    // The zoomed image is never held whole, because rows are produced on demand for the encoder.
    if (!EncodeIndexedPngRows(atlasWidth * zoom, atlasHeight * zoom, zoomedRow, registers_,
                              kBackgroundColour, &png, &why)) {
      if (error) *error = stem + ".png: " + why;
      return false;
    }
    if (!Write(stem + ".png", png, error)) return false;

    const int duration = FrameDurationMs(outputs_.fps);
    const int sourceWidth = layout.width * zoom;
    // sourceSize is the whole cell, zoomed; with left -10 and width 30 the anchor's x below is
    // 10/30, about 0.333.
    const int sourceHeight = layout.height * zoom;
    // The anchor within the cell, from 0 to 1 of its size: the same in every frame.
    const Json anchor = {{"x", static_cast<double>(-layout.left) / layout.width},
                         {"y", static_cast<double>(-layout.top) / layout.height}};
    Json frames = Json::array();
    Json tags = Json::array();
    for (int row = 0; row < layout.views; ++row) {
      const int cells = layout.CellsInRow(row);
      // A view whose first cell is empty gets no tag and no frames.
      if (cells == 0) continue;
      const std::string tag = LowerCaseName(animation) + "-" + std::to_string(row);
      // from and to index the frames array: a view with 4 cells, added after 8 frames are already
      // listed, spans 8 to 11.
      tags.push_back({{"name", tag},
                      {"from", frames.size()},
                      {"to", frames.size() + static_cast<size_t>(cells) - 1},
                      {"direction", "forward"}});
      for (int column = 0; column < cells; ++column) {
        // CellsInRow ensures that every column below cells holds a non-null cell.
        const CapturedTile& t = layout.At(row, column)->tile;
        const int cellX = column * layout.width * zoom;
        const int cellY = row * layout.height * zoom;
        // An empty picture still has its frame: one transparent pixel in the corner of its cell.
        const bool empty = t.width == 0 || t.height == 0;
        // Offsets within the cell are the zoomed distances, in tile pixels, from the canvas
        // corner.
        const int x = empty ? 0 : (LeftOf(t) - layout.left) * zoom;
        const int y = empty ? 0 : (TopOf(t) - layout.top) * zoom;
        const int w = empty ? 1 : t.width * zoom;
        const int h = empty ? 1 : t.height * zoom;
        frames.push_back({{"filename", tag + "-" + std::to_string(column)},
                          {"frame", Rect(cellX + x, cellY + y, w, h)},
                          {"rotated", false},
                          {"trimmed", x != 0 || y != 0 || w != sourceWidth || h != sourceHeight},
                          {"spriteSourceSize", Rect(x, y, w, h)},
                          {"sourceSize", {{"w", sourceWidth}, {"h", sourceHeight}}},
                          {"pivot", anchor},
                          {"anchor", anchor},  // the same point, under the name some engines read
                          {"duration", duration}});
      }
    }
    const Json document = {{"frames", frames},
                           {"meta",
                            {{"app", "kelvo"},
                             {"version", KELVO_VERSION},
                             {"image", LowerCaseName(animation) + ".png"},
                             {"format", "I8"},
                             {"size", {{"w", atlasWidth * zoom}, {"h", atlasHeight * zoom}}},
                             {"scale", std::to_string(zoom)},
                             {"frameTags", tags}}}};
    // Written tab-indented, one tab per level, and ended with a newline.
    if (!Write(stem + ".json", document.dump(1, '\t') + "\n", error)) return false;
  }
  // The GIFs are built from the unzoomed atlas and the same layout, and only when they were asked
  // for.
  return !outputs_.gif || WriteGifs(animation, layout, atlas, error);
}

AnimationSheets::~AnimationSheets() {
  pending_.clear();  // the temporaries first: a folder made here is empty again after them
  // Unless Keep was called, the folders recorded in made_ go to RemoveEmptyFolders.
  if (!kept_) RemoveEmptyFolders(made_);
}

// Accepts the stem, then optionally a '-' with at least one digit, then the folder's extension.
// With the stem walk, walk.png, walk-0.json and walk-12.gif match, but walk-.png and walk-x.png do
// not. A name that fails one stem is still tried against the others.
bool PreviewFileName(const std::string& name, bool gif) {
  for (const NamedAnimation& animation : kNamedAnimations) {
    const std::string stem = LowerCaseName(animation);
    if (!name.starts_with(stem)) continue;
    std::string_view rest = std::string_view(name).substr(stem.size());
    if (rest.starts_with('-')) {
      const size_t digits = rest.find_first_not_of("0123456789", 1);
      // digits is 1 when no digit follows the '-' and npos when only digits follow, and neither
      // leaves room for an extension.
      if (digits == 1 || digits == std::string_view::npos) continue;
      rest.remove_prefix(digits);
    }
    if (gif ? rest == ".gif" : (rest == ".png" || rest == ".json")) return true;
  }
  return false;
}

bool AnimationSheets::HandOver(FileSetReplacement& set, std::string* error) {
  // Full paths of this run's files, compared below with folder + "/" + name; Write builds its
  // paths the same way.
  std::vector<std::string> written;
  for (FileReplacement& file : pending_) {
    written.push_back(file.target());
    set.Adopt(std::move(file));
  }
  pending_.clear();
  // The atlas folder first, then the gif folder, each only when its output was asked for.
  for (const bool gif : {false, true}) {
    if (!(gif ? outputs_.gif : outputs_.atlas)) continue;
    const std::string& folder = gif ? gifDirectory_ : atlasDirectory_;
    std::vector<std::string> names;
    // When a folder cannot be listed this returns false, but the pending files have already been
    // adopted by set.
    if (!RegularFilesIn(folder, &names, error)) return false;
    for (const std::string& name : names) {
      const std::string path = folder + "/" + name;
      if (PreviewFileName(name, gif) &&
          std::find(written.begin(), written.end(), path) == written.end()) {
        // The removal is handed to set along with the files, and only for a name this run did not
        // write.
        set.Remove(path);
      }
    }
  }
  return true;
}

}  // namespace kelvo
