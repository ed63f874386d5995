// The cost of one editor redraw of the sample at the start state (the magnified view, the
// largest picture the editor draws), beside a floor measured in the same run: one clear and one
// 64000-byte copy to the screen, the least any redraw costs. Reported as time per redraw and as
// its share of a 60 Hz frame. The same for a playback frame (the whole actor walking, from the
// model view) and for the redraw with the onion skin and the info line on.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

#include "editor/editor_screen.h"
#include "editor/editor_state.h"
#include "editor/watch.h"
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

struct Screen {
  std::unique_ptr<Actor> actor = std::make_unique<Actor>();
  std::unique_ptr<TextureBanks> textures = std::make_unique<TextureBanks>();
  std::unique_ptr<Gfx> gfx = std::make_unique<Gfx>();
  std::unique_ptr<RenderWork> work = std::make_unique<RenderWork>();
  FrameBuffer frame;
  VideoState video;
  ScreenOut out;
  EditorState editor;

  bool Load(benchmark::State& state) {
    const std::string sample = std::string(KELVO_SOURCE_DIR) + "/data/sample/";
    std::string error;
    LoadTextures(*textures, sample + "tiles014.art");
    if (!LoadActor(*actor, *textures, sample, &error)) {
      state.SkipWithError(error.c_str());
      return false;
    }
    BuildTrigTables(gfx->trig);
    gfx->target = &frame;
    EnterGraphicsMode(video, out, Palette{}, frame);
    return true;
  }
  Drawing Target() { return Drawing{frame, video, *gfx, *work}; }
};

// Runs `redraw(now)` for every iteration, `step` ms apart, and reports it against the floor.
void Measure(benchmark::State& state, Screen& screen, int32_t step,
             const std::function<void(int32_t)>& redraw) {
  constexpr int kRounds = 4000;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    ClearFrameBuffer0(screen.frame);
    PresentFrame(screen.video);
  }
  const double floor =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;

  int32_t now = 0;
  start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    redraw(now);
    now += step;
  }
  const double perRedraw =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(state.iterations());
  state.counters["floor_us"] = floor * 1e6;
  state.counters["redraw_us"] = perRedraw * 1e6;
  state.counters["redraw_per_floor"] = perRedraw / floor;
  state.counters["pct_of_60Hz_frame"] = perRedraw / kFrameSeconds60Hz * 100.0;
}

void BM_EditorScreen(benchmark::State& state) {
  Screen screen;
  if (!screen.Load(state)) return;
  // 1 ms apart: inside the first blink phase, the current polygon in the highlight.
  Measure(state, screen, 1, [&](int32_t now) {
    DrawEditorScreen(screen.editor, *screen.actor, *screen.textures, now, screen.Target());
  });
}
BENCHMARK(BM_EditorScreen)->Unit(benchmark::kMicrosecond);

// WALKING at 10 frames a second, redrawn 16 ms apart as a 60 Hz window would.
void BM_PlaybackScreen(benchmark::State& state) {
  Screen screen;
  if (!screen.Load(state)) return;
  screen.editor.currentFrame = 1;
  WatchState watch{.aids = {}, .playing = true, .playStart = 0};
  Measure(state, screen, 16, [&](int32_t now) {
    DrawPlaybackScreen(watch, screen.editor, *screen.actor, *screen.textures, now, 10,
                       screen.Target());
  });
}
BENCHMARK(BM_PlaybackScreen)->Unit(benchmark::kMicrosecond);

// The start state with the frame before behind it (LJUMPING 2 over 1) and the info line.
void BM_EditorScreenWithAids(benchmark::State& state) {
  Screen screen;
  if (!screen.Load(state)) return;
  screen.editor.currentFrame = 27;
  const ScreenAids aids{.onionSkin = true, .infoLine = true};
  Measure(state, screen, 1, [&](int32_t now) {
    DrawEditorScreen(screen.editor, *screen.actor, *screen.textures, now, screen.Target(), aids);
  });
}
BENCHMARK(BM_EditorScreenWithAids)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvo
