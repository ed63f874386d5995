// What an export needs, without the program around it: the model, the working buffers and two
// streams that keep what the export reports.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "export/export.h"
#include "gfx/gfx.h"
#include "platform/video.h"

namespace kelvo::testing {

// A whole picture cropped and captured, as the export captures each picture it drew.
inline CaptureOutcome CaptureTile(TileWriter& writer, const FrameBuffer& picture, int frame,
                                  int view, CapturedTile* captured, std::string* error) {
  CroppedPicture cropped;
  CropPicture(picture, ScreenBox{0, 0, kScreenWidth - 1, kScreenHeight - 1}, cropped);
  return CaptureCropped(writer, cropped, frame, view, captured, error);
}

// The ART file written from the writer's tables and stream and renamed into place.
inline bool AssembleArtFile(const TileWriter& writer, const std::string& outputPath,
                            std::string* error) {
  FileReplacement out;
  return PrepareArtFile(writer, outputPath, out, error) && out.Commit(error);
}

// A screen that only counts the pictures shown.
class CountingScreen : public VideoOut {
 public:
  void SetGraphicsMode(const ColourRegisters&) override {}
  void ShowFrame(const uint8_t*) override { ++framesShown; }
  void SetTextMode() override {}
  int framesShown = 0;
};

struct ExportPieces {
  ExportPieces() {
    BuildTrigTables(gfx->trig);
    EnterGraphicsMode(*video, screen, palette, *frame);
  }

  ExportJob Job() {
    return {.actor = *actor,
            .textures = *textures,
            .palette = palette,
            .framesPerObject = framesPerObject,
            .pngDirectory = pngDirectory,
            .drawing = {*frame, *video, *gfx, *render},
            .tiles = *tiles,
            .out = out,
            .errors = errorsTo != nullptr ? *errorsTo : errors,
            .printSummary = printSummary,
            .streamWaitMs = streamWaitMs,
            .dataDirectory = dataDirectory};
  }

  // Large tables live on the heap.
  std::unique_ptr<Actor> actor = std::make_unique<Actor>();
  std::unique_ptr<TextureBanks> textures = std::make_unique<TextureBanks>();
  Palette palette{};
  int framesPerObject = 8;
  std::string pngDirectory;
  bool printSummary = false;
  int streamWaitMs = kStreamWaitMs;
  std::string dataDirectory;  // the model folder, whose files the ART file never replaces
  CountingScreen screen;
  std::unique_ptr<FrameBuffer> frame = std::make_unique<FrameBuffer>();
  std::unique_ptr<VideoState> video = std::make_unique<VideoState>();
  std::unique_ptr<Gfx> gfx = std::make_unique<Gfx>();
  std::unique_ptr<RenderWork> render = std::make_unique<RenderWork>();
  std::unique_ptr<TileWriter> tiles = std::make_unique<TileWriter>();
  std::ostringstream out;
  std::ostringstream errors;
  std::ostream* errorsTo = nullptr;  // where the errors go instead, when set
};

}  // namespace kelvo::testing
