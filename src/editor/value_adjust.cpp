#include <cstdio>

#include "editor/commands.h"
#include "gfx/fixed.h"

namespace kelvo {

namespace {

constexpr int kPositionLimit = 9999;

// Sums are made in int and stored back wrapping like the 16-bit words they live in.
void AddWrapping(int16_t& value, int amount) {
  value = fixed::Wrap16(value + amount);
}

void Clamp(int16_t& value) {
  if (value > kPositionLimit) value = kPositionLimit;
  if (value < -kPositionLimit) value = -kPositionLimit;
}

void Clamp(Vec3& v) {
  Clamp(v.x);
  Clamp(v.y);
  Clamp(v.z);
}

int16_t& Coordinate(Vec3& v, int axis) {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

uint8_t& Angle(Angles& a, int axis) {
  return axis == 0 ? a.alp : axis == 1 ? a.bet : a.gam;
}

uint8_t& Angle(Polygon& p, int axis) {
  return axis == 0 ? p.alp : axis == 1 ? p.bet : p.gam;
}

void TurnAngle(uint8_t& angle, int amount) {
  angle = static_cast<uint8_t>(angle + amount);
}

void ShowAngles(Session& s, int alp, int bet, int gam) {
  char text[kStatusTextSize];
  std::snprintf(text, sizeof text, "alp: %i  bet: %i  gam: %i", alp, bet, gam);
  SetMessageText(s.editor, slot::kReadout, text);
  PostMessage(s.editor, slot::kReadout, s.now);
}

void ShowPosition(Session& s, const Vec3& v) {
  char text[kStatusTextSize];
  std::snprintf(text, sizeof text, "x: %i  y: %i  z: %i", v.x, v.y, v.z);
  SetMessageText(s.editor, slot::kReadout, text);
  PostMessage(s.editor, slot::kReadout, s.now);
}

// A polygon point moves a fixed 5 model units; y grows downwards, so "up" keys lower it.
int PointStep(int axis, int step) {
  const int d = step >= 0 ? 5 : -5;
  return axis == 1 ? -d : d;
}

void TurnPolygon(Session& s, Polygon& polygon, int axis, int step) {
  TurnAngle(Angle(polygon, axis), step);
  ShowAngles(s, polygon.alp, polygon.bet, polygon.gam);
}

void TurnPose(Session& s, int axis, int step) {
  Angles& pose = s.actor.pose[s.editor.currentLimb][s.editor.currentFrame];
  TurnAngle(Angle(pose, axis), step);
  ShowAngles(s, pose.alp, pose.bet, pose.gam);
}

}  // namespace

void AdjustValue(Session& s, Adjust adjust, Axis along, Direction direction) {
  // A move key steps twice as far as a turn key; the modes scale the step from there.
  const int axis = static_cast<int>(along);
  const int step = static_cast<int>(direction) * (adjust == Adjust::kMove ? 2 : 1);
  EditorState& e = s.editor;
  const int limb = e.currentLimb;
  Polygon* polygon = CurrentPolygonEntry(s, PolygonReach::kInTables).polygon;
  const bool locked = e.editLock != 0;

  switch (e.editMode) {
    case kPositionPoly:
    case kPositionPoint:
      if (locked) {
        PostMessage(e, slot::kLock, s.now);
        break;
      }
      if (polygon == nullptr) break;
      if (adjust == Adjust::kTurn) {
        TurnPolygon(s, *polygon, axis, step);
      } else if (e.editMode == kPositionPoly) {
        // All four points, also those beyond the point count.
        for (auto& point : polygon->points) AddWrapping(point[axis], PointStep(axis, step));
      } else if (e.selectedPoint >= 0 && e.selectedPoint < kMaxPoints) {
        // The angle row names no point: the move keys leave the polygon alone there.
        AddWrapping(polygon->points[e.selectedPoint][axis], PointStep(axis, step));
      }
      break;
    case kPositionView:
      if (adjust == Adjust::kTurn) {
        TurnAngle(Angle(e.viewAngles, axis), 4 * step);
        ShowAngles(s, e.viewAngles.alp, e.viewAngles.bet, e.viewAngles.gam);
      } else {
        Vec3& view = e.magnified ? e.magnifiedModelView : e.modelView;
        AddWrapping(Coordinate(view, axis), (e.magnified ? 10 : 5) * step);
        ShowPosition(s, view);
      }
      break;
    case kPositionAnim:
      if (adjust == Adjust::kTurn) {
        TurnPose(s, axis, step);
      } else {
        Vec3& offset = s.actor.frameOffset[e.currentFrame];
        AddWrapping(Coordinate(offset, axis), 5 * step);
        ShowPosition(s, offset);
      }
      break;
    case kPositionLimb:
      if (locked) {
        PostMessage(e, slot::kLock, s.now);
        break;
      }
      if (adjust == Adjust::kTurn) {
        TurnPose(s, axis, step);
      } else {
        Vec3& joint = s.actor.limbs[limb].joint;
        AddWrapping(Coordinate(joint, axis), 5 * step);
        // The partner gets the unclamped value; only the current limb is held in range.
        const int partner = kLimbTable[limb].mirror;
        if (partner >= 0) {
          Vec3 mirrored = joint;
          mirrored.x = fixed::Wrap16(-joint.x);
          s.actor.limbs[partner].joint = mirrored;
        }
        ShowPosition(s, joint);
      }
      break;
    default:
      break;
  }

  // Runs after every key, whatever the mode: a typed value out of range is pulled back too.
  if (polygon != nullptr) {
    for (auto& point : polygon->points) {
      for (int16_t& coordinate : point) Clamp(coordinate);
    }
  }
  Clamp(e.modelView);
  Clamp(s.actor.limbs[limb].joint);
}

}  // namespace kelvo
