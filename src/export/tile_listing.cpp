/*
 * Builds the tab-separated tile listing and the Build engine action file for an export. Add
 * appends one line per captured tile to the listing text and records the tile in the built-in
 * list, or in the custom list once BeginCustomFile has named a custom ART file. Finish turns the
 * listing and the actions from BuildActionsOf into prepared file replacements. HandOver then
 * passes them into a set, so they go into place together with the export's other files.
 */
#include "export/tile_listing.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "model/animations.h"

namespace kelvo {

std::string TileListingHeader() {
  return "tile\tslot\tframe\tlabel\tview\tangle\twidth\theight\tx_offset\ty_offset\n";
}

std::string TileListingLine(const CapturedTile& tile, int16_t firstTileNumber, int frame,
                            const char* label, int view, uint8_t angle) {
  char line[160];
  std::snprintf(line, sizeof line, "%d\t%d\t%d\t%s\t%d\t%d\t%d\t%d\t%d\t%d\n",
                firstTileNumber + tile.slot, tile.slot, frame, label, view, angle, tile.width,
                tile.height, tile.xOffset, tile.yOffset);
  return line;
}

// The delay is 120/fps rounded to the nearest count, less one 4-count tic, floored at 0. For fps
// 12: (120 + 6) / 12 = 10, so 6. A zero fps divides by 1 instead: 120 - 4 = 116.
int BuildActionDelay(int fps) {
  constexpr int kCountsPerSecond = 120;
  constexpr int kCountsPerTic = 4;
  const int counts = (kCountsPerSecond + fps / 2) / std::max(fps, 1);
  return std::max(counts - kCountsPerTic, 0);
}

// Each action's start is its first tile's slot less the first listed tile's slot. A frame counts
// only once all its views sit in consecutive slots in view order. The first gap or out-of-order
// view ends the animation's run, and an animation with no whole frame gets no action.
std::vector<BuildAction> BuildActionsOf(const std::vector<ListedTile>& tiles, int views, int fps,
                                        std::span<const NamedAnimation> animations) {
  std::vector<BuildAction> actions;
  if (tiles.empty() || views <= 0) return actions;
  const int firstSlot = tiles.front().slot;
  for (const NamedAnimation& animation : animations) {
    BuildAction action{animation.name, 0, 0, views, 1, BuildActionDelay(fps)};
    // The engine finds frame k's view v at start + k * views + v: the frames must follow one
    // another without a gap, every view written.
    int expected = -1;
    int viewsOfFrame = 0;
    for (const ListedTile& t : tiles) {
      if (t.frame < animation.first || t.frame >= animation.end) continue;
      if (t.view == 0) {
        if (expected < 0) {
          expected = t.slot;
          action.start = t.slot - firstSlot;
        }
        // A frame's view 0 must follow the previous frame's last view directly; a gap ends the
        // run.
        if (t.slot != expected) break;
        viewsOfFrame = 0;
      }
      if (t.slot != expected || t.view != viewsOfFrame) break;
      ++expected;
      // With views 2, tiles at slots 5, 6, 7 with views 0, 1, 0 give one frame; the half-written
      // third tile adds none.
      if (++viewsOfFrame == views) ++action.frames;
    }
    if (action.frames > 0) actions.push_back(action);
  }
  return actions;
}

TileListing::TileListing(const std::string& artFile, std::string actionsFile,
                         int16_t firstTileNumber, int views, int fps,
                         const AnimationList& animations)
    : artFile_(artFile),
      listingFile_((std::filesystem::path(artFile).parent_path() / "tiles.tsv").string()),
      actionsFile_(std::move(actionsFile)),
      artFirstTileNumber_(firstTileNumber),
      firstTileNumber_(firstTileNumber),
      views_(views),
      fps_(fps),
      animations_(animations),
      listing_(TileListingHeader()) {}

// Tiles are split by whether BeginCustomFile has set a non-empty file name, so it must come
// between the built-in and custom tiles.
void TileListing::Add(const CapturedTile& tile, int frame, int view, uint8_t angle) {
  char label[40];
  animations_.FormatLabel(frame, label, sizeof label);
  listing_ += TileListingLine(tile, firstTileNumber_, frame, label, view, angle);
  (customArt_.empty() ? tiles_ : customTiles_).push_back({frame, view, tile.slot});
}

void TileListing::BeginCustomFile(int16_t firstTileNumber, std::string artFile) {
  firstTileNumber_ = firstTileNumber;
  customArt_ = std::move(artFile);
}

// The file is written and prepared but not put into place; it waits in pending_ until HandOver.
bool TileListing::Write(const std::string& path, const std::string& content, std::string* error) {
  FileReplacement file;
  if (!file.Open(path, error) || !file.Write(content.data(), content.size(), error) ||
      !file.Prepare(error)) {
    return false;
  }
  pending_.push_back(std::move(file));
  return true;
}

bool TileListing::Finish(std::string* error) {
  if (!Write(listingFile_, listing_, error)) return false;
  if (actionsFile_.empty()) return true;
  // The first tile is the ART file's first tile number plus the slot of the first built-in tile
  // listed.
  const int firstTile =
      tiles_.empty() ? artFirstTileNumber_ : artFirstTileNumber_ + tiles_.front().slot;
  std::string text =
      "// Build engine actions for the actor's tiles in " +
      std::filesystem::path(artFile_).filename().string() + ", written by kelvo.\n" +
      "// The actor's first tile: " + std::to_string(firstTile) +
      "\n"
      "// action NAME start frames views step delay: start counts tiles from the first tile;\n"
      "// delay counts 120ths of a second, 4 a game tic, the frame changing once it is passed.\n";
  const auto addActions = [&](const std::vector<ListedTile>& tiles,
                              std::span<const NamedAnimation> animations) {
    for (const BuildAction& a : BuildActionsOf(tiles, views_, fps_, animations)) {
      text += "action " + std::string(a.name) + " " + std::to_string(a.start) + " " +
              std::to_string(a.frames) + " " + std::to_string(a.views) + " " +
              std::to_string(a.step) + " " + std::to_string(a.delay) + "\n";
    }
  };
  addActions(tiles_, kNamedAnimations);
  if (!customTiles_.empty()) {
    // The model's own animations live in an ART file of their own, so their starts count from
    // that file's first tile.
    std::vector<NamedAnimation> custom;
    // The custom animations are those listed after the built-in named ones.
    for (size_t i = kNamedAnimations.size(); i < animations_.size(); ++i) {
      custom.push_back(animations_[i]);
    }
    text += "// The model's own animations, in " +
            std::filesystem::path(customArt_).filename().string() +
            "; their starts count from its first tile written, " +
            std::to_string(firstTileNumber_ + customTiles_.front().slot) + ":\n";
    addActions(customTiles_, custom);
  }
  return Write(actionsFile_, text, error);
}

void TileListing::HandOver(FileSetReplacement& set) {
  // pending_ is emptied, so a second HandOver adds nothing.
  for (FileReplacement& file : pending_) set.Adopt(std::move(file));
  pending_.clear();
}

}  // namespace kelvo
