// The cost of the export: one picture, the whole default export and a worst-case Actor, each
// beside a floor measured in the same run (one clear, one full crop scan, one 64000-byte copy).
// The export's time per picture is its wall time on every core over the 304 pictures.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "export/export.h"
#include "model/files.h"
#include "platform/video.h"
#include "render/render_actor.h"

namespace kelvo {
namespace {

class BenchPlatform : public VideoOut {
 public:
  void SetGraphicsMode(const std::array<uint8_t, 768>&) override {}
  void SetTextMode() override {}
  // Stands in for the copy to the screen.
  void ShowFrame(const uint8_t* pixels) override { std::memcpy(screen.data(), pixels, 64000); }
  std::array<uint8_t, 64000> screen{};
};

// The least any picture costs: clear, scan every pixel for the crop box, copy to the screen.
void FloorOnce(FrameBuffer& frame, BenchPlatform& platform) {
  ClearFrameBuffer255(frame);
  int minX = 319, maxX = 0;
  for (int x = 0; x < 320; ++x) {
    for (int y = 0; y < 200; ++y) {
      if (frame.pixels[y * 320 + x] != 255) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
      }
    }
  }
  benchmark::DoNotOptimize(minX + maxX);
  platform.ShowFrame(frame.pixels.data());
}

double FloorSeconds(FrameBuffer& frame, BenchPlatform& platform) {
  constexpr int kRounds = 2000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) FloorOnce(frame, platform);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

// The export's pieces, as the program holds them; the large tables on the heap.
struct Fixture {
  BenchPlatform platform;
  std::unique_ptr<Actor> actor = std::make_unique<Actor>();
  std::unique_ptr<TextureBanks> textures = std::make_unique<TextureBanks>();
  Palette palette{};
  std::unique_ptr<FrameBuffer> frame = std::make_unique<FrameBuffer>();
  VideoState video;
  std::unique_ptr<Gfx> gfx = std::make_unique<Gfx>();
  std::unique_ptr<RenderWork> render = std::make_unique<RenderWork>();
  std::unique_ptr<TileWriter> tiles = std::make_unique<TileWriter>();
  std::ostringstream out;

  explicit Fixture(bool worstCase) {
    gfx->target = frame.get();
    BuildTrigTables(gfx->trig);
    std::string error;
    const std::string sample = std::string(KELVO_SOURCE_DIR) + "/data/sample/";
    LoadTextures(*textures, sample + "tiles014.art");
    ReadPalette(palette, sample + "palette.dat", &error);
    if (worstCase || !LoadActor(*actor, *textures, sample, &error)) FillWorstCase(*actor);
    EnterGraphicsMode(video, platform, palette, *frame);
  }

  ExportJob Job(int jobs = DefaultJobs()) {
    return {.actor = *actor,
            .textures = *textures,
            .palette = palette,
            .framesPerObject = 8,
            .pngDirectory = {},
            .drawing = {*frame, video, *gfx, *render},
            .tiles = *tiles,
            .out = out,
            .errors = out,
            .printSummary = false,
            .jobs = jobs};
  }

  // What the program draws with by default: one thread per core.
  static int DefaultJobs() {
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxExportJobs);
  }

  // Every Limb full: 127 quads each, spread over the figure's height, half of them textured.
  static void FillWorstCase(Actor& actor) {
    for (int limb = 0; limb < kLimbCount; ++limb) {
      actor.polygonCount[limb] = kMaxPolygons;
      for (int p = 0; p < kMaxPolygons; ++p) {
        Polygon& poly = actor.polygons[limb][p];
        const int16_t x = static_cast<int16_t>((limb - 8) * 12);
        const int16_t y = static_cast<int16_t>(p * 3 - 190);
        const int16_t z = static_cast<int16_t>((p % 7) * 6 - 20);
        poly.pointCount = 4;
        poly.textureScale = 100;
        poly.points = {{{x, y, z},
                        {static_cast<int16_t>(x + 20), y, z},
                        {static_cast<int16_t>(x + 20), static_cast<int16_t>(y + 20), z},
                        {x, static_cast<int16_t>(y + 20), z}}};
        const bool textured = p % 2 == 1;
        actor.kinds[limb][p] = textured ? kTextured16 : kShaded;
        actor.descriptors[limb][p] = textured
                                         ? TexturedDescriptor(kTextured16, {TextureBank::kSmall, 0})
                                         : ShadedDescriptor(4, {16, 20, 24, 28});
      }
    }
  }
};

using SteadyClock = std::chrono::steady_clock;

// Time per picture of the timed loop, and its ratio to the floor measured right after it.
void ReportAgainstFloor(benchmark::State& state, Fixture& f, SteadyClock::time_point start,
                        double pictures) {
  const double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
  const double perPicture = elapsed / static_cast<double>(state.iterations()) / pictures;
  const double floor = FloorSeconds(*f.frame, f.platform);
  state.counters["picture_us"] = perPicture * 1e6;
  state.counters["floor_us"] = floor * 1e6;
  state.counters["x_floor"] = perPicture / floor;
}

void OnePicture(benchmark::State& state, bool worstCase) {
  Fixture f(worstCase);
  const ActorSettings& settings = f.actor->settings;
  const View view{0, 0, 32, Vec3{0, settings.modelViewY, settings.modelViewZ}};
  const auto start = SteadyClock::now();
  for (auto _ : state) {
    ClearFrameBuffer255(*f.frame);
    RenderActor(*f.gfx, *f.render, *f.actor, *f.textures, 0, view, kAllLimbs, nullptr);
    PresentFrame(f.video);
    benchmark::DoNotOptimize(f.frame->pixels.data());
  }
  ReportAgainstFloor(state, f, start, 1);
}

void BM_OnePicture(benchmark::State& state) {
  OnePicture(state, false);
}
void BM_OnePictureWorstCase(benchmark::State& state) {
  OnePicture(state, true);
}

void BM_Floor(benchmark::State& state) {
  Fixture f(false);
  for (auto _ : state) FloorOnce(*f.frame, f.platform);
}

// The whole default export on every core (what the program does), and beside it the same export
// on one thread: its wall time on all cores as a share of the one-thread time.
void BM_DefaultExport(benchmark::State& state) {
  Fixture f(false);
  const auto dir =
      std::filesystem::temp_directory_path() / ("kelvo-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const auto start = SteadyClock::now();
  for (auto _ : state) {
    std::string error;
    if (!ExportSprites(f.Job(), &error)) state.SkipWithError(error.c_str());
  }
  const double allCores = std::chrono::duration<double>(SteadyClock::now() - start).count() /
                          static_cast<double>(state.iterations());
  ReportAgainstFloor(state, f, start, 304);
  constexpr int kOneCoreRounds = 5;
  const auto oneStart = SteadyClock::now();
  for (int i = 0; i < kOneCoreRounds; ++i) {
    std::string error;
    ExportSprites(f.Job(1), &error);
  }
  const double oneCore =
      std::chrono::duration<double>(SteadyClock::now() - oneStart).count() / kOneCoreRounds;
  state.counters["threads"] = Fixture::DefaultJobs();
  state.counters["one_thread_ms"] = oneCore * 1e3;
  state.counters["x_one_thread"] = allCores / oneCore;
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
}

BENCHMARK(BM_Floor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OnePicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OnePictureWorstCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefaultExport)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvo
