// The glTF export of the sample actor, built in memory (no file written): meshes, textures and
// the six animations.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "interchange/interchange.h"
#include "model/file_formats.h"
#include "model/files.h"

namespace kelvo {
namespace {

void BM_GltfExport(benchmark::State& state) {
  const std::string sample = std::string(KELVO_SOURCE_DIR) + "/data/sample/";
  auto actor = std::make_unique<Actor>();
  auto textures = std::make_unique<TextureBanks>();
  Palette palette{};
  std::string error;
  if (LoadTextures(*textures, sample + kTextureFile, &error) == 0 ||
      !ReadPalette(palette, sample + kPaletteFile, &error) ||
      !LoadActor(*actor, *textures, sample, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const bool binary = state.range(0) != 0;
  std::string bytes;
  for (auto _ : state) {
    BuildGltf(*actor, palette, *textures, binary, &bytes, nullptr, &error);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

}  // namespace
}  // namespace kelvo

BENCHMARK(kelvo::BM_GltfExport)->ArgName("binary")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
