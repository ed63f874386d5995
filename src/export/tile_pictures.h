// The export's optional pictures (--png DIR): every tile as an indexed PNG named by its tile
// number, a contact sheet (one row per frame, one column per view) and tiles.tsv listing them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "export/export.h"
#include "gfx/framebuffer.h"
#include "platform/file_replace.h"

namespace kelvo {

class TilePictures {
 public:
  // `directory` empty: no pictures. Tiles are named by firstTileNumber + their slot.
  TilePictures(std::string directory, const Palette& palette, int16_t firstTileNumber);
  // Takes the temporaries away, and the folders Begin made unless the files were kept.
  ~TilePictures();
  TilePictures(const TilePictures&) = delete;
  TilePictures& operator=(const TilePictures&) = delete;

  // An end signal (0 for none): Finish looks at it first and stops the export.
  void StopOn(std::function<int()> endSignal) { endSignal_ = std::move(endSignal); }

  // Each returns false with `error` set when a file cannot be written; all do nothing without
  // a picture directory. Every file is written whole under a temporary name beside it, and none
  // is renamed into place before Commit, so a failed export replaces none of them, and the folders
  // Begin made go again.
  bool Begin(std::string* error);
  // `picture` is the frame the tile was just captured from.
  bool Add(const CapturedTile& tile, const FrameBuffer& picture, int frame, int view, uint8_t angle,
           std::string* error);
  // Writes the listing and the contact sheet, reading the tiles' pixels back from the writer's
  // stream.
  bool Finish(const TileWriter& tiles, std::string* error);
  // Hands every picture, the listing and the sheet to `set`, which puts them in place with the
  // export's other files.
  void HandOver(FileSetReplacement& set);
  // The set was put in place: the folders stay.
  void Keep() { kept_ = true; }

 private:
  // `name` in the picture directory, written and flushed under a temporary name.
  bool Write(const std::string& name, std::string_view content, std::string* error);
  bool WritePng(const std::string& name, int width, int height, const uint8_t* pixels,
                std::string* error);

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
  std::vector<FileReplacement> pending_;  // written, waiting for HandOver
  std::vector<std::string> made_;         // the folders Begin made, outermost first
  bool kept_ = false;
  std::function<int()> endSignal_;
};

}  // namespace kelvo
