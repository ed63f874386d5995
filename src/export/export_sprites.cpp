#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>

#include "export/animation_sheets.h"
#include "export/export.h"
#include "export/tile_pictures.h"
#include "platform/end_signals.h"
#include "render/render_actor.h"

namespace kelvo {

namespace {

// View angle after `angle` in the turn of FramesPerObject views.
uint8_t NextSpinAngle(uint8_t angle, int framesPerObject) {
  if (framesPerObject == 7)
    return static_cast<uint8_t>(angle + ((angle == 42 || angle == 106) ? 22 : 21));
  return static_cast<uint8_t>(angle + 32);
}

// Lets the working file go when the export ends: kept only after the export completed.
class HeldStream {
 public:
  explicit HeldStream(TileWriter& writer) : writer_(writer) {}
  ~HeldStream() { CloseTileStream(writer_, keep_); }
  HeldStream(const HeldStream&) = delete;
  HeldStream& operator=(const HeldStream&) = delete;
  void Keep() { keep_ = true; }

 private:
  TileWriter& writer_;
  bool keep_ = false;
};

void Warn(std::ostream& errors, const std::string& text) {
  errors << "kelvo: warning: " << text << '\n';
  errors.flush();
}

}  // namespace

bool ExportSprites(const ExportJob& job, std::string* error) {
  const ActorSettings& settings = job.actor.settings;
  const int framesPerObject = job.framesPerObject;
  FrameBuffer& frameBuffer = job.drawing.frame;
  job.drawing.gfx.target = &frameBuffer;
  int endFrame = settings.endExportFrame;
  if (endFrame > kFrameCount) {
    Warn(job.errors, "End export frame " + std::to_string(endFrame) + " is above " +
                         std::to_string(kFrameCount) + "; exporting up to " +
                         std::to_string(kFrameCount));
    endFrame = kFrameCount;
  }
  const uint8_t firstFrame = static_cast<uint8_t>(settings.firstExportFrame & 0xFF);
  if (firstFrame >= endFrame) {
    // The End export frame itself is never exported, so First = End is empty too.
    Warn(job.errors, "empty frame range: the first export frame (" + std::to_string(firstFrame) +
                         ") is not below the end export frame (" + std::to_string(endFrame) +
                         "); the file gets no tiles");
  }

  // The ART file's name comes from a file: it may never replace what is not an earlier export.
  const std::string output = settings.outputName.data();
  auto outputAllowed = [&] {
    const std::string problem = ArtOutputProblem(output, job.dataDirectory);
    if (!problem.empty() && error != nullptr) *error = problem;
    return problem.empty();
  };
  if (!outputAllowed()) return false;

  TileWriter& writer = job.tiles;
  writer.tileSlot = settings.firstTileSlot;
  if (!BeginTileStream(writer, settings.firstTileNumber, kTileStreamName, error,
                       {job.streamWaitMs, &job.errors, job.endSignal})) {
    return false;
  }
  HeldStream held(writer);

  TilePictures pictures(job.pngDirectory, job.palette, settings.firstTileNumber);
  if (!pictures.Begin(error)) return false;
  AnimationSheets sheets(job.animations, settings.outputName.data(), job.palette);
  if (!sheets.Begin(error)) return false;

  const View baseView{0, 0, 0,
                      job.modelView != nullptr ? *job.modelView
                                               : Vec3{0, settings.modelViewY, settings.modelViewZ}};
  bool full = false;
  int drawn = 0;  // tiles with pixels
  int empty = 0;  // 0 x 0 tiles of pictures with nothing in them
  int firstSlot = -1;
  int lastSlot = -1;
  for (uint8_t frame = firstFrame; frame < endFrame && !full; ++frame) {
    uint8_t spin = 0;
    for (int view = 0; view < framesPerObject; ++view) {
      if (const int signal = job.endSignal ? job.endSignal() : 0; signal != 0) {
        *error = std::string("the export was stopped by ") + EndSignalName(signal) +
                 "; nothing was exported (the old files are as they were)";
        return false;
      }
      View v = baseView;
      v.gam = spin;
      ClearFrameBuffer255(frameBuffer);
      RenderActor(job.drawing.gfx, job.drawing.render, job.actor, job.textures, frame, v, kAllLimbs,
                  nullptr);
      PresentFrame(job.drawing.video);
      const uint8_t angle = spin;
      spin = NextSpinAngle(spin, framesPerObject);
      CapturedTile tile;
      const CaptureOutcome outcome = CaptureTile(writer, frameBuffer, frame, view, &tile, error);
      if (outcome == CaptureOutcome::kFailed) return false;
      if (outcome == CaptureOutcome::kNoRoom) {
        Warn(job.errors, "frame " + std::to_string(frame) + " view " + std::to_string(view) +
                             " needs tile slot " + std::to_string(writer.tileSlot) +
                             ", outside 0.." + std::to_string(kTileCapacity - 1) +
                             "; the export stops there");
        full = true;
        break;
      }
      if (tile.width > 0) {
        ++drawn;
      } else {
        ++empty;
      }
      if (firstSlot < 0) firstSlot = tile.slot;
      lastSlot = tile.slot;
      if (!pictures.Add(tile, frameBuffer, frame, view, angle, error)) return false;
      sheets.Add(tile, frame, view);
    }
  }
  if (!EndTileStream(writer, error)) return false;
  if (drawn == 0 && empty > 0) {
    const Vec3& at = baseView.position;
    const std::string where =
        "x " + std::to_string(at.x) + ", y " + std::to_string(at.y) + ", z " + std::to_string(at.z);
    Warn(job.errors,
         "every picture empty — is the actor in front of the viewer? (the view "
         "stands at " +
             where + ")");
  }

  // The ART file goes into place last, once every other file the run asked for is written.
  FileReplacement art;
  if (!PrepareArtFile(writer, output, art, error)) return false;
  if (!pictures.Finish(writer, error) || !sheets.Finish(writer, error)) return false;
  if (!pictures.Commit(error) || !sheets.Commit(error)) return false;
  if (!outputAllowed() || !art.Commit(error)) return false;
  held.Keep();

  if (job.printSummary) {
    std::string shown = output;
    if (job.summaryFullPath) {
      std::error_code failed;
      const std::filesystem::path absolute = std::filesystem::absolute(output, failed);
      if (!failed) shown = absolute.lexically_normal().string();
    }
    if (drawn + empty == 0) {
      job.out << "kelvo: wrote 0 tiles to " << shown << '\n';
    } else {
      job.out << "kelvo: wrote " << drawn << " tiles";
      if (empty > 0) job.out << " and " << empty << " empty ones";
      job.out << " (slots " << firstSlot << '-' << lastSlot << ", tiles "
              << settings.firstTileNumber + firstSlot << '-' << settings.firstTileNumber + lastSlot
              << ") to " << shown << '\n';
    }
    job.out.flush();
  }
  return true;
}

}  // namespace kelvo
