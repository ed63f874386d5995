// The export's optional pictures (--png DIR): every tile as an indexed PNG named by its tile
// number, a contact sheet (one row per frame, one column per view) and tiles.tsv listing them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "export/export.h"
#include "gfx/framebuffer.h"

namespace kelvo {

class TilePictures {
 public:
  // `directory` empty: no pictures. Tiles are named by firstTileNumber + their slot.
  TilePictures(std::string directory, const Palette& palette, int16_t firstTileNumber);

  // Each returns false with `error` set when a file cannot be written; all do nothing without
  // a picture directory. Every file is replaced whole (ReplaceFile), never written in place.
  bool Begin(std::string* error);
  // `picture` is the frame the tile was just captured from.
  bool Add(const CapturedTile& tile, const FrameBuffer& picture, int frame, int view, uint8_t angle,
           std::string* error);
  // Writes the listing and the contact sheet, reading the tiles' pixels back from the closed
  // tile stream at `streamPath`.
  bool Finish(const std::string& streamPath, std::string* error);

 private:
  struct Placed {
    CapturedTile tile;
    int frame;
    int view;
  };

  std::string directory_;
  ColourRegisters registers_{};
  int16_t firstTileNumber_ = 0;
  std::string listing_;
  std::vector<Placed> placed_;
};

}  // namespace kelvo
