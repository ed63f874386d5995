// The sprite export: every frame of the range at every view, cropped into tiles of an ART file.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kelvo {

struct Context;

constexpr int kTileCapacity = 500;

struct ArtHeader {
  int32_t version = 1;
  int32_t tileCountField = kTileCapacity - 1;
  int32_t firstTile = 0;
  int32_t lastTile = 0;
};

// One export's header, tables and open pixel stream.
struct TileWriter {
  ArtHeader header;
  std::array<int16_t, kTileCapacity> width{};
  std::array<int16_t, kTileCapacity> height{};
  std::array<std::array<uint8_t, 4>, kTileCapacity> animation{};
  int16_t tileSlot = 0;
  int16_t firstTileNumber = 0;
  std::FILE* stream = nullptr;
  bool full = false;  // a capture needed slot 500 or above
};

// Writes the whole export; false (with `error` naming the file and the reason) when a file could
// not be created or written. An existing output file is never destroyed by a failed export.
bool ExportSprites(Context& context, std::string* error);

}  // namespace kelvo
