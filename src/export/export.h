// The sprite export: every frame of the range at every view, cropped into tiles of an ART file.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "gfx/descriptor.h"
#include "gfx/framebuffer.h"
#include "model/actor.h"
#include "render/render_actor.h"

namespace kelvo {

constexpr int kTileCapacity = 500;
constexpr const char* kTileStreamName = "tiles000.ar_";

struct ArtHeader {
  int32_t version = 1;
  int32_t tileCountField = kTileCapacity - 1;
  int32_t firstTile = 0;
  int32_t lastTile = 0;
};

// Where a captured picture went and the box it was cropped to.
struct CapturedTile {
  int16_t slot = 0;
  int16_t width = 0;
  int16_t height = 0;
  int8_t xOffset = 0;
  int8_t yOffset = 0;
  int16_t minX = 0;
  int16_t minY = 0;
};

// One export's header, tables and open pixel stream.
struct TileWriter {
  ArtHeader header;
  std::array<int16_t, kTileCapacity> width{};
  std::array<int16_t, kTileCapacity> height{};
  std::array<std::array<uint8_t, 4>, kTileCapacity> animation{};
  int16_t tileSlot = 0;
  int16_t firstTileNumber = 0;
  std::string streamPath;
  std::FILE* stream = nullptr;
  std::array<uint8_t, kFrameBytes> crop{};  // one tile's pixels on their way to the stream
};

enum class CaptureOutcome { kWritten, kNoRoom, kFailed };

// Fills the header, clears the tables and creates the pixel stream at streamPath.
bool BeginTileStream(TileWriter& writer, int16_t firstTileNumber, const std::string& streamPath,
                     std::string* error);

// Aligns the slot for the first view of an animation's first frame, crops the picture to its
// non-background pixels, records size and offsets and appends the pixels column by column.
// A slot outside the 500 tables is never written: kNoRoom, and nothing changes.
CaptureOutcome CaptureTile(TileWriter& writer, const FrameBuffer& picture, int frame, int view,
                           CapturedTile* captured, std::string* error);

// Closes the pixel stream; false when buffered pixels could not be written.
bool EndTileStream(TileWriter& writer, std::string* error);

// Writes the output file from the header, the tables and the closed stream. The file is built
// under a temporary name beside it and renamed into place only when complete.
bool AssembleArtFile(const TileWriter& writer, const std::string& outputPath, std::string* error);

// What one export reads, draws with and reports to.
struct ExportJob {
  const Actor& actor;
  const TextureBanks& textures;
  const Palette& palette;    // the colours of the --png pictures
  int framesPerObject = 8;   // views per frame: 5, 7 or 8
  std::string pngDirectory;  // empty: no pictures
  Drawing drawing;           // its Gfx is pointed at its frame buffer
  TileWriter& tiles;
  std::ostream& out;          // the summary line
  std::ostream& errors;       // warnings
  bool printSummary = false;  // the unattended export says what it wrote
  // Where the actor stands before the viewer: the editor's normal (not magnified) view, which
  // the user may have moved; nullptr for the settings' placement (0, y, z).
  const Vec3* modelView = nullptr;
};

// Writes the whole export: the tile stream, the ART file named in the Actor's settings and, with
// a picture directory, the pictures. False (with `error` naming the file and the reason) when a
// file could not be created or written. An existing output file is never destroyed by a failed
// export.
bool ExportSprites(const ExportJob& job, std::string* error);

}  // namespace kelvo
