// What an export wrote, for the game's side: tiles.tsv beside the ART file (every tile with its
// frame, view and offsets, as --png lists them too) and, when asked for, the Build engine
// `action` line of every named animation, addressing the tiles of that file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "export/export.h"
#include "model/animations.h"
#include "platform/file_replace.h"

namespace kelvo {

// The listing's first line, and its line for one tile.
std::string TileListingHeader();
std::string TileListingLine(const CapturedTile& tile, int16_t firstTileNumber, int frame,
                            const char* label, int view, uint8_t angle);

// An action's delay in the Build games' counting: 120ths of a second, the count growing by 4
// each game tic (1/30 s) and the action moving on once it is past the delay.
int BuildActionDelay(int fps);

// One `action` line's numbers.
struct BuildAction {
  const char* name;
  int start = 0;   // tiles after the actor's first tile
  int frames = 0;  // frames with every view written
  int views = 0;   // the view type: 5, 7 or 8
  int step = 1;
  int delay = 0;
};

// Per animation of `animations` (its frames first..end), the action over the frames a capture
// in this order wrote: tiles as (frame, view, slot) in capture order. Animations with no whole
// frame written get none.
struct ListedTile {
  int frame;
  int view;
  int slot;
};
std::vector<BuildAction> BuildActionsOf(
    const std::vector<ListedTile>& tiles, int views, int fps,
    std::span<const NamedAnimation> animations = kNamedAnimations);

class TileListing {
 public:
  // `artFile` is the export's output; `actionsFile` empty: no actions.
  TileListing(const std::string& artFile, std::string actionsFile, int16_t firstTileNumber,
              int views, int fps, const AnimationList& animations);
  // The tiles added from here on belong to the custom animations' ART file `artFile`, whose
  // first tile this is; their actions follow the built-in ones, counted from that file.
  void BeginCustomFile(int16_t firstTileNumber, std::string artFile);

  void Add(const CapturedTile& tile, int frame, int view, uint8_t angle);
  // Writes both files under temporary names beside them.
  bool Finish(std::string* error);
  // Hands them to the export's set of files, which puts them in place with the rest.
  void HandOver(FileSetReplacement& set);

 private:
  bool Write(const std::string& path, const std::string& content, std::string* error);

  std::string artFile_;
  std::string listingFile_;
  std::string actionsFile_;
  int16_t artFirstTileNumber_;  // the output ART file's, which the actions address
  int16_t firstTileNumber_;     // of the ART file the tiles added now belong to
  int views_;
  int fps_;
  const AnimationList& animations_;
  std::string listing_;
  std::vector<ListedTile> tiles_;
  std::string customArt_;  // empty until the custom animations' tiles begin
  std::vector<ListedTile> customTiles_;
  std::vector<FileReplacement> pending_;
};

}  // namespace kelvo
