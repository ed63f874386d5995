// A small actor and a keyboard for the editor's tests: keys are typed in the --keys notation
// ("S+Up 1 2 Tab +3s") straight into the key handler, as the main loop would hand them over.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_state.h"
#include "editor/key_map.h"
#include "editor/session.h"
#include "model/actor.h"
#include "platform/key_script.h"

namespace kelvo::test {

// The timed displays' periods, as the editor's timers are made with them. A blink restarted by a
// key (RestartBlink) has one period behind it, so the polygon's own look shows; one restarted at
// once (RestartBlinkAtOnce) has two, so the highlight shows.
constexpr Timers kPeriods{};
constexpr int32_t kBlinkPeriod = kPeriods.blink.period;

inline Polygon Square(int16_t x, int16_t y, int16_t z, int16_t half = 10, int8_t points = 4) {
  Polygon p;
  p.pointCount = points;
  p.textureScale = 100;
  p.points = {{{static_cast<int16_t>(x - half), static_cast<int16_t>(y - half), z},
               {static_cast<int16_t>(x + half), static_cast<int16_t>(y - half), z},
               {static_cast<int16_t>(x + half), static_cast<int16_t>(y + half), z},
               {static_cast<int16_t>(x - half), static_cast<int16_t>(y + half), z}}};
  return p;
}

inline void AddShaded(Actor& actor, int limb, const Polygon& polygon,
                      std::array<uint8_t, kMaxPoints> colours) {
  const int slot = actor.polygonCount[limb]++;
  actor.polygons[limb][slot] = polygon;
  actor.kinds[limb][slot] = kShaded;
  actor.descriptors[limb][slot] = ShadedDescriptor(polygon.pointCount, colours);
}

inline void AddTextured(Actor& actor, int limb, const Polygon& polygon, PolygonKind kind,
                        uint8_t texture) {
  const int slot = actor.polygonCount[limb]++;
  actor.polygons[limb][slot] = polygon;
  actor.kinds[limb][slot] = kind;
  actor.descriptors[limb][slot] = TexturedDescriptor(
      kind, {kind == kTextured32 ? TextureBank::kLarge : TextureBank::kSmall, texture});
}

// Chest: shaded square (colours 5, 6, 7, 8), small-textured square (texture 4), shaded
// triangle (colours 40, 41, 42). Right Bicep: two shaded squares. Left Bicep: none.
// Gun: one large-textured square (texture 2). Every other Limb: none.
inline std::unique_ptr<Actor> SmallActor() {
  auto actor = std::make_unique<Actor>();
  AddShaded(*actor, 0, Square(0, 0, -25), {5, 6, 7, 8});
  AddTextured(*actor, 0, Square(30, 0, -25), kTextured16, 4);
  AddShaded(*actor, 0, Square(-30, 0, -25, 10, 3), {40, 41, 42, 0});
  AddShaded(*actor, 1, Square(5, 20, -10), {64, 65, 66, 67});
  AddShaded(*actor, 1, Square(5, 40, -10), {100, 101, 102, 103});
  AddTextured(*actor, 16, Square(0, 0, -5), kTextured32, 2);
  actor->limbs[1].joint = {40, 10, 0};
  actor->limbs[7].joint = {-40, 10, 0};
  for (int frame = 0; frame < kFrameCount; ++frame) {
    actor->frameOffset[frame] = {static_cast<int16_t>(frame), static_cast<int16_t>(-frame), 3};
    for (int limb = 0; limb < kLimbCount; ++limb) {
      actor->pose[limb][frame] = {static_cast<uint8_t>(frame + limb), static_cast<uint8_t>(limb),
                                  static_cast<uint8_t>(frame)};
    }
  }
  return actor;
}

// The editor on a small actor, typed at like the keyboard.
class EditorHarness {
 public:
  std::unique_ptr<Actor> actor = SmallActor();
  EditorState editor;
  std::unique_ptr<TextureBanks> textures = std::make_unique<TextureBanks>();
  std::string dataDirectory;
  int32_t now = 100000;     // the clock; pauses in a script advance it
  EditorRequests requests;  // what the last key asked of the main loop

  // Types `script`; a pause ("+500ms") advances the clock by that much.
  void Press(std::string_view script) {
    std::vector<ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(ParseKeyScript(script, steps, &error)) << error;
    for (const ScriptStep& step : steps) {
      if (step.kind == ScriptStep::kPause) {
        now += step.pauseMs;
        continue;
      }
      for (int32_t i = 0; i < step.repeat; ++i) {
        Session session{*actor, editor, *textures, dataDirectory, now, nullptr, {}};
        HandleKey(session, KeyEvent{step.code, step.extended, step.shift});
        requests = session.requests;
      }
    }
  }

  const char* Text(int16_t slotIndex) const { return editor.status.slots[slotIndex].text.data(); }
  // The status line's text now, or "" for none.
  std::string Message() const {
    return editor.currentMessage < 0 ? "" : Text(editor.currentMessage);
  }
  Polygon& Current() { return actor->polygons[editor.currentLimb][CurrentPolygonOf(editor)]; }
  RenderDescriptor& CurrentDescriptor() {
    return actor->descriptors[editor.currentLimb][CurrentPolygonOf(editor)];
  }
};

}  // namespace kelvo::test
