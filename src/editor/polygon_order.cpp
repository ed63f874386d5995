#include "editor/commands.h"

namespace kelvo {

namespace {

// Everything that belongs to one polygon slot; the three tables always move together.
struct SlotData {
  Polygon polygon;
  RenderDescriptor descriptor;
  uint8_t kind = kShaded;
};

SlotData Take(const Actor& actor, int limb, int slot) {
  return {actor.polygons[limb][slot], actor.descriptors[limb][slot], actor.kinds[limb][slot]};
}

void Put(Actor& actor, int limb, int slot, const SlotData& data) {
  actor.polygons[limb][slot] = data.polygon;
  actor.descriptors[limb][slot] = data.descriptor;
  actor.kinds[limb][slot] = data.kind;
}

// Slots first..count-2 take the data of the slot behind them.
void CloseGap(Actor& actor, int limb, int first, int count) {
  for (int p = first; p + 1 < count; ++p) Put(actor, limb, p, Take(actor, limb, p + 1));
}

bool IsTextured(uint8_t kind) {
  return kind == kTextured16 || kind == kTextured32;
}

// The colour a bridge corner takes from the polygon it copies the corner from. A textured
// polygon keeps texture coordinates where a shaded one keeps colours, so its corner gets the
// colour a fresh square has there.
int16_t CornerColour(const SlotData& from, int corner) {
  if (IsTextured(from.kind)) return static_cast<int16_t>(33 + 10 * corner);
  return from.descriptor.entries[2 * corner + 1];
}

// The quadrilateral C0, R1, R2, C3, shaded with the colours of the corners it copies.
SlotData Bridge(const SlotData& c, const SlotData& r) {
  SlotData bridge;
  bridge.kind = kShaded;
  bridge.polygon.pointCount = 4;
  bridge.polygon.points = {c.polygon.points[0], r.polygon.points[1], r.polygon.points[2],
                           c.polygon.points[3]};
  const std::array<const SlotData*, 4> source = {&c, &r, &r, &c};
  RenderDescriptor& d = bridge.descriptor;
  d.kind = kShadedFill;
  d.vertexCount = 4;
  for (int k = 0; k < 4; ++k) {
    d.entries[2 * k] = static_cast<int16_t>(3 * k);
    d.entries[2 * k + 1] = CornerColour(*source[k], k);
  }
  d.entries[8] = 0;
  d.entries[9] = d.entries[1];
  return bridge;
}

uint8_t StepWithin(int slot, int count) {
  return slot + 1 >= count ? 0 : static_cast<uint8_t>(slot + 1);
}

void StepOrBridge(Session& s, bool build) {
  const int limb = s.editor.currentLimb;
  const int count = s.actor.polygonCount[limb];
  if (count < 2) return;
  uint8_t& current = s.editor.currentPolygon[limb];
  uint8_t& reference = s.editor.referencePolygon[limb];
  if (reference >= count) reference = 0;
  StartFlash(s.editor, s.now);
  if (build) {
    if (count >= kMaxPolygons) {
      PostMessage(s.editor, slot::kNoRoom, s.now);
      return;
    }
    PostMessage(s.editor, slot::kPolygonCreated, s.now);
    RestartBlinkAtOnce(s.editor, s.now);
    // Both are read first: a current polygon left past the end by a load may be the very slot
    // the bridge goes into.
    const SlotData c = Take(s.actor, limb, current);
    const SlotData r = Take(s.actor, limb, reference);
    SlotData bridge = Bridge(c, r);
    // The slot's texture scale is left as it was; texturing sets its own.
    bridge.polygon.textureScale = s.actor.polygons[limb][count].textureScale;
    Put(s.actor, limb, count, bridge);
    ++s.actor.polygonCount[limb];
  }
  // Stepped against the list as it was, so neither lands on the bridge just added.
  current = StepWithin(current, count);
  reference = StepWithin(reference, count);
  StartFlash(s.editor, s.now);
  ApplyColumnRule(s.editor, s.actor);
}

}  // namespace

void DeletePolygon(Session& s) {
  const int limb = s.editor.currentLimb;
  const int count = s.actor.polygonCount[limb];
  uint8_t& current = s.editor.currentPolygon[limb];
  // A current polygon left past the end by a load names nothing to delete.
  if (CurrentPolygonSlot(s.editor, s.actor) < 0) {
    PostMessage(s.editor, slot::kNothingToDelete, s.now);
    return;
  }
  PostMessage(s.editor, slot::kPolygonDeleted, s.now);
  RestartBlinkAtOnce(s.editor, s.now);
  CloseGap(s.actor, limb, current, count);
  const int remaining = count - 1;
  s.actor.polygonCount[limb] = static_cast<uint8_t>(remaining);
  if (current == remaining) current = remaining > 0 ? static_cast<uint8_t>(remaining - 1) : 0;
  ApplyColumnRule(s.editor, s.actor);
}

void MovePolygonToEnd(Session& s) {
  const int limb = s.editor.currentLimb;
  const int count = s.actor.polygonCount[limb];
  const int current = CurrentPolygonSlot(s.editor, s.actor);
  if (current < 0) return;
  const SlotData moved = Take(s.actor, limb, current);
  CloseGap(s.actor, limb, current, count);
  Put(s.actor, limb, count - 1, moved);
  ApplyColumnRule(s.editor, s.actor);
}

void StepPolygons(Session& s) {
  StepOrBridge(s, false);
}

void BridgePolygons(Session& s) {
  StepOrBridge(s, true);
}

}  // namespace kelvo
