// The export's pictures for today's engines and for a look at the motion (--atlas, --gif): per
// named animation an atlas (rows the views, columns the frames, or more pages past the largest
// size) with a JSON file in the common "JSON hash" sprite-sheet form, its frames named by their
// number (counted on across the export's atlases), with Aseprite's frame tags and Pixi's animations
// beside them, and per animation and view a looping GIF.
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
// The same into `out`, which has room for width * zoom pixels.
void EnlargeRowInto(const uint8_t* source, int width, int zoom, uint8_t* out);

// A view's turn (256 units to the turn) in degrees, and the directions a game draws by mirroring
// that view: none when the views go all the way round, 360 - angle for the views strictly
// between the front and the back when they cover half a turn (`halfTurn`).
double ViewDegrees(int spin);
std::vector<double> MirroredDegrees(int spin, bool halfTurn);

class AnimationSheets {
 public:
  // The folders atlas/ and gif/ are made beside `artFile`, the export's output. One atlas (and
  // its GIFs) per animation of `animations`, built-in and custom alike. The atlases' pivot is the
  // screen point (anchorX, anchorRows[view]) of each view's pictures: the corner of that pixel
  // above and to its left (the screen centre for views the list leaves out).
  AnimationSheets(const AnimationOutputs& outputs, const std::string& artFile,
                  const Palette& palette, const AnimationList& animations,
                  int anchorX = kScreenCentreX, std::vector<int> anchorRows = {});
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
  // Every captured tile, in capture order, with its view's turn (256 units to the turn).
  void Add(const CapturedTile& tile, int frame, int view, int spin = 0);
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
    int spin;
    uint64_t at;  // where its pixels start in the stream
  };
  // Where an animation's frames go: one cell per view (row) and frame (column), every cell the
  // same canvas, the anchor at the same place in each.
  struct Layout {
    int views = 0;
    std::vector<int> frames;  // the columns' frame numbers, ascending
    std::vector<int> spins;   // each row's view turn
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
  bool WriteAtlas(const NamedAnimation& animation, const Layout& layout,
                  const std::vector<uint8_t>& atlas, std::string* error);
  bool WriteGifs(const NamedAnimation& animation, const Layout& layout,
                 const std::vector<uint8_t>& atlas, std::string* error);
  bool Write(const std::string& path, const std::string& content, std::string* error);

  // A picture's corner relative to its view's anchor. The crop box is used, not the offsets,
  // which wrap when a picture lies more than 127 pixels away.
  int LeftOf(const CapturedTile& t) const { return t.minX - anchorX_; }
  int TopOf(const CapturedTile& t, int view) const {
    return t.minY - (static_cast<size_t>(view) < anchorRows_.size()
                         ? anchorRows_[static_cast<size_t>(view)]
                         : kScreenCentreY);
  }

  AnimationOutputs outputs_;
  int anchorX_;
  std::vector<int> anchorRows_;
  std::string atlasDirectory_;
  std::string gifDirectory_;
  ColourRegisters registers_{};
  std::vector<Placed> placed_;
  uint64_t streamBytes_ = 0;
  int nextFrameName_ = 0;                 // the number the next atlas frame is named by
  std::vector<FileReplacement> pending_;  // written, waiting for HandOver
  std::vector<std::string> made_;         // the folders Begin made
  bool kept_ = false;
  std::function<int()> endSignal_;
  AnimationList animations_;
};

// Whether `name` is one this export gives its files in the atlas folder (`gif` false) or the
// GIF folder: a named animation's name, optionally "-" and a number, and the folder's endings.
bool PreviewFileName(const std::string& name, bool gif);

}  // namespace kelvo
