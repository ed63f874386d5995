#include <cstdio>
#include <string>

#include "app/context.h"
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

bool ExportSprites(Context& context, std::string* error) {
  const ActorSettings& settings = context.actor.settings;
  const int framesPerObject = context.editor.framesPerObject;
  int endFrame = settings.endExportFrame;
  if (endFrame > kFrameCount) {
    std::fprintf(stderr, "kelvo: warning: End export frame %d is above %d; exporting up to %d\n",
                 endFrame, kFrameCount, kFrameCount);
    endFrame = kFrameCount;
  }

  TileWriter& writer = context.tiles;
  writer.tileSlot = settings.firstTileSlot;
  if (!BeginTileStream(writer, settings.firstTileNumber, kTileStreamName, error)) return false;

  TilePictures pictures(context);
  if (!pictures.Begin(error)) {
    EndTileStream(writer, nullptr);
    return false;
  }

  const View baseView{0, 0, 0, Vec3{0, settings.modelViewY, settings.modelViewZ}};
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
      ClearFrameBuffer255(context.frame);
      RenderActor(context.gfx, context.render, context.actor, context.textures, frame, v, kAllLimbs,
                  nullptr);
      PresentFrame(context.video);
      const uint8_t angle = spin;
      spin = NextSpinAngle(spin, framesPerObject);
      CapturedTile tile;
      const CaptureOutcome outcome = CaptureTile(writer, context.frame, frame, view, &tile, error);
      if (outcome == CaptureOutcome::kFailed) {
        EndTileStream(writer, nullptr);
        return false;
      }
      if (outcome == CaptureOutcome::kNoRoom) {
        std::fprintf(stderr,
                     "kelvo: warning: frame %d view %d needs tile slot %d, outside 0..%d; "
                     "the export stops there\n",
                     frame, view, writer.tileSlot, kTileCapacity - 1);
        full = true;
        break;
      }
      ++written;
      if (firstSlot < 0) firstSlot = tile.slot;
      lastSlot = tile.slot;
      if (!pictures.Add(tile, frame, view, angle, error)) {
        EndTileStream(writer, nullptr);
        return false;
      }
    }
  }

  if (!EndTileStream(writer, error)) return false;
  const std::string output = settings.outputName.data();
  if (!AssembleArtFile(writer, output, error)) return false;
  if (!pictures.Finish(error)) return false;

  if (context.automakeMode) {
    if (written == 0) {
      std::printf("kelvo: wrote 0 tiles to %s\n", output.c_str());
    } else {
      std::printf("kelvo: wrote %d tiles (slots %d-%d, tiles %d-%d) to %s\n", written, firstSlot,
                  lastSlot, settings.firstTileNumber + firstSlot,
                  settings.firstTileNumber + lastSlot, output.c_str());
    }
    std::fflush(stdout);
  }
  return true;
}

}  // namespace kelvo
