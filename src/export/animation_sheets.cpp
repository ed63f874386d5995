#include "export/animation_sheets.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/folders.h"
#include "platform/png_image.h"

namespace kelvo {

namespace {

using Json = nlohmann::ordered_json;  // keys in the order engines' importers show them

Json Rect(int x, int y, int w, int h) {
  return Json{{"x", x}, {"y", y}, {"w", w}, {"h", h}};
}

// Where a cell of the atlas went: its page and the corner of its picture area there.
struct CellPlace {
  int row = 0;  // in the layout
  int column = 0;
  int page = 0;
  int x = 0;
  int y = 0;
};

// One tag: a row of the layout, its cells from the first column on.
struct TagPlan {
  int row = 0;
  int cells = 0;
  int first = 0;  // the number of its first frame
  int page = 0;   // the page its first frame is on
};

}  // namespace

namespace {

// A fixed factor lets the compiler write each pixel's copies as plain stores, not a call apiece.
template <int kZoom>
void EnlargeBy(const uint8_t* source, int width, uint8_t* out) {
  for (int x = 0; x < width; ++x, out += kZoom) {
    for (int k = 0; k < kZoom; ++k) out[k] = source[x];
  }
}

}  // namespace

void EnlargeRowInto(const uint8_t* source, int width, int zoom, uint8_t* out) {
  switch (zoom) {
    case 1:
      std::copy_n(source, width, out);
      return;
    case 2:
      EnlargeBy<2>(source, width, out);
      return;
    case 3:
      EnlargeBy<3>(source, width, out);
      return;
    case 4:
      EnlargeBy<4>(source, width, out);
      return;
    case 5:
      EnlargeBy<5>(source, width, out);
      return;
    case 6:
      EnlargeBy<6>(source, width, out);
      return;
    case 7:
      EnlargeBy<7>(source, width, out);
      return;
    case 8:
      EnlargeBy<8>(source, width, out);
      return;
    default:
      for (int x = 0; x < width; ++x) {
        std::fill_n(out + static_cast<ptrdiff_t>(x) * zoom, zoom, source[x]);
      }
  }
}

void EnlargeRow(const uint8_t* source, int width, int zoom, std::vector<uint8_t>& out) {
  out.resize(static_cast<size_t>(width) * static_cast<size_t>(zoom));
  EnlargeRowInto(source, width, zoom, out.data());
}

double ViewDegrees(int spin) {
  return static_cast<double>(spin & 0xFF) * 360.0 / 256.0;
}

std::vector<double> MirroredDegrees(int spin, bool halfTurn) {
  const int turn = spin & 0xFF;
  if (!halfTurn || turn == 0 || turn >= 128) return {};
  return {360.0 - ViewDegrees(turn)};
}

int FrameDurationMs(int fps) {
  return (1000 + fps / 2) / fps;
}

int FrameDelayCentiseconds(int fps) {
  return (FrameDurationMs(fps) + 5) / 10;
}

AnimationSheets::AnimationSheets(const AnimationOutputs& outputs, const std::string& artFile,
                                 const Palette& palette, const AnimationList& animations,
                                 int anchorX, std::vector<int> anchorRows)
    : outputs_(outputs),
      anchorX_(anchorX),
      anchorRows_(std::move(anchorRows)),
      registers_(PaletteRegisters(palette)),
      animations_(animations) {
  // The command line keeps them in range; a job built elsewhere is held there too.
  outputs_.zoom = std::clamp(outputs_.zoom, 1, kMaxAnimationZoom);
  outputs_.fps = std::clamp(outputs_.fps, 1, kMaxAnimationFps);
  outputs_.padding = std::clamp(outputs_.padding, 0, kMaxAtlasPadding);
  outputs_.maxSize = std::clamp(outputs_.maxSize, kMinAtlasMaxSize, kMaxAtlasMaxSize);
  const std::filesystem::path beside = std::filesystem::path(artFile).parent_path();
  atlasDirectory_ = (beside / "atlas").string();
  gifDirectory_ = (beside / "gif").string();
}

bool AnimationSheets::Begin(std::string* error) {
  placed_.clear();
  pending_.clear();
  streamBytes_ = 0;
  nextFrameName_ = 0;
  auto make = [&](bool wanted, const std::string& directory, const char* what) {
    if (!wanted) return true;
    // Only the folder itself: the ART file's folder must exist already, as it does for the ART
    // file, so a failing export leaves no new folders behind.
    std::string why;
    bool made = false;
    if (MakeFolder(directory, &why, &made)) {
      if (made) made_.push_back(directory);
      return true;
    }
    if (error) *error = directory + ": cannot create the " + what + " directory: " + why;
    return false;
  };
  return make(outputs_.atlas, atlasDirectory_, "atlas") && make(outputs_.gif, gifDirectory_, "gif");
}

void AnimationSheets::Add(const CapturedTile& tile, int frame, int view, int spin) {
  if (!Enabled()) return;
  placed_.push_back({tile, frame, view, spin, streamBytes_});
  streamBytes_ += static_cast<uint64_t>(tile.width) * static_cast<uint64_t>(tile.height);
}

bool AnimationSheets::Write(const std::string& path, const std::string& content,
                            std::string* error) {
  if (const int signal = endSignal_ ? endSignal_() : 0; signal != 0) {
    if (error) *error = StoppedExportMessage(signal);
    return false;
  }
  FileReplacement file;
  if (!file.Open(path, error) || !file.Write(content.data(), content.size(), error) ||
      !file.Prepare(error)) {
    return false;
  }
  pending_.push_back(std::move(file));
  return true;
}

bool AnimationSheets::Finish(const TileWriter& tiles, std::string* error) {
  if (!Enabled()) return true;
  const AnimationList& animations = animations_;
  std::vector<std::vector<const Placed*>> byAnimation(animations.size());
  for (const Placed& p : placed_) {
    const int animation = animations.Of(p.frame);
    if (animation >= 0) byAnimation[static_cast<size_t>(animation)].push_back(&p);
  }
  for (size_t i = 0; i < animations.size(); ++i) {
    if (byAnimation[i].empty()) continue;
    if (!WriteAnimation(tiles, animations[i], byAnimation[i], error)) return false;
  }
  return true;
}

bool AnimationSheets::WriteAnimation(const TileWriter& tiles, const NamedAnimation& animation,
                                     const std::vector<const Placed*>& placed, std::string* error) {
  // The canvas takes in every picture of the animation and the anchor pixel itself.
  Layout layout;
  int right = 1, bottom = 1;
  for (const Placed* p : placed) {
    layout.views = std::max(layout.views, p->view + 1);
    if (layout.spins.size() < static_cast<size_t>(layout.views)) {
      layout.spins.resize(static_cast<size_t>(layout.views), 0);
    }
    layout.spins[static_cast<size_t>(p->view)] = p->spin;
    if (layout.frames.empty() || layout.frames.back() != p->frame)
      layout.frames.push_back(p->frame);
    if (p->tile.width == 0 || p->tile.height == 0) continue;
    layout.left = std::min(layout.left, LeftOf(p->tile));
    layout.top = std::min(layout.top, TopOf(p->tile, p->view));
    right = std::max(right, LeftOf(p->tile) + p->tile.width);
    bottom = std::max(bottom, TopOf(p->tile, p->view) + p->tile.height);
  }
  layout.width = right - layout.left;
  layout.height = bottom - layout.top;
  layout.cells.assign(static_cast<size_t>(layout.views) * layout.frames.size(), nullptr);
  for (const Placed* p : placed) {
    const auto column = std::find(layout.frames.begin(), layout.frames.end(), p->frame);
    layout.cells[static_cast<size_t>(p->view) * layout.frames.size() +
                 static_cast<size_t>(column - layout.frames.begin())] = p;
  }

  // The atlas at one pixel per tile pixel; the zoom is applied row by row as it is encoded.
  const int atlasWidth = layout.columns() * layout.width;
  const int atlasHeight = layout.views * layout.height;
  std::vector<uint8_t> atlas(static_cast<size_t>(atlasWidth) * static_cast<size_t>(atlasHeight),
                             kBackgroundColour);
  std::vector<uint8_t> columns;
  for (int row = 0; row < layout.views; ++row) {
    for (int column = 0; column < layout.columns(); ++column) {
      const Placed* p = layout.At(row, column);
      if (p == nullptr || p->tile.width == 0) continue;
      const CapturedTile& t = p->tile;
      // The stream holds each tile column by column.
      columns.resize(static_cast<size_t>(t.width) * static_cast<size_t>(t.height));
      if (!ReadTileStream(tiles, p->at, columns.data(), columns.size(), error)) return false;
      const int originX = column * layout.width + LeftOf(t) - layout.left;
      const int originY = row * layout.height + TopOf(t, row) - layout.top;
      for (int x = 0; x < t.width; ++x) {
        for (int y = 0; y < t.height; ++y) {
          atlas[static_cast<size_t>(originY + y) * static_cast<size_t>(atlasWidth) +
                static_cast<size_t>(originX + x)] =
              columns[static_cast<size_t>(x) * static_cast<size_t>(t.height) +
                      static_cast<size_t>(y)];
        }
      }
    }
  }

  if (outputs_.atlas && !WriteAtlas(animation, layout, atlas, error)) return false;
  return !outputs_.gif || WriteGifs(animation, layout, atlas, error);
}

bool AnimationSheets::WriteAtlas(const NamedAnimation& animation, const Layout& layout,
                                 const std::vector<uint8_t>& atlas, std::string* error) {
  const int zoom = outputs_.zoom;
  const int padding = outputs_.padding;
  const int maxSize = outputs_.maxSize;
  // Each picture may spread into half the padding around it, so neighbours never meet inside a
  // picture's own border.
  const int extrude = outputs_.extrude ? padding / 2 : 0;
  const int atlasWidth = layout.columns() * layout.width;  // of the one-to-one atlas
  const std::string name = LowerCaseName(animation);
  const std::string stem = atlasDirectory_ + "/" + name;
  const int cellWidth = layout.width * zoom;
  const int cellHeight = layout.height * zoom;
  const int pitchX = cellWidth + padding;
  const int pitchY = cellHeight + padding;

  // The tags, and where every cell goes: on one page the layout as it is; past the largest size
  // as many columns as fit, each tag starting a grid row, and a new page when a tag no longer
  // fits whole on this one (a tag taller than a page goes on over the next ones).
  std::vector<TagPlan> tags;
  for (int row = 0; row < layout.views; ++row) {
    const int cells = layout.CellsInRow(row);
    if (cells == 0) continue;
    tags.push_back({row, cells, nextFrameName_, 0});
    nextFrameName_ += cells;
  }
  std::vector<CellPlace> places;
  struct PageSize {
    int columns = 0;
    int rows = 0;
  };
  std::vector<PageSize> pages(1);
  if (padding + layout.columns() * pitchX <= maxSize &&
      padding + layout.views * pitchY <= maxSize) {
    pages[0] = {layout.columns(), layout.views};
    for (const TagPlan& tag : tags) {
      for (int column = 0; column < tag.cells; ++column) {
        places.push_back(
            {tag.row, column, 0, padding + column * pitchX, padding + tag.row * pitchY});
      }
    }
  } else {
    const int fitX = (maxSize - padding) / pitchX;
    const int fitY = (maxSize - padding) / pitchY;
    if (fitX < 1 || fitY < 1) {
      if (error) {
        *error = stem + ".png: one picture of " + std::to_string(cellWidth) + " x " +
                 std::to_string(cellHeight) + " pixels with its padding does not fit in " +
                 std::to_string(maxSize) + " x " + std::to_string(maxSize) + " (--max-size)";
      }
      return false;
    }
    const int columns = std::min(layout.columns(), fitX);
    for (TagPlan& tag : tags) {
      const int rowsNeeded = (tag.cells + columns - 1) / columns;
      if (pages.back().rows > 0 && pages.back().rows + std::min(rowsNeeded, fitY) > fitY) {
        pages.emplace_back();
      }
      tag.page = static_cast<int>(pages.size()) - 1;
      for (int column = 0; column < tag.cells; ++column) {
        if (column % columns == 0 && column > 0 && pages.back().rows == fitY) pages.emplace_back();
        if (column % columns == 0) ++pages.back().rows;
        PageSize& page = pages.back();
        const int gridX = column % columns;
        page.columns = std::max(page.columns, gridX + 1);
        places.push_back({tag.row, column, static_cast<int>(pages.size()) - 1,
                          padding + gridX * pitchX, padding + (page.rows - 1) * pitchY});
      }
    }
  }
  auto pageName = [&](int page) { return page == 0 ? name : name + "-" + std::to_string(page); };

  // A frame's picture within its cell, in atlas pixels; an empty picture still has its frame:
  // one transparent pixel in the corner of its cell.
  struct Box {
    int x, y, w, h;
    bool empty;
  };
  auto boxOf = [&](const CapturedTile& t, int row) {
    if (t.width == 0 || t.height == 0) return Box{0, 0, 1, 1, true};
    return Box{(LeftOf(t) - layout.left) * zoom, (TopOf(t, row) - layout.top) * zoom,
               t.width * zoom, t.height * zoom, false};
  };

  // The pictures, a row at a time from the one-to-one atlas.
  const PngPixels pixels = outputs_.rgba ? PngPixels::kRgba : PngPixels::kIndexed;
  for (int page = 0; page < static_cast<int>(pages.size()); ++page) {
    const int width = padding + pages[static_cast<size_t>(page)].columns * pitchX;
    const int height = padding + pages[static_cast<size_t>(page)].rows * pitchY;
    // The page's cells by grid row.
    std::vector<std::vector<const CellPlace*>> gridRows(
        static_cast<size_t>(pages[static_cast<size_t>(page)].rows));
    for (const CellPlace& place : places) {
      if (place.page == page)
        gridRows[static_cast<size_t>((place.y - padding) / pitchY)].push_back(&place);
    }
    std::vector<uint8_t> line(static_cast<size_t>(width));
    // Which one-to-one row each cell of the last row came from: a zoomed row repeats it.
    std::vector<const uint8_t*> sources;
    std::vector<const uint8_t*> lastSources;
    bool drawn = false;
    const PngRow pageRow = [&](int y) {
      sources.clear();
      const int fromTop = y - padding + extrude;
      const bool inGrid = fromTop >= 0 && fromTop / pitchY < static_cast<int>(gridRows.size());
      const auto& cells = gridRows[inGrid ? static_cast<size_t>(fromTop / pitchY) : 0];
      for (const CellPlace* place : cells) {
        const Box box = boxOf(layout.At(place->row, place->column)->tile, place->row);
        const int inCell = y - place->y;
        if (!inGrid || box.empty || inCell < box.y - extrude || inCell >= box.y + box.h + extrude) {
          sources.push_back(nullptr);
          continue;
        }
        const int sourceY =
            place->row * layout.height + std::clamp(inCell, box.y, box.y + box.h - 1) / zoom;
        sources.push_back(atlas.data() +
                          static_cast<size_t>(sourceY) * static_cast<size_t>(atlasWidth) +
                          static_cast<size_t>(place->column * layout.width + box.x / zoom));
      }
      if (drawn && sources == lastSources) return line.data();
      std::fill(line.begin(), line.end(), kBackgroundColour);
      for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i] == nullptr) continue;
        const CellPlace* place = cells[i];
        const Box box = boxOf(layout.At(place->row, place->column)->tile, place->row);
        uint8_t* out = line.data() + place->x + box.x;
        EnlargeRowInto(sources[i], box.w / zoom, zoom, out);
        std::fill(out - extrude, out, out[0]);
        std::fill(out + box.w, out + box.w + extrude, out[box.w - 1]);
      }
      lastSources.swap(sources);
      drawn = true;
      return line.data();
    };
    std::string png;
    std::string why;
    const std::string path = atlasDirectory_ + "/" + pageName(page) + ".png";
    if (!EncodePngRows(width, height, pageRow, registers_, kBackgroundColour, pixels, &png, &why,
                       PngPacking::kFast)) {
      if (error) *error = path + ": " + why;
      return false;
    }
    if (!Write(path, png, error)) return false;
  }

  // The JSON: frames named by their number, in tag order, each tag a view. The numbers go on
  // from one animation's atlas to the next: readers that keep every frame of every atlas under
  // its name in one place (Pixi) find each name once, and a tag's frames are still numbered
  // from..to, as Aseprite's readers (Phaser) look them up.
  const int duration = FrameDurationMs(outputs_.fps);
  // The pivot within the cell, from 0 to 1 of its size: the same in every frame.
  const Json pivot = {{"x", static_cast<double>(-layout.left) / layout.width},
                      {"y", static_cast<double>(-layout.top) / layout.height}};
  const bool halfTurn = std::all_of(layout.spins.begin(), layout.spins.end(),
                                    [](int spin) { return (spin & 0xFF) <= 128; }) &&
                        !layout.spins.empty() && (layout.spins.back() & 0xFF) == 128;
  std::vector<Json> pageFrames(pages.size(), Json::object());
  std::vector<Json> arrayFrames(pages.size(), Json::array());
  std::vector<Json> pageTags(pages.size(), Json::array());
  std::vector<Json> pageAnimations(pages.size(), Json::object());
  size_t at = 0;
  for (const TagPlan& tag : tags) {
    const int spin = layout.spins[static_cast<size_t>(tag.row)];
    const std::string tagName = name + "-" + std::to_string(tag.row);
    Json names = Json::array();
    for (int column = 0; column < tag.cells; ++column, ++at) {
      const CellPlace& place = places[at];
      const Box box = boxOf(layout.At(tag.row, column)->tile, tag.row);
      const std::string frameName = std::to_string(tag.first + column);
      names.push_back(frameName);
      const Json frame = {
          {"frame", Rect(place.x + box.x, place.y + box.y, box.w, box.h)},
          {"rotated", false},
          {"trimmed", box.x != 0 || box.y != 0 || box.w != cellWidth || box.h != cellHeight},
          {"spriteSourceSize", Rect(box.x, box.y, box.w, box.h)},
          {"sourceSize", {{"w", cellWidth}, {"h", cellHeight}}},
          {"pivot", pivot},
          {"anchor", pivot},  // the same point, under the name some engines read
          {"duration", duration}};
      pageFrames[static_cast<size_t>(place.page)][frameName] = frame;
      Json named = {{"filename", frameName}};
      named.update(frame);
      arrayFrames[static_cast<size_t>(place.page)].push_back(std::move(named));
    }
    pageTags[static_cast<size_t>(tag.page)].push_back(
        {{"name", tagName},
         {"from", tag.first},
         {"to", tag.first + tag.cells - 1},
         {"direction", "forward"},
         {"angle", ViewDegrees(spin)},
         {"mirrors", MirroredDegrees(spin, halfTurn)}});
    pageAnimations[static_cast<size_t>(tag.page)][tagName] = std::move(names);
  }
  const char* format = outputs_.rgba ? "RGBA8888" : "I8";
  for (size_t page = 0; page < pages.size(); ++page) {
    const int width = padding + pages[page].columns * pitchX;
    const int height = padding + pages[page].rows * pitchY;
    Json meta = {{"app", "kelvo"},
                 {"version", KELVO_VERSION},
                 {"image", pageName(static_cast<int>(page)) + ".png"},
                 {"format", format},
                 {"size", {{"w", width}, {"h", height}}},
                 // The pictures are shown as they are, zoomed: a reader that takes the scale as the
                 // picture's resolution (Pixi) would shrink them back to the tiles' size.
                 {"scale", "1"},
                 {"frameTags", pageTags[page]}};
    Json document = {{"frames", pageFrames[page]}, {"animations", pageAnimations[page]}};
    if (page == 0 && pages.size() > 1) {
      // The other pages, for readers that follow them from the first (Pixi), and every page with
      // its frames in one list (Phaser's multi-atlas).
      Json related = Json::array();
      Json textures = Json::array();
      for (size_t other = 0; other < pages.size(); ++other) {
        if (other > 0) related.push_back(pageName(static_cast<int>(other)) + ".json");
        textures.push_back({{"image", pageName(static_cast<int>(other)) + ".png"},
                            {"format", format},
                            {"size",
                             {{"w", padding + pages[other].columns * pitchX},
                              {"h", padding + pages[other].rows * pitchY}}},
                            {"scale", 1},
                            {"frames", arrayFrames[other]}});
      }
      meta["related_multi_packs"] = related;
      document["textures"] = textures;
    }
    document["meta"] = meta;
    const std::string path = atlasDirectory_ + "/" + pageName(static_cast<int>(page)) + ".json";
    if (!Write(path, document.dump(1, '\t') + "\n", error)) return false;
  }
  return true;
}

AnimationSheets::~AnimationSheets() {
  pending_.clear();  // the temporaries first: a folder made here is empty again after them
  if (!kept_) RemoveEmptyFolders(made_);
}

bool PreviewFileName(const std::string& name, bool gif) {
  for (const NamedAnimation& animation : kNamedAnimations) {
    const std::string stem = LowerCaseName(animation);
    if (!name.starts_with(stem)) continue;
    std::string_view rest = std::string_view(name).substr(stem.size());
    if (rest.starts_with('-')) {
      const size_t digits = rest.find_first_not_of("0123456789", 1);
      if (digits == 1 || digits == std::string_view::npos) continue;
      rest.remove_prefix(digits);
    }
    if (gif ? rest == ".gif" : (rest == ".png" || rest == ".json")) return true;
  }
  return false;
}

bool AnimationSheets::HandOver(FileSetReplacement& set, std::string* error) {
  std::vector<std::string> written;
  for (FileReplacement& file : pending_) {
    written.push_back(file.target());
    set.Adopt(std::move(file));
  }
  pending_.clear();
  for (const bool gif : {false, true}) {
    if (!(gif ? outputs_.gif : outputs_.atlas)) continue;
    const std::string& folder = gif ? gifDirectory_ : atlasDirectory_;
    std::vector<std::string> names;
    if (!RegularFilesIn(folder, &names, error)) return false;
    for (const std::string& name : names) {
      const std::string path = folder + "/" + name;
      if (PreviewFileName(name, gif) &&
          std::find(written.begin(), written.end(), path) == written.end()) {
        set.Remove(path);
      }
    }
  }
  return true;
}

}  // namespace kelvo
