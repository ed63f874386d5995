// What the atlases and previews add to the sample's default export: the export alone (zoom 0
// below), then with --atlas --gif at zoom 1 and at zoom 4. Wall time includes flushing every file
// to disk; CPU time is the encoding.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "export/export.h"
#include "model/files.h"
#include "platform/video.h"
#include "render/render_actor.h"

namespace kelvo {
namespace {

// A VideoOut that ignores every call, so entering graphics mode and presenting frames cost nothing
// beyond the drawing itself.
class QuietScreen : public VideoOut {
 public:
  void SetGraphicsMode(const std::array<uint8_t, 768>&) override {}
  void SetTextMode() override {}
  void ShowFrame(const uint8_t*) override {}
};

// Loads the sample and builds one export job. The benchmark argument decides whether that job also
// writes atlases and GIFs. The timed loop then runs the whole export repeatedly inside a private
// temporary directory.
void BM_ExportWithAtlasesAndGifs(benchmark::State& state) {
  QuietScreen screen;
  auto actor = std::make_unique<Actor>();
  auto textures = std::make_unique<TextureBanks>();
  Palette palette{};
  auto frame = std::make_unique<FrameBuffer>();
  VideoState video;
  auto gfx = std::make_unique<Gfx>();
  auto render = std::make_unique<RenderWork>();
  auto tiles = std::make_unique<TileWriter>();
  std::ostringstream out;
  gfx->target = frame.get();
  BuildTrigTables(gfx->trig);
  std::string error;
  const std::string sample = std::string(KELVO_SOURCE_DIR) + "/data/sample/";
  LoadTextures(*textures, sample + "tiles014.art");
  // Any failure while loading skips the benchmark with the reader's message.
  if (!ReadPalette(palette, sample + "palette.dat", &error) ||
      !LoadActor(*actor, *textures, sample, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  EnterGraphicsMode(video, screen, palette, *frame);

  // Arg 0 turns both atlas and GIF off and still hands the job a zoom of 1. Arg 4 gives atlas
  // true, gif true and zoom 4.
  const int zoom = static_cast<int>(state.range(0));
  // Output and errors share one in-memory stream, so nothing reaches the console.
  const ExportJob job{
      .actor = *actor,
      .textures = *textures,
      .palette = palette,
      .pngDirectory = {},
      .drawing = {*frame, video, *gfx, *render},
      .tiles = *tiles,
      .out = out,
      .errors = out,
      .animations = {.atlas = zoom > 0, .gif = zoom > 0, .zoom = zoom > 0 ? zoom : 1}};
  // The process id in the name keeps two runs at the same time apart.
  const auto dir =
      std::filesystem::temp_directory_path() / ("kelvo-bench-sheets-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto old = std::filesystem::current_path();
  // The export's files land in the working directory, which is now the temporary one, and it is
  // deleted afterwards.
  std::filesystem::current_path(dir);
  for (auto _ : state) {
    if (!ExportSprites(job, &error)) state.SkipWithError(error.c_str());
  }
  // The old directory is restored before the removal, so the process is never left inside a
  // deleted path.
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
}

// Process CPU time adds up every thread, so encoding done on worker threads is counted.
BENCHMARK(BM_ExportWithAtlasesAndGifs)
    ->Arg(0)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace kelvo
