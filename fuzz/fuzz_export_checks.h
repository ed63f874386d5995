// What the whole export must hold to on any input, shared by the export's fuzz target, the test
// that replays its corpus and the test that exports it on several threads. Each check returns ""
// or what went wrong.
//   CheckExport: a random valid but extreme actor through the whole export. Coordinates, joints
//     and frame offsets at the 16-bit limits, views behind the viewer and on the near plane,
//     every polygon kind, tile numbers and slots at the ends of their ranges, 5, 7 or 8 views.
//     The export must succeed and write, into the current directory, an ART file whose header,
//     tables and pixels agree.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "export/export.h"
#include "fuzz_input.h"
#include "gfx/framebuffer.h"
#include "gfx/gfx.h"
#include "model/actor.h"
#include "render/render_actor.h"

namespace kelvo::fuzz {

class NoScreen : public VideoOut {
 public:
  void SetGraphicsMode(const ColourRegisters&) override {}
  void ShowFrame(const uint8_t*) override {}
  void SetTextMode() override {}
};

// The frame buffer, video state, trigonometry and render work of the drawings, made once.
struct DrawingPieces {
  DrawingPieces() {
    BuildTrigTables(gfx->trig);
    for (int i = 0; i < 256; ++i) {
      palette[i] = {uint8_t(i & 63), uint8_t(i >> 2), uint8_t(63 - (i & 63))};
    }
    EnterGraphicsMode(*video, screen, palette, *frame);
    gfx->target = frame.get();
  }
  Drawing Get() { return {*frame, *video, *gfx, *render}; }

  NoScreen screen;
  Palette palette{};
  std::unique_ptr<FrameBuffer> frame = std::make_unique<FrameBuffer>();
  std::unique_ptr<VideoState> video = std::make_unique<VideoState>();
  std::unique_ptr<Gfx> gfx = std::make_unique<Gfx>();
  std::unique_ptr<RenderWork> render = std::make_unique<RenderWork>();
  std::unique_ptr<TextureBanks> textures = PatternTextures();

 private:
  // Textures with a pattern, so that every texel read shows.
  static std::unique_ptr<TextureBanks> PatternTextures() {
    auto banks = std::make_unique<TextureBanks>();
    for (int t = 0; t < kTextureCount; ++t) {
      for (size_t i = 0; i < banks->small[t].size(); ++i) banks->small[t][i] = uint8_t(i + t);
      for (size_t i = 0; i < banks->large[t].size(); ++i) banks->large[t][i] = uint8_t(i * 3 + t);
    }
    return banks;
  }
};

inline DrawingPieces& Pieces() {
  static auto* pieces = new DrawingPieces;
  return *pieces;
}

// A 16-bit value, often one at an end of the range or of the editor's -9999..9999.
inline int16_t ExtremeWord(FuzzInput& in) {
  static constexpr int16_t kEdges[] = {-32768, 32767, -32767, -1, 0, 1, 9999, -9999, 5, -5};
  if (in.Bool()) return kEdges[in.InRange(0, 9)];
  return in.Integral<int16_t>();
}

inline void BuildExtremeActor(FuzzInput& in, Actor& actor) {
  actor = Actor{};
  const int polygons = in.InRange(0, 8);
  for (int j = 0; j < polygons; ++j) {
    const int limb = in.InRange(0, kLimbCount - 1);
    const int slot = actor.polygonCount[limb];
    Polygon& p = actor.polygons[limb][slot];
    p.pointCount = static_cast<int8_t>(in.InRange(1, kMaxPoints));
    for (auto& point : p.points) point = {ExtremeWord(in), ExtremeWord(in), ExtremeWord(in)};
    p.textureScale = in.Byte();
    p.alp = in.Byte();
    p.bet = in.Byte();
    p.gam = in.Byte();
    static constexpr uint8_t kKinds[] = {kShaded, kTextured16, kTextured32, 3, 255};
    const uint8_t kind = kKinds[in.InRange(0, 4)];
    actor.kinds[limb][slot] = kind;
    if (kind == kTextured16 || kind == kTextured32) {
      const TextureRef ref{kind == kTextured16 ? TextureBank::kSmall : TextureBank::kLarge,
                           static_cast<uint8_t>(in.InRange(0, kTextureCount - 1))};
      actor.descriptors[limb][slot] = TexturedDescriptor(static_cast<PolygonKind>(kind), ref);
    } else {
      actor.descriptors[limb][slot] =
          ShadedDescriptor(p.pointCount, {in.Byte(), in.Byte(), in.Byte(), in.Byte()});
    }
    actor.polygonCount[limb] = static_cast<uint8_t>(slot + 1);
    actor.limbs[limb].joint = {ExtremeWord(in), ExtremeWord(in), ExtremeWord(in)};
  }
  ActorSettings& s = actor.settings;
  s.firstExportFrame = in.Bool() ? in.Integral<int16_t>() : int16_t(in.InRange(0, kFrameCount));
  // At most one frame, so that a case stays short; sometimes an empty or reversed range.
  const int first = s.firstExportFrame & 0xFF;
  s.endExportFrame = static_cast<int16_t>(first + in.InRange(-1, 1));
  s.firstTileNumber = ExtremeWord(in);
  s.firstTileSlot = in.Bool() ? ExtremeWord(in) : int16_t(in.InRange(0, kTileCapacity - 1));
  s.modelViewY = ExtremeWord(in);
  s.modelViewZ = ExtremeWord(in);
  if (first < kFrameCount) {
    actor.frameOffset[first] = {ExtremeWord(in), ExtremeWord(in), ExtremeWord(in)};
    for (int limb = 0; limb < kLimbCount; ++limb) {
      actor.pose[limb][first] = {in.Byte(), in.Byte(), in.Byte()};
    }
  }
}

inline int32_t Le32(const std::string& b, size_t at) {
  return static_cast<int32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
                              static_cast<uint8_t>(b[at + 2]) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}
inline int16_t Le16(const std::string& b, size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

inline std::string CheckExport(std::string_view bytes) {
  DrawingPieces& pieces = Pieces();
  static auto* actor = new Actor;
  static auto* tiles = new TileWriter;
  FuzzInput in(bytes);
  BuildExtremeActor(in, *actor);
  static constexpr int kViews[] = {5, 7, 8};
  const int views = kViews[in.InRange(0, 2)];
  Vec3 view{ExtremeWord(in), actor->settings.modelViewY, actor->settings.modelViewZ};
  if (in.Bool()) view.z = static_cast<int16_t>(in.InRange(-2, 2));  // on the near plane
  std::ostringstream out, errors;
  const ExportJob job{.actor = *actor,
                      .textures = *pieces.textures,
                      .palette = pieces.palette,
                      .framesPerObject = views,
                      .pngDirectory = "",
                      .drawing = pieces.Get(),
                      .tiles = *tiles,
                      .out = out,
                      .errors = errors,
                      .printSummary = true,
                      .modelView = &view};
  std::string error;
  if (!ExportSprites(job, &error)) return "the export failed: " + error;

  std::ifstream file(actor->settings.outputName.data(), std::ios::binary);
  const std::string art{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (art.size() < 4016) return "ART file shorter than its tables";
  const int32_t firstTile = actor->settings.firstTileNumber;
  if (Le32(art, 0) != 1 || Le32(art, 4) != 499 || Le32(art, 8) != firstTile ||
      Le32(art, 12) != firstTile + 499) {
    return "ART header wrong";
  }
  size_t pixels = 0;
  for (size_t slot = 0; slot < kTileCapacity; ++slot) {
    const int w = Le16(art, 16 + 2 * slot), h = Le16(art, 1016 + 2 * slot);
    if (w < 0 || w > kScreenWidth || h < 0 || h > kScreenHeight || (w == 0) != (h == 0)) {
      return "tile slot " + std::to_string(slot) + " has size " + std::to_string(w) + " x " +
             std::to_string(h);
    }
    pixels += size_t(w) * size_t(h);
  }
  if (art.size() != 4016 + pixels) return "ART file length does not match its tables";
  if (out.str().rfind("kelvo: wrote ", 0) != 0) return "no summary line: " + out.str();
  return "";
}

}  // namespace kelvo::fuzz
