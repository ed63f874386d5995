/*
 * Tests the positioning keys, which in each edit mode move or turn what that mode selects: all of
 * a polygon's points, one point, the view, a frame offset or limb pose, or a limb joint. Further
 * tests cover the edit lock and range clamping. Each AdjustCase gives a setup, the keys and a
 * change. RunCases applies the setup to a fresh harness, copies the actor and editor, applies the
 * change to the copies, presses the keys and requires both to match. Only the status line, the
 * current message and the timers may differ, and the status text is checked on its own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "editor/editor_state.h"
#include "editor_test_util.h"

namespace kelvo::test {
namespace {

// One positioning key in one situation: `setup` places the editor and actor, `change` is what
// the key must do to the actor and editor, and nothing else may change but the status line.
struct AdjustCase {
  const char* name;
  // Runs on the harness before the copies are taken, so its changes are part of both sides of the
  // comparison.
  std::function<void(Actor&, EditorState&)> setup;
  const char* keys;
  // Applied to the copies only; the difference it makes is everything the keys are allowed to do.
  std::function<void(Actor&, EditorState&)> change;
  const char* message;  // the status line afterwards, "" for none
};

// Sets the mode, the current limb, that limb's current polygon and the selected point; other
// limbs' currentPolygon entries keep their defaults.
void Place(EditorState& e, uint8_t mode, int limb = 0, int polygon = 0, int16_t point = 0) {
  e.editMode = mode;
  e.currentLimb = static_cast<uint8_t>(limb);
  e.currentPolygon[limb] = static_cast<uint8_t>(polygon);
  e.selectedPoint = point;
}

void MoveAllPoints(Polygon& p, int axis, int d) {
  // Moves all four stored points, so a triangle's unused fourth point moves too, as the first case
  // expects; the sum is cast back to int16_t.
  for (auto& point : p.points) point[axis] = static_cast<int16_t>(point[axis] + d);
}

void RunCases(const std::vector<AdjustCase>& cases) {
  for (const AdjustCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditorHarness h;
    c.setup(*h.actor, h.editor);
    auto expectedActor = std::make_unique<Actor>(*h.actor);
    EditorState expectedEditor = h.editor;
    c.change(*expectedActor, expectedEditor);

    h.Press(c.keys);

    // The status text is checked before the status fields are copied over for the equality check.
    EXPECT_EQ(h.Message(), c.message);
    EXPECT_TRUE(*h.actor == *expectedActor);
    // These three fields are taken from the real editor, so message and timer changes never fail
    // the comparison.
    expectedEditor.status = h.editor.status;
    expectedEditor.currentMessage = h.editor.currentMessage;
    expectedEditor.timers = h.editor.timers;
    EXPECT_TRUE(h.editor == expectedEditor);
  }
}

// These cases show the key steps: points move by 5, the magnified view by 20 and the normal view
// by 10, view angles by 4, and joints and frame offsets by 10. Up lowers y and the braces move z.
TEST(AdjustValue, MovesAndTurnsWhatTheModePutsUnderTheKeys) {
  const auto noSetup = [](Actor&, EditorState&) {};
  RunCases({
      {"poly: x of all four points, also the triangle's unused fourth",
       [](Actor&, EditorState& e) { Place(e, kPositionPoly, 0, 2); }, "S+Right",
       [](Actor& a, EditorState&) { MoveAllPoints(a.polygons[0][2], 0, 5); }, ""},
      {"poly: up lowers y", [](Actor&, EditorState& e) { Place(e, kPositionPoly); }, "S+Up",
       [](Actor& a, EditorState&) { MoveAllPoints(a.polygons[0][0], 1, -5); }, ""},
      {"poly: down raises y", [](Actor&, EditorState& e) { Place(e, kPositionPoly); }, "S+Down",
       [](Actor& a, EditorState&) { MoveAllPoints(a.polygons[0][0], 1, 5); }, ""},
      {"poly: braces move z", [](Actor&, EditorState& e) { Place(e, kPositionPoly, 1, 1); },
       "} } {", [](Actor& a, EditorState&) { MoveAllPoints(a.polygons[1][1], 2, 5); }, ""},
      {"poly: alp wraps past 255",
       [](Actor& a, EditorState& e) {
         Place(e, kPositionPoly);
         // 255 plus one wraps to 0; bet and gam are set so the readout shows all three angles.
         a.polygons[0][0].alp = 255;
         a.polygons[0][0].bet = 10;
         a.polygons[0][0].gam = 20;
       },
       "S+Ins", [](Actor& a, EditorState&) { a.polygons[0][0].alp = 0; },
       "alp: 0  bet: 10  gam: 20"},
      {"point: only the selected point moves",
       [](Actor&, EditorState& e) { Place(e, kPositionPoint, 1, 0, 2); }, "S+Down S+Left",
       [](Actor& a, EditorState&) {
         // Down raises y by 5 and left lowers x by 5, on point 2 only.
         a.polygons[1][0].points[2][1] += 5;
         a.polygons[1][0].points[2][0] -= 5;
       },
       ""},
      {"point: angles still turn the whole polygon",
       [](Actor&, EditorState& e) { Place(e, kPositionPoint, 0, 0, 1); }, "S+PgDn",
       [](Actor& a, EditorState&) { a.polygons[0][0].gam = 255; }, "alp: 0  bet: 0  gam: 255"},
      {"point: the angle row names no point, so nothing moves",
       [](Actor&, EditorState& e) { Place(e, kPositionPoint, 0, 0, kAngleRow); }, "S+Right S+Up }",
       [](Actor&, EditorState&) {}, ""},
      {"view: magnified position moves 20", [](Actor&, EditorState& e) { Place(e, kPositionView); },
       "S+Up", [](Actor&, EditorState& e) { e.magnifiedModelView.y = 20; }, "x: 0  y: 20  z: 1000"},
      {"view: normal position moves 10",
       [](Actor&, EditorState& e) {
         Place(e, kPositionView);
         // With magnified off, the normal ModelView moves instead, by 10.
         e.magnified = 0;
       },
       "S+Up", [](Actor&, EditorState& e) { e.modelView.y = -210; }, "x: 0  y: -210  z: 4700"},
      {"view: angles move 4", [](Actor&, EditorState& e) { Place(e, kPositionView); }, "S+Home",
       [](Actor&, EditorState& e) { e.viewAngles.bet = 252; }, "alp: 0  bet: 252  gam: 0"},
      {"anim: frame offset moves 10", [](Actor&, EditorState& e) { Place(e, kPositionAnim); },
       "S+Left", [](Actor& a, EditorState&) { a.frameOffset[26].x = 16; }, "x: 16  y: -26  z: 3"},
      {"anim: the current limb's pose in the current frame",
       [](Actor&, EditorState& e) {
         Place(e, kPositionAnim, 14);
         e.currentFrame = 3;
       },
       "S+Ins", [](Actor& a, EditorState&) { a.pose[14][3].alp = 18; }, "alp: 18  bet: 14  gam: 3"},
      {"limb: pose as in anim", [](Actor&, EditorState& e) { Place(e, kPositionLimb, 2); }, "S+End",
       [](Actor& a, EditorState&) { a.pose[2][26].bet = 3; }, "alp: 28  bet: 3  gam: 26"},
      {"limb: right bicep's joint, mirrored onto the left",
       [](Actor&, EditorState& e) { Place(e, kPositionLimb, 1); }, "S+Left",
       [](Actor& a, EditorState&) {
         // The right bicep's joint moves, and limb 7 gets the same joint with x negated.
         a.limbs[1].joint = {30, 10, 0};
         a.limbs[7].joint = {-30, 10, 0};
       },
       "x: 30  y: 10  z: 0"},
      {"limb: the left side mirrors onto the right, all three coordinates",
       [](Actor& a, EditorState& e) {
         Place(e, kPositionLimb, 11);
         a.limbs[11].joint = {-7, 50, 9};
       },
       "S+Up",
       [](Actor& a, EditorState&) {
         a.limbs[11].joint = {-7, 60, 9};
         // Limb 11's new joint is mirrored onto limb 5: x is negated, and y and z are copied.
         a.limbs[5].joint = {7, 60, 9};
       },
       "x: -7  y: 60  z: 9"},
      {"limb: chest has no partner", [](Actor&, EditorState& e) { Place(e, kPositionLimb, 0); },
       "}", [](Actor& a, EditorState&) { a.limbs[0].joint.z = 10; }, "x: 0  y: 0  z: 10"},
      {"limb: the readout shows the value before the clamp, the partner keeps it",
       [](Actor& a, EditorState& e) {
         Place(e, kPositionLimb, 1);
         // 9995 + 10 = 10005. The readout and the mirrored partner (-10005) keep that value, while
         // limb 1 itself is clamped to 9999.
         a.limbs[1].joint.x = 9995;
       },
       "S+Right",
       [](Actor& a, EditorState&) {
         a.limbs[1].joint.x = 9999;
         a.limbs[7].joint = {-10005, 10, 0};
       },
       "x: 10005  y: 10  z: 0"},
      {"braces need no Shift", noSetup, "{",
       [](Actor&, EditorState& e) { e.magnifiedModelView.z = 980; }, "x: 0  y: 0  z: 980"},
  });
}

// After K, limb, point and poly adjustments leave the actor alone and report "locked". Anim mode
// still turns pose[1][26].alp exactly as an unlocked limb edit would, and the view still moves.
TEST(AdjustValue, LockGuardsTheModelButNotTheViewOrTheAnimation) {
  RunCases({
      {"limb: angle refused", [](Actor&, EditorState& e) { Place(e, kPositionLimb, 1); }, "K S+Ins",
       [](Actor&, EditorState& e) { e.editLock = 1; }, "locked"},
      {"limb: joint refused", [](Actor&, EditorState& e) { Place(e, kPositionLimb, 1); },
       "K S+Right", [](Actor&, EditorState& e) { e.editLock = 1; }, "locked"},
      {"point refused", [](Actor&, EditorState& e) { Place(e, kPositionPoint, 0, 0, 1); }, "K S+Up",
       [](Actor&, EditorState& e) { e.editLock = 1; }, "locked"},
      {"poly refused", [](Actor&, EditorState& e) { Place(e, kPositionPoly); }, "K } S+Ins",
       [](Actor&, EditorState& e) { e.editLock = 1; }, "locked"},
      {"anim turns the same pose angle as an unlocked limb would",
       [](Actor&, EditorState& e) { Place(e, kPositionAnim, 1); }, "K S+Ins",
       [](Actor& a, EditorState& e) {
         e.editLock = 1;
         a.pose[1][26].alp = 28;
       },
       "alp: 28  bet: 1  gam: 26"},
      {"view still moves", [](Actor&, EditorState& e) { Place(e, kPositionView); }, "K S+Right",
       [](Actor&, EditorState& e) {
         e.editLock = 1;
         e.magnifiedModelView.x = 20;
       },
       "x: 20  y: 0  z: 1000"},
  });
}

// The current polygon's points, ModelView and the current limb's joint are each held within
// -9999..9999 after a key.
TEST(AdjustValue, ClampsPointsViewAndJointAfterEveryKey) {
  RunCases({
      {"a point at the limit stays there",
       [](Actor& a, EditorState& e) {
         Place(e, kPositionPoly);
         // Only point 1 starts at the limit. After S+Left the other points move by -5, and point 1
         // is clamped back to -9999.
         a.polygons[0][0].points[1][0] = -9999;
       },
       "S+Left",
       [](Actor& a, EditorState&) {
         MoveAllPoints(a.polygons[0][0], 0, -5);
         a.polygons[0][0].points[1][0] = -9999;
       },
       ""},
      {"a view key pulls the current polygon, ModelView and the joint back in range",
       [](Actor& a, EditorState& e) {
         Place(e, kPositionView, 1, 1);
         // A view key clamps the out-of-range values of the current polygon (limb 1, polygon 1),
         // ModelView and limb 1's joint: 12000 becomes 9999 and -20000 becomes -9999.
         a.polygons[1][1].points[3] = {12000, -12000, 9999};
         a.limbs[1].joint = {-20000, 10000, 0};
         e.modelView.z = 15000;
       },
       "S+Ins",
       [](Actor& a, EditorState& e) {
         a.polygons[1][1].points[3] = {9999, -9999, 9999};
         a.limbs[1].joint = {-9999, 9999, 0};
         e.modelView.z = 9999;
         e.viewAngles.alp = 4;
       },
       "alp: 4  bet: 0  gam: 0"},
      {"other polygons, other joints, the magnified view and frame offsets are left alone",
       [](Actor& a, EditorState& e) {
         // In anim mode the out-of-range values elsewhere stay, and the frame offset 9995 + 10 =
         // 10005 is not clamped.
         Place(e, kPositionAnim);
         a.polygons[0][1].points[0][0] = 12000;
         a.limbs[2].joint.x = 12000;
         a.frameOffset[26].x = 9995;
         e.magnifiedModelView.z = 12000;
       },
       "S+Right", [](Actor& a, EditorState&) { a.frameOffset[26].x = 10005; },
       "x: 10005  y: -26  z: 3"},
      {"frame offsets wrap like 16-bit words",
       [](Actor& a, EditorState& e) {
         Place(e, kPositionAnim);
         // 32765 + 10 = 32775, which as a 16-bit word is 32775 - 65536 = -32761.
         a.frameOffset[26].x = 32765;
       },
       "S+Right", [](Actor& a, EditorState&) { a.frameOffset[26].x = -32761; },
       "x: -32761  y: -26  z: 3"},
      {"a wrapped point is clamped from its wrapped value",
       [](Actor& a, EditorState& e) {
         Place(e, kPositionPoint, 0, 0, 0);
         // 32767 + 5 wraps to -32764, which the clamp then raises to -9999, not 9999.
         a.polygons[0][0].points[0][2] = 32767;
       },
       "}", [](Actor& a, EditorState&) { a.polygons[0][0].points[0][2] = -9999; }, ""},
  });
}

}  // namespace
}  // namespace kelvo::test
