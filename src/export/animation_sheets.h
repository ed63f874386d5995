// The export's pictures for today's engines and for a look at the motion (--atlas, --gif): per
// named animation an atlas (rows the views, columns the frames) with a JSON file in the common
// "JSON array" sprite-sheet form, and per animation and view a looping GIF.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/export.h"
#include "gfx/framebuffer.h"
#include "model/animations.h"
#include "platform/file_replace.h"

namespace kelvo {

// Milliseconds per frame at `fps`, and the same in a GIF's hundredths of a second (the
// milliseconds rounded to the nearest ten).
int FrameDurationMs(int fps);
int FrameDelayCentiseconds(int fps);

// Row `source` of `width` pixels with each pixel repeated `zoom` times, into `out`.
void EnlargeRow(const uint8_t* source, int width, int zoom, std::vector<uint8_t>& out);

class AnimationSheets {
 public:
  // The folders atlas/ and gif/ are made beside `artFile`, the export's output.
  AnimationSheets(const AnimationOutputs& outputs, const std::string& artFile,
                  const Palette& palette);
  // Takes the temporaries away, and the folders Begin made unless the files were kept.
  ~AnimationSheets();
  AnimationSheets(const AnimationSheets&) = delete;
  AnimationSheets& operator=(const AnimationSheets&) = delete;

  // An end signal (0 for none): each file's write looks at it first and stops the export.
  void StopOn(std::function<int()> endSignal) { endSignal_ = std::move(endSignal); }

  // Each returns false with `error` set (naming the file) when a file cannot be written; all do
  // nothing when neither atlases nor previews were asked for. Every file is written whole under a
  // temporary name beside it and renamed into place only with the set HandOver fills.
  bool Begin(std::string* error);
  // Every captured tile, in capture order.
  void Add(const CapturedTile& tile, int frame, int view);
  // Writes the atlases, their JSON files and the previews, reading the tiles' pixels back from
  // the writer's stream.
  bool Finish(const TileWriter& tiles, std::string* error);
  // Hands every file written to `set`, and with them the removal of the files of a folder written
  // here that have a name of this export's own (PreviewFileName) but that this run did not write:
  // an earlier export's animations, views or pages.
  bool HandOver(FileSetReplacement& set, std::string* error);
  // The set was put in place: the folders stay.
  void Keep() { kept_ = true; }

 private:
  struct Placed {
    CapturedTile tile;
    int frame;
    int view;
    uint64_t at;  // where its pixels start in the stream
  };
  // Where an animation's frames go: one cell per view (row) and frame (column), every cell the
  // same canvas, the anchor at the same place in each.
  struct Layout {
    int views = 0;
    std::vector<int> frames;  // the columns' frame numbers, ascending
    int left = 0;             // the canvas's corner relative to the anchor, in tile pixels
    int top = 0;
    int width = 1;  // the canvas, in tile pixels
    int height = 1;
    std::vector<const Placed*> cells;  // row by row; nullptr where no picture was captured

    int columns() const { return static_cast<int>(frames.size()); }
    const Placed* At(int row, int column) const {
      return cells[static_cast<size_t>(row) * frames.size() + static_cast<size_t>(column)];
    }
    // Cells of row `row`, from the first column on: a capture that ran out of slots ends a row
    // early, never leaves a gap.
    int CellsInRow(int row) const {
      int n = 0;
      while (n < columns() && At(row, n) != nullptr) ++n;
      return n;
    }
  };

  bool Enabled() const { return outputs_.atlas || outputs_.gif; }
  bool WriteAnimation(const TileWriter& tiles, const NamedAnimation& animation,
                      const std::vector<const Placed*>& placed, std::string* error);
  bool WriteGifs(const NamedAnimation& animation, const Layout& layout,
                 const std::vector<uint8_t>& atlas, std::string* error);
  bool Write(const std::string& path, const std::string& content, std::string* error);

  AnimationOutputs outputs_;
  std::string atlasDirectory_;
  std::string gifDirectory_;
  ColourRegisters registers_{};
  std::vector<Placed> placed_;
  uint64_t streamBytes_ = 0;
  std::vector<FileReplacement> pending_;  // written, waiting for HandOver
  std::vector<std::string> made_;         // the folders Begin made
  bool kept_ = false;
  std::function<int()> endSignal_;
};

// Whether `name` is one this export gives its files in the atlas folder (`gif` false) or the
// GIF folder: a named animation's name, optionally "-" and a number, and the folder's endings.
bool PreviewFileName(const std::string& name, bool gif);

}  // namespace kelvo
