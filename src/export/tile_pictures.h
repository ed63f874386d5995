// The export's optional pictures (--png DIR): every tile as an indexed PNG named by its tile
// number, a contact sheet (one row per frame, one column per view) and tiles.tsv listing them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "export/export.h"

namespace kelvo {

struct Context;

class TilePictures {
 public:
  explicit TilePictures(const Context& context);

  // Each returns false with `error` set when a file cannot be written; all do nothing without
  // a picture directory.
  bool Begin(std::string* error);
  bool Add(const CapturedTile& tile, int frame, int view, uint8_t angle, std::string* error);
  bool Finish(std::string* error);

 private:
  struct Placed {
    CapturedTile tile;
    int frame;
    int view;
  };

  const Context& context_;
  std::string directory_;
  std::array<uint8_t, 768> registers_{};
  std::string listing_;
  std::vector<Placed> placed_;
};

}  // namespace kelvo
