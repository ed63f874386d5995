// The sprite export: every frame of the range at every view, cropped into tiles of an ART file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "gfx/descriptor.h"
#include "gfx/framebuffer.h"
#include "model/actor.h"
#include "model/animations.h"
#include "platform/file_replace.h"
#include "platform/working_file.h"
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

// How long an export waits for another export that holds the working file of the same directory.
constexpr int kStreamWaitMs = 60000;

// One export's header, tables and pixel stream. The stream is the working file, held open (and
// locked) by this export alone from BeginTileStream to CloseTileStream; everything the export
// reads back from it comes through that descriptor, never by name.
struct TileWriter {
  ArtHeader header;
  std::array<int16_t, kTileCapacity> width{};
  std::array<int16_t, kTileCapacity> height{};
  std::array<std::array<uint8_t, 4>, kTileCapacity> animation{};
  int16_t tileSlot = 0;
  int16_t firstTileNumber = 0;
  std::string streamPath;
  LockedWorkingFile stream;  // held from BeginTileStream to CloseTileStream
  uint64_t streamBytes = 0;  // pixels appended so far
  // Where this ART file's pixels begin in the stream: a second file of one export (the custom
  // animations') follows the first's pixels there.
  uint64_t streamStart = 0;
};

// A picture cropped to the box of its pixels that are not background (nothing when `any` is
// false), the pixels in that box column by column, each from the top down: the tile stream's
// order.
struct CroppedPicture {
  bool any = false;
  ScreenBox box;
  std::vector<uint8_t> columns;
};

// Crops `picture`, whose pixels outside `within` are all background.
void CropPicture(const FrameBuffer& picture, const ScreenBox& within, CroppedPicture& out);
// Writes a cropped picture back into `picture`, which is all background outside `clear`: that box
// is cleared first, so the picture ends as the one that was cropped.
void UncropPicture(const CroppedPicture& cropped, const ScreenBox& clear, FrameBuffer& picture);

// How BeginTileStream waits for the working file when another export holds it.
struct StreamWait {
  int milliseconds = kStreamWaitMs;
  std::ostream* notices = nullptr;  // told once that the export waits
  // The end signal (SIGTERM, SIGHUP) the program was sent, 0 for none: the wait gives up on one.
  std::function<int()> endSignal = nullptr;
};

enum class CaptureOutcome { kWritten, kNoRoom, kFailed };

// Fills the header, clears the tables and takes the pixel stream at streamPath: created if it is
// missing, never through a symbolic link and never when it is a FIFO, device or directory, and
// locked for this export alone (waiting as `wait` says while another export holds it), then
// emptied. A stream held before by the same writer is closed first and kept.
bool BeginTileStream(TileWriter& writer, int16_t firstTileNumber, const std::string& streamPath,
                     std::string* error, const StreamWait& wait = {});

// Aligns the slot for the first view of an animation's first frame, records the cropped picture's
// size and offsets and appends its pixels column by column. A slot outside the 500 tables is never
// written: kNoRoom, and nothing changes.
CaptureOutcome CaptureCropped(TileWriter& writer, const CroppedPicture& cropped, int frame,
                              int view, CapturedTile* captured, std::string* error);

// The same, aligning the slot when the picture starts an animation (`startsAnimation`, the
// first view of an animation's first frame) as the list of animations says.
CaptureOutcome CaptureCroppedAt(TileWriter& writer, const CroppedPicture& cropped,
                                bool startsAnimation, CapturedTile* captured, std::string* error);

// Starts the tables of a further ART file from the same stream: header and tables for
// `firstTileNumber`, slot 0, its pixels from the stream's end on.
void RestartTileTables(TileWriter& writer, int16_t firstTileNumber);

// The end of the captures. The stream stays held until CloseTileStream.
bool EndTileStream(TileWriter& writer, std::string* error);

// `size` bytes of the stream at `offset`, read back through the held descriptor; an error when
// the stream has fewer.
bool ReadTileStream(const TileWriter& writer, uint64_t offset, void* out, size_t size,
                    std::string* error);

// Writes the whole output file from the header, the tables and the stream into `out`, a
// replacement of outputPath that is prepared but not yet renamed into place: the caller commits
// it once everything else of the export is written.
bool PrepareArtFile(const TileWriter& writer, const std::string& outputPath, FileReplacement& out,
                    std::string* error);

// Why the export may not write its ART file under `name` in the current directory; empty when
// it may. The name (Output_file in actor.dat, a plain file name) may be new, or an earlier ART
// file: a regular file whose header reads as an ART file's (version 1, a tile range, and tables
// as long as the range). Anything else that stands there is never replaced: a symbolic link
// (never followed), a file that is not an ART file, the export's working file, and the model's
// own files when the current directory is the model folder `dataDirectory`.
std::string ArtOutputProblem(const std::string& name, const std::string& dataDirectory);

// What a failed export says when an end signal (`signal`, SIGTERM or SIGHUP) stopped it.
std::string StoppedExportMessage(int signal);

// Lets the stream go: kept on disk after a complete export; removed after a failed one, so no
// half-written working file is left. Either way the lock is released.
void CloseTileStream(TileWriter& writer, bool keep);

// The --fps range of the atlases and previews (default kFramesPerSecond).
constexpr int kMaxAnimationFps = 50;  // a GIF delay is counted in hundredths: 2 is the least
constexpr int kMaxAnimationZoom = 8;
// --padding: transparent atlas pixels between cells and around the edge.
constexpr int kDefaultAtlasPadding = 2;
constexpr int kMaxAtlasPadding = 64;
// --max-size: no atlas page is wider or higher. 4096 is what most GPUs take.
constexpr int kDefaultAtlasMaxSize = 4096;
constexpr int kMinAtlasMaxSize = 64;
constexpr int kMaxAtlasMaxSize = 65536;

// The point of every picture the atlases' pivot names: the ground under the actor (the standing
// pose's lowest point on its vertical axis), or the screen centre the ART tiles' offsets name.
enum class AtlasAnchor { kGround, kOrigin };

// Per named animation, beside the ART file: a sprite atlas with its JSON (atlas/) and one looping
// GIF per view (gif/), their pictures enlarged zoom times.
struct AnimationOutputs {
  bool atlas = false;
  bool gif = false;
  int zoom = 1;
  int fps = kFramesPerSecond;
  AtlasAnchor anchor = AtlasAnchor::kGround;
  int padding = kDefaultAtlasPadding;  // in atlas pixels, after the zoom
  bool extrude = false;  // each picture's edge pixels repeated into half the padding around it
  bool rgba = false;     // RGBA atlas pictures instead of indexed ones
  int maxSize = kDefaultAtlasMaxSize;
};

// What one export reads, draws with and reports to.
struct ExportJob {
  const Actor& actor;
  const TextureBanks& textures;
  const Palette& palette;    // the colours of the --png pictures
  int framesPerObject = 8;   // views per frame: 5, 7 or 8
  std::string pngDirectory;  // empty: no pictures
  Drawing drawing;           // its Gfx is pointed at its frame buffer
  TileWriter& tiles;
  std::ostream& out;             // the summary line
  std::ostream& errors;          // warnings
  bool printSummary = false;     // the export says what it wrote, on `out`
  bool summaryFullPath = false;  // naming the ART file by its full path
  // Where the actor stands before the viewer: the editor's normal (not magnified) view, which
  // the user may have moved; nullptr for the settings' placement (0, y, z).
  const Vec3* modelView = nullptr;
  // How long to wait for another export working in the same directory.
  int streamWaitMs = kStreamWaitMs;
  // Atlases and previews per named animation: none unless asked for.
  AnimationOutputs animations{};
  // Where the Build engine `action` lines go; empty: none.
  std::string buildActions = {};
  // The model folder (empty, or ending in '/'): the ART file never replaces one of its files.
  std::string dataDirectory = {};
  // Threads drawing the pictures (each a frame's views at a time, with buffers of its own), this
  // one among them: it writes them in order and draws whenever the next is not ready; 1: this
  // thread draws them all itself. The files are the same.
  int jobs = 1;
  // The end signal (SIGTERM, SIGHUP) the program was sent, 0 for none: the export stops on one
  // as on a failure, replacing no file.
  std::function<int()> endSignal = nullptr;
};

// The most threads an export draws with.
constexpr int kMaxExportJobs = 64;

// The tile slots the custom animations' ART file needs at `views` per frame, each animation
// starting on a tile number that is a multiple of ten.
int CustomTileSlots(const AnimationList& animations, int views, int firstTileNumber);

// Writes the whole export: the tile stream, the ART file named in the Actor's settings, the
// custom animations' ART file when the model has custom animations and, with a picture
// directory, the pictures. False (with `error` naming the file and the reason) when a
// file could not be created or written. The ART file is renamed into place last, when everything
// else was written, so a failed export never replaces it; a failed export removes its working
// file. A name ArtOutputProblem refuses is refused before anything is drawn, and again just
// before the rename. Two exports in one directory never mix: the second waits for the first. An
// empty frame range and an export whose every picture is empty still write the file, with a
// warning.
bool ExportSprites(const ExportJob& job, std::string* error);

}  // namespace kelvo
