#include "export/tile_pictures.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "model/animations.h"
#include "platform/file_replace.h"
#include "platform/folders.h"
#include "platform/png_image.h"

namespace kelvo {

namespace {

// Screen box of a tile as the engine places it: its centre sits the offsets away from the anchor.
int LeftOf(const CapturedTile& t) {
  return -t.xOffset - (t.width - 1) / 2;
}
int TopOf(const CapturedTile& t) {
  return -t.yOffset - (t.height - 1) / 2;
}

}  // namespace

bool TilePictures::Write(const std::string& name, std::string_view content, std::string* error) {
  FileReplacement file;
  if (!file.Open(directory_ + "/" + name, error) ||
      !file.Write(content.data(), content.size(), error) || !file.Prepare(error)) {
    return false;
  }
  pending_.push_back(std::move(file));
  return true;
}

bool TilePictures::WritePng(const std::string& name, int width, int height, const uint8_t* pixels,
                            std::string* error) {
  std::string png;
  std::string why;
  if (!EncodeIndexedPng(width, height, pixels, registers_, kBackgroundColour, &png, &why)) {
    if (error) *error = directory_ + "/" + name + ": " + why;
    return false;
  }
  return Write(name, png, error);
}

void TilePictures::HandOver(FileSetReplacement& set) {
  for (FileReplacement& file : pending_) set.Adopt(std::move(file));
  pending_.clear();
}

TilePictures::~TilePictures() {
  pending_.clear();  // the temporaries first: a folder made here is empty again after them
  if (!kept_) RemoveEmptyFolders(made_);
}

TilePictures::TilePictures(std::string directory, const Palette& palette, int16_t firstTileNumber)
    : directory_(std::move(directory)),
      registers_(PaletteRegisters(palette)),
      firstTileNumber_(firstTileNumber) {}

bool TilePictures::Begin(std::string* error) {
  if (directory_.empty()) return true;
  // The missing parents first; then the folder itself must be a folder, as any existing one is.
  if (!MakeFolders(directory_, made_, error)) return false;
  bool made = false;
  if (std::string why; !MakeFolder(directory_, &why, &made)) {
    if (error) *error = directory_ + ": cannot create the picture directory: " + why;
    return false;
  }
  if (made) made_.push_back(directory_);
  pending_.clear();
  listing_ = "tile\tslot\tframe\tlabel\tview\tangle\twidth\theight\tx_offset\ty_offset\n";
  placed_.clear();
  return true;
}

bool TilePictures::Add(const CapturedTile& tile, const FrameBuffer& picture, int frame, int view,
                       uint8_t angle, std::string* error) {
  if (directory_.empty()) return true;
  const int number = firstTileNumber_ + tile.slot;
  char label[40];
  FormatFrameLabel(frame, label, sizeof label);
  char line[160];
  std::snprintf(line, sizeof line, "%d\t%d\t%d\t%s\t%d\t%d\t%d\t%d\t%d\t%d\n", number, tile.slot,
                frame, label, view, angle, tile.width, tile.height, tile.xOffset, tile.yOffset);
  listing_ += line;
  placed_.push_back({tile, frame, view});
  if (tile.width == 0 || tile.height == 0) return true;  // nothing to show for an empty picture

  std::vector<uint8_t> crop(static_cast<size_t>(tile.width) * static_cast<size_t>(tile.height));
  for (int y = 0; y < tile.height; ++y) {
    const uint8_t* row = picture.pixels.data() + (tile.minY + y) * kScreenWidth + tile.minX;
    std::copy(row, row + tile.width, crop.begin() + static_cast<ptrdiff_t>(y) * tile.width);
  }
  return WritePng(std::to_string(number) + ".png", tile.width, tile.height, crop.data(), error);
}

bool TilePictures::Finish(const TileWriter& tiles, std::string* error) {
  if (directory_.empty()) return true;
  // The tile pictures were written between the captures, which look at the end signal; the
  // listing and the sheet come after them.
  if (const int signal = endSignal_ ? endSignal_() : 0; signal != 0) {
    if (error) *error = StoppedExportMessage(signal);
    return false;
  }
  if (!Write("tiles.tsv", listing_, error)) return false;
  if (placed_.empty()) return true;

  // One cell size for the whole sheet: the union of every tile's box around the anchor.
  int left = 0, top = 0, right = 0, bottom = 0;
  int firstFrame = placed_.front().frame, lastFrame = firstFrame, views = 1;
  for (const Placed& p : placed_) {
    firstFrame = std::min(firstFrame, p.frame);
    lastFrame = std::max(lastFrame, p.frame);
    views = std::max(views, p.view + 1);
    if (p.tile.width == 0) continue;
    left = std::min(left, LeftOf(p.tile));
    top = std::min(top, TopOf(p.tile));
    right = std::max(right, LeftOf(p.tile) + p.tile.width);
    bottom = std::max(bottom, TopOf(p.tile) + p.tile.height);
  }
  constexpr int kMargin = 4;
  const int cellWidth = right - left + 2 * kMargin;
  const int cellHeight = bottom - top + 2 * kMargin;
  const int sheetWidth = cellWidth * views;
  const int sheetHeight = cellHeight * (lastFrame - firstFrame + 1);
  std::vector<uint8_t> sheet(static_cast<size_t>(sheetWidth) * static_cast<size_t>(sheetHeight),
                             kBackgroundColour);

  // The tile pixels come back from the stream, in capture order, column by column.
  std::vector<uint8_t> columns;
  uint64_t at = 0;
  for (const Placed& p : placed_) {
    const int originX = p.view * cellWidth + kMargin - left + LeftOf(p.tile);
    const int originY = (p.frame - firstFrame) * cellHeight + kMargin - top + TopOf(p.tile);
    columns.resize(static_cast<size_t>(p.tile.width) * static_cast<size_t>(p.tile.height));
    if (!ReadTileStream(tiles, at, columns.data(), columns.size(), error)) return false;
    at += columns.size();
    for (int x = 0; x < p.tile.width; ++x) {
      for (int y = 0; y < p.tile.height; ++y) {
        sheet[static_cast<size_t>(originY + y) * sheetWidth + originX + x] =
            columns[static_cast<size_t>(x) * p.tile.height + y];
      }
    }
  }
  return WritePng("sheet.png", sheetWidth, sheetHeight, sheet.data(), error);
}

}  // namespace kelvo
