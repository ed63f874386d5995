// What the whole program must hold to on any input, shared by the two whole-program fuzz targets
// and by the test that replays their corpus. Each check returns "" or what went wrong.
//   CheckExport: a random valid but extreme actor through the whole export. Coordinates, joints
//     and frame offsets at the 16-bit limits, views behind the viewer and on the near plane,
//     every polygon kind, tile numbers and slots at the ends of their ranges, 5, 7 or 8 views.
//     The export must succeed and write, into the current directory, an ART file whose header,
//     tables and pixels agree.
//   CheckEditorKeys: random key sequences through the editor's key handler and its screen on a
//     small actor, the clock moving on between keys. Every key must leave the Actor and the
//     editor's selection within their tables, and the screen must draw whatever they hold.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "editor/editor_screen.h"
#include "editor/history.h"
#include "editor/key_map.h"
#include "editor/session.h"
#include "editor/watch.h"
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

// Chest: a shaded square, a small-textured square and a triangle; a Right Bicep square; a
// large-textured square on the Gun. Joints and frames vary a little, like a real actor's.
inline const Actor& SmallActor() {
  static const Actor* const actor = [] {
    auto* a = new Actor;
    auto add = [&](int limb, int16_t x, int16_t z, uint8_t kind, int8_t points) {
      const int slot = a->polygonCount[limb]++;
      Polygon& p = a->polygons[limb][slot];
      p.pointCount = points;
      p.textureScale = 100;
      p.points = {{{int16_t(x - 10), -10, z},
                   {int16_t(x + 10), -10, z},
                   {int16_t(x + 10), 10, z},
                   {int16_t(x - 10), 10, z}}};
      a->kinds[limb][slot] = kind;
      a->descriptors[limb][slot] =
          kind == kShaded
              ? ShadedDescriptor(points, {5, 6, 7, 8})
              : TexturedDescriptor(
                    static_cast<PolygonKind>(kind),
                    {kind == kTextured16 ? TextureBank::kSmall : TextureBank::kLarge, 3});
    };
    add(0, 0, -25, kShaded, 4);
    add(0, 30, -25, kTextured16, 4);
    add(0, -30, -25, kShaded, 3);
    add(1, 5, -10, kShaded, 4);
    add(16, 0, -5, kTextured32, 4);
    a->limbs[1].joint = {40, 10, 0};
    a->limbs[7].joint = {-40, 10, 0};
    for (int frame = 0; frame < kFrameCount; ++frame) {
      a->frameOffset[frame] = {int16_t(frame), int16_t(-frame), 3};
      for (int limb = 0; limb < kLimbCount; ++limb) {
        a->pose[limb][frame] = {uint8_t(frame + limb), uint8_t(limb), uint8_t(frame)};
      }
    }
    return a;
  }();
  return *actor;
}

// What every command must keep: counts, points and the selection inside the tables.
inline std::string TablesProblem(const Actor& actor, const EditorState& editor) {
  if (editor.currentLimb >= kLimbCount) return "current limb outside the table";
  if (editor.currentFrame < 0 || editor.currentFrame >= kFrameCount) {
    return "current frame outside the table";
  }
  for (int limb = 0; limb < kLimbCount; ++limb) {
    if (actor.polygonCount[limb] > kMaxPolygons) return "more polygons than the table holds";
    if (editor.currentPolygon[limb] >= kMaxPolygons) return "current polygon outside the table";
    for (int j = 0; j < actor.polygonCount[limb]; ++j) {
      const int points = actor.polygons[limb][j].pointCount;
      if (points < 1 || points > kMaxPoints) {
        return "polygon " + std::to_string(j) + " of limb " + std::to_string(limb) + " has " +
               std::to_string(points) + " points";
      }
    }
  }
  return "";
}

inline std::string CheckEditorKeys(std::string_view bytes) {
  DrawingPieces& pieces = Pieces();
  static auto* actor = new Actor;
  // Saving and loading are tried too; they fail at once on a folder that is not there.
  static const std::string kNoFolder = "/nonexistent-kelvo-fuzz/";
  *actor = SmallActor();
  EditorState editor;
  auto history = std::make_unique<History>();
  WatchState watch;
  std::ostringstream errors;
  int32_t now = 100000;
  FuzzInput in(bytes);
  for (int keys = 0; keys < 64 && in.Remaining() > 0; ++keys) {
    const uint8_t how = in.Byte();
    KeyEvent key;
    key.extended = (how & 1) != 0;
    key.shift = (how & 2) != 0;
    key.code = static_cast<uint16_t>(
        key.extended ? key::kFirstExtended + in.InRange(0, kExtendedKeys - 1)
                     : key::kFirstCharacter + in.InRange(0, kCharacterKeys - 1));
    now += ((how >> 2) & 0x1F) * 197;  // up to about 6 s: every timed display expires now and then
    Session session{*actor, editor, *pieces.textures, kNoFolder, now, &errors, {}};
    // The keypad's centre and plus, which have no command, stand for undo and redo.
    if (key.extended && key.code == key::kPadCentre) {
      Undo(session, *history);
    } else if (key.extended && key.code == key::kGreyPlus) {
      Redo(session, *history);
    } else if (key.extended && key.code == key::kGreyMinus) {
      // The keypad's minus stands for the keys of watching: the aids, playback, the jumps.
      constexpr uint16_t kWatchKeys[] = {key::kF2, key::kF5, key::kF6, key::kCtrlPageDown,
                                         key::kCtrlPageUp};
      if (watch.playing) {
        StopPlayback(watch);
      } else {
        HandleWatchKey(watch, session, KeyEvent{kWatchKeys[in.InRange(0, 4)], true, false});
      }
    } else {
      HandleKeyWithHistory(session, *history, key);
    }
    if (std::string problem = TablesProblem(*actor, editor); !problem.empty()) {
      return "after key " + std::to_string(keys) + ": " + problem;
    }
    if ((how & 0x80) != 0 || in.Remaining() == 0) {
      if (watch.playing) {
        DrawPlaybackScreen(watch, editor, *actor, *pieces.textures, now, 10, pieces.Get());
      } else {
        DrawEditorScreen(editor, *actor, *pieces.textures, now, pieces.Get(), watch.aids);
      }
    }
  }
  // Every step undone gives the actor the keys started from, exactly.
  Session session{*actor, editor, *pieces.textures, kNoFolder, now, &errors, {}};
  while (Undo(session, *history)) {
  }
  if (!(*actor == SmallActor())) return "undoing every step did not give the first actor back";
  if (std::string problem = TablesProblem(*actor, editor); !problem.empty()) {
    return "after undoing every step: " + problem;
  }
  return "";
}

}  // namespace kelvo::fuzz
