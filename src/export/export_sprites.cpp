#include <ostream>
#include <string>

#include "export/export.h"
#include "export/tile_pictures.h"
#include "render/render_actor.h"

namespace kelvo {

namespace {

// View angle after `angle` in the turn of FramesPerObject views.
uint8_t NextSpinAngle(uint8_t angle, int framesPerObject) {
  if (framesPerObject == 7)
    return static_cast<uint8_t>(angle + ((angle == 42 || angle == 106) ? 22 : 21));
  return static_cast<uint8_t>(angle + 32);
}

}  // namespace

bool ExportSprites(const ExportJob& job, std::string* error) {
  const ActorSettings& settings = job.actor.settings;
  const int framesPerObject = job.framesPerObject;
  FrameBuffer& frameBuffer = job.drawing.frame;
  job.drawing.gfx.target = &frameBuffer;
  int endFrame = settings.endExportFrame;
  if (endFrame > kFrameCount) {
    job.errors << "kelvo: warning: End export frame " << endFrame << " is above " << kFrameCount
               << "; exporting up to " << kFrameCount << '\n';
    job.errors.flush();
    endFrame = kFrameCount;
  }

  TileWriter& writer = job.tiles;
  writer.tileSlot = settings.firstTileSlot;
  if (!BeginTileStream(writer, settings.firstTileNumber, kTileStreamName, error)) return false;

  TilePictures pictures(job.pngDirectory, job.palette, settings.firstTileNumber);
  if (!pictures.Begin(error)) {
    EndTileStream(writer, nullptr);
    return false;
  }

  const View baseView{0, 0, 0,
                      job.modelView != nullptr ? *job.modelView
                                               : Vec3{0, settings.modelViewY, settings.modelViewZ}};
  bool full = false;
  int written = 0;
  int firstSlot = -1;
  int lastSlot = -1;
  for (uint8_t frame = static_cast<uint8_t>(settings.firstExportFrame & 0xFF);
       frame < endFrame && !full; ++frame) {
    uint8_t spin = 0;
    for (int view = 0; view < framesPerObject; ++view) {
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
      if (outcome == CaptureOutcome::kFailed) {
        EndTileStream(writer, nullptr);
        return false;
      }
      if (outcome == CaptureOutcome::kNoRoom) {
        job.errors << "kelvo: warning: frame " << int{frame} << " view " << view
                   << " needs tile slot " << writer.tileSlot << ", outside 0.." << kTileCapacity - 1
                   << "; the export stops there\n";
        job.errors.flush();
        full = true;
        break;
      }
      ++written;
      if (firstSlot < 0) firstSlot = tile.slot;
      lastSlot = tile.slot;
      if (!pictures.Add(tile, frameBuffer, frame, view, angle, error)) {
        EndTileStream(writer, nullptr);
        return false;
      }
    }
  }

  if (!EndTileStream(writer, error)) return false;
  const std::string output = settings.outputName.data();
  if (!AssembleArtFile(writer, output, error)) return false;
  if (!pictures.Finish(writer.streamPath, error)) return false;

  if (job.printSummary) {
    if (written == 0) {
      job.out << "kelvo: wrote 0 tiles to " << output << '\n';
    } else {
      job.out << "kelvo: wrote " << written << " tiles (slots " << firstSlot << '-' << lastSlot
              << ", tiles " << settings.firstTileNumber + firstSlot << '-'
              << settings.firstTileNumber + lastSlot << ") to " << output << '\n';
    }
    job.out.flush();
  }
  return true;
}

}  // namespace kelvo
