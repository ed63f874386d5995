// The cost of one editor redraw of the sample at the start state (the magnified view, the
// largest picture the editor draws), beside a floor measured in the same run: one clear and one
// 64000-byte copy to the screen, the least any redraw costs. Reported as time per redraw and as
// its share of a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "editor/editor_screen.h"
#include "editor/editor_state.h"
#include "model/files.h"

namespace kelvo {
namespace {

class ScreenOut : public VideoOut {
 public:
  void SetGraphicsMode(const std::array<uint8_t, 768>&) override {}
  void SetTextMode() override {}
  void ShowFrame(const uint8_t* pixels) override { std::memcpy(screen.data(), pixels, 64000); }
  std::array<uint8_t, 64000> screen{};
};

constexpr double kFrameSeconds60Hz = 1.0 / 60.0;

void BM_EditorScreen(benchmark::State& state) {
  auto actor = std::make_unique<Actor>();
  auto textures = std::make_unique<TextureBanks>();
  auto gfx = std::make_unique<Gfx>();
  auto work = std::make_unique<RenderWork>();
  FrameBuffer frame;
  VideoState video;
  ScreenOut out;
  EditorState editor;
  const std::string sample = std::string(KELVO_SOURCE_DIR) + "/data/sample/";
  std::string error;
  LoadTextures(*textures, sample + "tiles014.art");
  if (!LoadActor(*actor, *textures, sample, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  BuildTrigTables(gfx->trig);
  gfx->target = &frame;
  EnterGraphicsMode(video, out, Palette{}, frame);

  // The floor, measured in this run.
  constexpr int kRounds = 4000;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    ClearFrameBuffer0(frame);
    PresentFrame(video);
  }
  const double floor =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;

  int32_t now = 0;
  start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    DrawEditorScreen(editor, *actor, *textures, now, Drawing{frame, video, *gfx, *work});
    now += 1;  // inside the first blink phase: the current polygon in the highlight
  }
  const double perRedraw =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(state.iterations());
  state.counters["floor_us"] = floor * 1e6;
  state.counters["redraw_us"] = perRedraw * 1e6;
  state.counters["redraw_per_floor"] = perRedraw / floor;
  state.counters["pct_of_60Hz_frame"] = perRedraw / kFrameSeconds60Hz * 100.0;
}
BENCHMARK(BM_EditorScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvo
