// Rasterizer throughput: one polygon per iteration, items = pixels written.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>

#include "gfx/gfx.h"

namespace kelvo {
namespace {

struct Setup {
  Gfx gfx;
  FrameBuffer frame;
  TextureBanks textures;
  std::array<int16_t, 12> points{};
  std::array<int16_t, 6> axes{};
  RenderDescriptor descriptor;
};

// A square `side` pixels wide at the focal depth, optionally turned about the y axis so the
// texture is seen in perspective.
std::unique_ptr<Setup> MakeSetup(int side, bool textured, uint8_t turn) {
  auto s = std::make_unique<Setup>();
  s->gfx.target = &s->frame;
  BuildTrigTables(s->gfx.trig);
  for (int i = 0; i < 1024; ++i) s->textures.large[0][i] = static_cast<uint8_t>(i * 7);
  const auto h = static_cast<int16_t>(side / 2);
  s->points = {static_cast<int16_t>(-h),
               static_cast<int16_t>(-h),
               0,
               h,
               static_cast<int16_t>(-h),
               0,
               h,
               h,
               0,
               static_cast<int16_t>(-h),
               h,
               0};
  s->axes = {40, 0, 0, 0, 40, 0};
  SetRotation(s->gfx, 0, 0, turn);
  RotatePoints(s->gfx, s->points.data(), s->points.data(), 4);
  RotatePoints(s->gfx, s->axes.data(), s->axes.data(), 2);
  TranslatePoints(s->points.data(), s->points.data(), 4, 0, 0, 256);
  RenderDescriptor& d = s->descriptor;
  if (textured) {
    d.kind = kTextureFill;
    d.texture = {TextureBank::kLarge, 0};
    d.sizeShift = 5;
    d.coordShift = 4;
    d.uAxis = 0;
    d.vAxis = 3;
    d.vertexCount = 4;
    d.entries = {0, 0, 64, 3, 64, 64, 6, 64, 0, 9, 0, 0, 0, 0, 64};
  } else {
    d.kind = kShadedFill;
    d.vertexCount = 4;
    d.entries = {0, 16, 3, 80, 6, 140, 9, 200, 0, 16};
  }
  return s;
}

int64_t PixelsDrawn(Setup& s) {
  s.frame.pixels.fill(255);
  DrawPolygon(s.gfx, s.descriptor, s.points.data(), s.axes.data(), s.textures);
  // Colour 255 doubles as the background, so count the changed pixels by drawing twice.
  FrameBuffer first = s.frame;
  s.frame.pixels.fill(0);
  DrawPolygon(s.gfx, s.descriptor, s.points.data(), s.axes.data(), s.textures);
  int64_t n = 0;
  for (int i = 0; i < kFrameBytes; ++i) n += (first.pixels[i] != 255 || s.frame.pixels[i] != 0);
  return n;
}

void Run(benchmark::State& state, bool textured) {
  const int side = static_cast<int>(state.range(0));
  const auto turn = static_cast<uint8_t>(state.range(1));
  auto s = MakeSetup(side, textured, turn);
  const int64_t pixels = PixelsDrawn(*s);
  for (auto _ : state) {
    DrawPolygon(s->gfx, s->descriptor, s->points.data(), s->axes.data(), s->textures);
    benchmark::DoNotOptimize(s->frame.pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * pixels);
  state.counters["pixels"] = static_cast<double>(pixels);
}

void BM_ShadedPolygon(benchmark::State& state) {
  Run(state, false);
}
void BM_TexturedPolygon(benchmark::State& state) {
  Run(state, true);
}

// {side in pixels, turn about y in angle units}: sprite-sized squares and one filling most of
// the screen, square-on and turned 40 units (56 degrees).
void Sizes(benchmark::internal::Benchmark* b) {
  for (int turn : {0, 40}) {
    for (int side : {20, 60, 190}) b->Args({side, turn});
  }
}

BENCHMARK(BM_ShadedPolygon)->Apply(Sizes);
BENCHMARK(BM_TexturedPolygon)->Apply(Sizes);

}  // namespace
}  // namespace kelvo
