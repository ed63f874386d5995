// What the editor must hold to on any input, shared by the editor's fuzz target and the test that
// replays the whole corpus (with the export's checks, fuzz_export_checks.h). Each check returns ""
// or what went wrong.
//   CheckEditorKeys: random key sequences through the editor's key handler and its screen on a
//     small actor, the clock moving on between keys. Every key must leave the Actor and the
//     editor's selection within their tables, and the screen must draw whatever they hold.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "editor/editor_screen.h"
#include "editor/history.h"
#include "editor/key_map.h"
#include "editor/session.h"
#include "editor/watch.h"
#include "fuzz_export_checks.h"
#include "model/animations.h"

namespace kelvo::fuzz {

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
  const AnimationList animations(actor);
  if (editor.currentFrame < 0 || editor.currentFrame >= animations.FrameCount()) {
    return "current frame outside the frames there are";
  }
  const CustomAnimations& custom = actor.custom;
  if (custom.count > kMaxCustomAnimations) return "more animations than the table holds";
  for (int i = 0; i < kMaxCustomAnimations; ++i) {
    const int frames = custom.list[i].frames;
    if (i < custom.count && (frames < 1 || frames > kMaxCustomFrames)) {
      return "custom animation " + std::to_string(i) + " has " + std::to_string(frames) + " frames";
    }
    if (i >= custom.count && !(custom.list[i] == CustomAnimation{})) {
      return "an animation past the last one is not cleared";
    }
  }
  for (int frame = animations.FrameCount(); frame < kMaxFrames; ++frame) {
    if (!(actor.frameOffset[frame] == Vec3{}) || !(actor.pose[3][frame] == Angles{})) {
      return "frame " + std::to_string(frame) + " past the last one is not cleared";
    }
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
    // The keypad's minus, which has no command, stands for the keys of the model's own
    // animations (Ctrl+N, Ctrl+Ins, Ctrl+Del, Ctrl+R).
    if (key.extended && key.code == key::kGreyMinus) {
      const std::span<const uint16_t> own = OwnEditingKeys();
      key = {own[static_cast<size_t>(in.InRange(0, static_cast<int>(own.size()) - 1))], true,
             false};
    }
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
