#include "editor/commands.h"
#include "gfx/fixed.h"

namespace kelvo {

namespace {

bool IsShaded(const Actor& actor, int limb, int slot) {
  return slot >= 0 && actor.kinds[limb][slot] == kShaded;
}

// Negation as the 16-bit words do it: -(-32768) stays -32768.
int16_t Negated(int16_t value) {
  return fixed::Wrap16(-int{value});
}

// A polygon mirrors onto the limb's partner; on a limb of the body's middle, onto the limb itself.
int MirrorLimb(int limb) {
  const int partner = kLimbTable[limb].mirror;
  return partner >= 0 ? partner : limb;
}

constexpr std::array<std::array<int16_t, 3>, kMaxPoints> kNewSquare = {{
    {-10, -10, -25},
    {10, -10, -25},
    {10, 10, -25},
    {-10, 10, -25},
}};
constexpr std::array<uint8_t, kMaxPoints> kNewColours = {33, 43, 53, 63};

}  // namespace

void NewPolygon(Session& s) {
  const int limb = s.editor.currentLimb;
  const int count = s.actor.polygonCount[limb];
  if (count >= kMaxPolygons) {
    PostMessage(s.editor, slot::kNoRoom, s.now);
    return;
  }
  PostMessage(s.editor, slot::kPolygonCreated, s.now);
  RestartBlinkAtOnce(s.editor, s.now);
  s.actor.kinds[limb][count] = kShaded;
  Polygon& polygon = s.actor.polygons[limb][count];
  polygon.pointCount = 4;
  polygon.points = kNewSquare;
  polygon.alp = polygon.bet = polygon.gam = 0;
  s.actor.descriptors[limb][count] = ShadedDescriptor(kMaxPoints, kNewColours);
  s.editor.currentPolygon[limb] = static_cast<uint8_t>(count);
  s.actor.polygonCount[limb] = static_cast<uint8_t>(count + 1);
}

void MirrorPolygon(Session& s, bool stepOn) {
  const int limb = s.editor.currentLimb;
  const int source = CurrentPolygonSlot(s.editor, s.actor);
  if (source < 0) return;
  RestartBlinkAtOnce(s.editor, s.now);
  const int mirror = MirrorLimb(limb);
  PostMessage(s.editor, slot::kPolygonMirrored, s.now);
  const int target = s.actor.polygonCount[mirror];
  if (target >= kMaxPolygons) {
    // The refusal replaces the message but keeps its start time.
    s.editor.currentMessage = slot::kNoRoom;
    return;
  }
  s.actor.polygonCount[mirror] = static_cast<uint8_t>(target + 1);
  s.actor.kinds[mirror][target] = s.actor.kinds[limb][source];
  s.actor.descriptors[mirror][target] = s.actor.descriptors[limb][source];
  Polygon& copy = s.actor.polygons[mirror][target];
  copy = s.actor.polygons[limb][source];
  for (auto& point : copy.points) point[0] = Negated(point[0]);
  if (!stepOn) return;
  // Counted after the copy: mirroring the last polygon of a middle limb steps onto the copy.
  uint8_t& current = s.editor.currentPolygon[limb];
  current = source + 1 >= s.actor.polygonCount[limb] ? 0 : static_cast<uint8_t>(source + 1);
  ApplyColumnRule(s.editor, s.actor);
  RestartBlinkAtOnce(s.editor, s.now);
}

void MakeSymmetric(Session& s) {
  const int limb = s.editor.currentLimb;
  const int current = CurrentPolygonSlot(s.editor, s.actor);
  if (current < 0) return;
  Polygon& polygon = s.actor.polygons[limb][current];
  auto& p = polygon.points;
  const bool sameSide = (p[0][0] < 0 && p[1][0] < 0) || (p[0][0] > 0 && p[1][0] > 0);
  if (!sameSide) {
    // Two lines: the first for half a message's time, then its follow-on for the full time.
    s.editor.currentMessage = slot::kNotSameSide;
    s.editor.timers.message.start = ClockMinus(s.now, s.editor.timers.message.period / 2);
    return;
  }
  p[3][1] = p[0][1];
  p[3][2] = p[0][2];
  p[2][1] = p[1][1];
  p[2][2] = p[1][2];
  if (IsShaded(s.actor, limb, current) &&
      IsShaded(s.actor, limb, ReferencePolygonSlot(s.editor, s.actor))) {
    auto& entries = s.actor.descriptors[limb][current].entries;
    entries[2 * 2 + 1] = entries[1 * 2 + 1];
    entries[3 * 2 + 1] = entries[0 * 2 + 1];
  }
  p[3][0] = Negated(p[0][0]);
  p[2][0] = Negated(p[1][0]);
}

void CopyFromReference(Session& s, bool withColour) {
  const int limb = s.editor.currentLimb;
  const int current = CurrentPolygonSlot(s.editor, s.actor);
  const int reference = ReferencePolygonSlot(s.editor, s.actor);
  if (current < 0 || reference < 0) return;
  // Copies, so that a polygon copying from itself reads what it held before.
  const Polygon from = s.actor.polygons[limb][reference];
  const RenderDescriptor fromLook = s.actor.descriptors[limb][reference];
  Polygon& to = s.actor.polygons[limb][current];
  if (s.editor.selectedPoint == kAngleRow) {
    switch (s.editor.selectedComponent) {
      case 0:
        to.alp = from.alp;
        break;
      case 1:
        to.bet = from.bet;
        break;
      case 2:
        to.gam = from.gam;
        break;
      default:
        break;
    }
    return;
  }
  const int point = s.editor.selectedPoint;
  const int fromPoint = s.editor.referencePoint;
  if (point < 0 || point >= kMaxPoints || fromPoint >= kMaxPoints) return;
  to.points[point] = from.points[fromPoint];
  if (!withColour || !IsShaded(s.actor, limb, current) || !IsShaded(s.actor, limb, reference)) {
    return;
  }
  RenderDescriptor& look = s.actor.descriptors[limb][current];
  look.entries[2 * point + 1] = fromLook.entries[2 * fromPoint + 1];
  // The closing entry repeats point 0: entry 4 of a four-point outline, entry 3 of a triangle.
  const int closing =
      look.vertexCount >= 1 && look.vertexCount <= kMaxPoints ? look.vertexCount : kMaxPoints;
  look.entries[2 * closing + 1] = look.entries[1];
}

}  // namespace kelvo
