/*
 * Tests how the delete, move-to-end, bridge and step keys reorder the current limb's polygons and
 * move its current (C) and reference (R) polygon indices. The OnThigh fixture fills the otherwise
 * empty limb 4 with five polygons that differ in every field, then snapshots the actor. SlotsAre
 * uses that snapshot to check that each remaining slot holds one old slot's polygon, descriptor
 * and kind together. Other cases run on the harness's Chest (limb 0: shaded, small-textured,
 * shaded triangle) and on limbs 7 and 16. Each case builds a fresh harness, presses keys, and
 * compares actor and editor fields with copies taken beforehand.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "editor_test_util.h"

namespace kelvo::test {
namespace {

// Used both as a limb index into the actor's arrays and as the index into the editor's per-limb
// currentPolygon and referencePolygon arrays.
constexpr int kThigh = 4;  // Right Thigh, empty in the small actor

// Five polygons on the Right Thigh, each told apart by every field: shaded, small-textured,
// shaded, large-textured, shaded triangle.
void AddFive(Actor& actor) {
  // Every field of polygon i is derived from i, so no two of the five compare equal in points,
  // scale, angles, kind or descriptor, and a slot mix-up in any one field shows in SlotsAre.
  for (int i = 0; i < 5; ++i) {
    // The first argument steps 0, 10, ..., 40, so the points differ; i == 4 passes 3 where the
    // others pass 4, giving the fifth polygon the triangle the comment above names.
    Polygon p = Square(static_cast<int16_t>(10 * i), 0, -20, 10, i == 4 ? 3 : 4);
    // For example, i = 2 gives scale 52, alp 2, bet 4 and gam 6.
    p.textureScale = static_cast<uint8_t>(50 + i);
    p.alp = static_cast<uint8_t>(i);
    p.bet = static_cast<uint8_t>(2 * i);
    p.gam = static_cast<uint8_t>(3 * i);
    // Shaded colours run c..c+3, so polygon 2 gets 20, 21, 22, 23 and polygon 4 gets 40..43.
    const uint8_t c = static_cast<uint8_t>(10 * i);
    if (i == 1) {
      // Slots 1 and 3 are the textured ones, with different kinds and different third arguments (3
      // and 7), so even their descriptors differ from each other.
      AddTextured(actor, kThigh, p, kTextured16, 3);
    } else if (i == 3) {
      AddTextured(actor, kThigh, p, kTextured32, 7);
    } else {
      AddShaded(actor, kThigh, p,
                {c, static_cast<uint8_t>(c + 1), static_cast<uint8_t>(c + 2),
                 static_cast<uint8_t>(c + 3)});
    }
  }
}

// Slot j of `limb` holds, whole, what slot order[j] held in `before`.
::testing::AssertionResult SlotsAre(const Actor& now, const Actor& before, int limb,
                                    const std::vector<int>& order) {
  // The count is checked first, so the slot loop covers exactly order.size() slots; a wrong count
  // is reported widened to int so it prints as a number.
  if (now.polygonCount[limb] != order.size()) {
    return ::testing::AssertionFailure() << "count " << int{now.polygonCount[limb]};
  }
  for (size_t j = 0; j < order.size(); ++j) {
    const int from = order[j];
    // Polygon, descriptor and kind must all match the same old slot; a deletion that shifted one
    // array but not another fails here and names the slot.
    if (!(now.polygons[limb][j] == before.polygons[limb][from]) ||
        !(now.descriptors[limb][j] == before.descriptors[limb][from]) ||
        now.kinds[limb][j] != before.kinds[limb][from]) {
      return ::testing::AssertionFailure() << "slot " << j << " is not the old slot " << from;
    }
  }
  return ::testing::AssertionSuccess();
}

struct OnThigh : EditorHarness {
  std::unique_ptr<Actor> before;
  OnThigh() {
    AddFive(*actor);
    editor.currentLimb = kThigh;
    // The snapshot is taken after AddFive, so it holds the five polygons the key presses will
    // rearrange.
    before = std::make_unique<Actor>(*actor);
  }
};

// Deleting slot 2 of five shifts slots 3 and 4 down one, giving order {0, 1, 3, 4}; C keeps its
// index and so selects the old polygon 3. Deleting the last slot (4) leaves C on 3, the new last.
TEST(DeletePolygon, ClosesTheGapKeepingEachPolygonWholeAndSelectsWhatFollowed) {
  struct Case {
    int current;
    std::vector<int> order;
    int currentAfter;
  };
  const Case cases[] = {
      {2, {0, 1, 3, 4}, 2},  // the old polygon 3 is now current
      {0, {1, 2, 3, 4}, 0},
      {4, {0, 1, 2, 3}, 3},  // the last: the new last becomes current
  };
  for (const Case& c : cases) {
    // Each case gets a fresh fixture, because every deletion changes the thigh.
    OnThigh h;
    h.editor.currentPolygon[kThigh] = static_cast<uint8_t>(c.current);
    // R is put on the last slot, which is past the four polygons left after any deletion; the test
    // expects it to stay 4.
    h.editor.referencePolygon[kThigh] = 4;
    h.Press("D");
    SCOPED_TRACE(c.current);
    EXPECT_TRUE(SlotsAre(*h.actor, *h.before, kThigh, c.order));
    EXPECT_EQ(h.editor.currentPolygon[kThigh], c.currentAfter);
    EXPECT_EQ(h.editor.referencePolygon[kThigh], 4);  // left naming the vacated slot
    EXPECT_EQ(h.editor.currentMessage, slot::kPolygonDeleted);
    EXPECT_EQ(h.Message(), "polygon deleted");
    // The expected blink start is two periods before the harness clock.
    EXPECT_EQ(h.editor.timers.blink.start, h.now - 2 * kBlinkPeriod);
  }
}

// Limb 16 holds a single polygon in the harness actor. Deleting it empties the limb and leaves C
// at 0, so the second, lowercase press finds nothing to delete.
TEST(DeletePolygon, TheOnlyPolygonLeavesAnEmptyLimb) {
  EditorHarness h;
  h.editor.currentLimb = 16;
  h.Press("d");
  EXPECT_EQ(h.actor->polygonCount[16], 0);
  EXPECT_EQ(h.editor.currentPolygon[16], 0);
  h.Press("d");
  EXPECT_EQ(h.Message(), "nothing to delete");
}

TEST(DeletePolygon, RefusesWhenNoPolygonIsCurrent) {
  struct Case {
    int limb;
    int current;
  };
  // An empty limb, and a current polygon left past the end by a load: the last polygon stays.
  const Case cases[] = {{7, 0}, {0, 3}, {0, 100}};
  for (const Case& c : cases) {
    EditorHarness h;
    h.editor.currentLimb = static_cast<uint8_t>(c.limb);
    h.editor.currentPolygon[c.limb] = static_cast<uint8_t>(c.current);
    // A full copy of the actor, so any write, even one to the last polygon, breaks the equality
    // below.
    const auto before = std::make_unique<Actor>(*h.actor);
    h.Press("D");
    EXPECT_TRUE(*h.actor == *before) << c.limb << "/" << c.current;
    EXPECT_EQ(h.editor.currentMessage, slot::kNothingToDelete);
    // The out-of-range C is kept as it was, not clamped.
    EXPECT_EQ(h.editor.currentPolygon[c.limb], c.current);
  }
}

// Column 3 drops to 0 only when the polygon that becomes current is textured. Deleting shaded
// Chest 0 makes the textured old 1 current, so 3 becomes 0. Deleting textured 1 makes the shaded
// triangle current, so 3 stays.
TEST(DeletePolygon, LeavesTheColourColumnOnlyForATexturedPolygon) {
  // Chest: shaded, small-textured, shaded triangle.
  struct Case {
    int current;
    int componentAfter;
  };
  const Case cases[] = {{0, 0}, {1, 3}};
  for (const Case& c : cases) {
    EditorHarness h;
    h.editor.currentPolygon[0] = static_cast<uint8_t>(c.current);
    h.editor.selectedComponent = 3;
    h.Press("D");
    EXPECT_EQ(h.editor.selectedComponent, c.componentAfter) << c.current;
  }
}

// The current polygon goes to the last slot and the ones after it shift down, so C = 1 gives {0,
// 2, 3, 4, 1}. C = 4 is already last, so the order does not change. C keeps its index, so it now
// names the polygon that followed.
TEST(MovePolygonToEnd, MovesTheWholePolygonAndKeepsTheSlotSelected) {
  struct Case {
    int current;
    std::vector<int> order;
  };
  const Case cases[] = {{1, {0, 2, 3, 4, 1}}, {0, {1, 2, 3, 4, 0}}, {4, {0, 1, 2, 3, 4}}};
  for (const Case& c : cases) {
    OnThigh h;
    h.editor.currentPolygon[kThigh] = static_cast<uint8_t>(c.current);
    // The whole editor state is copied, to check that the key changes none of it.
    const EditorState editorBefore = h.editor;
    h.Press("/");
    EXPECT_TRUE(SlotsAre(*h.actor, *h.before, kThigh, c.order)) << c.current;
    // No message, no blink, the same slot.
    EXPECT_TRUE(h.editor == editorBefore);
  }
}

TEST(MovePolygonToEnd, DoesNothingWithoutACurrentPolygon) {
  struct Case {
    int limb;
    int current;
  };
  // Limb 7 is empty and Chest's C = 3 is one past its three polygons; in neither case may the
  // actor or the editor change.
  const Case cases[] = {{7, 0}, {0, 3}};
  for (const Case& c : cases) {
    EditorHarness h;
    h.editor.currentLimb = static_cast<uint8_t>(c.limb);
    h.editor.currentPolygon[c.limb] = static_cast<uint8_t>(c.current);
    const auto before = std::make_unique<Actor>(*h.actor);
    const EditorState editorBefore = h.editor;
    h.Press("/");
    EXPECT_TRUE(*h.actor == *before);
    EXPECT_TRUE(h.editor == editorBefore);
  }
}

// Moving shaded Chest 0 to the end brings the textured polygon into slot 0; with that polygon now
// current, the column rule drops component 3 to 0.
TEST(MovePolygonToEnd, AppliesTheColumnRule) {
  EditorHarness h;  // Chest 0 shaded, followed by a textured polygon
  h.editor.selectedComponent = 3;
  h.Press("/");
  EXPECT_EQ(h.actor->kinds[0][0], kTextured16);
  EXPECT_EQ(h.editor.selectedComponent, 0);
}

// The bridge's corners: C0, R1, R2, C3 with these colours.
void ExpectBridge(const Actor& actor, int limb, int slot, const Polygon& c, const Polygon& r,
                  std::array<uint8_t, 4> colours) {
  const Polygon& bridge = actor.polygons[limb][slot];
  EXPECT_EQ(actor.kinds[limb][slot], kShaded);
  EXPECT_EQ(bridge.pointCount, 4);
  EXPECT_EQ(bridge.points[0], c.points[0]);
  EXPECT_EQ(bridge.points[1], r.points[1]);
  EXPECT_EQ(bridge.points[2], r.points[2]);
  EXPECT_EQ(bridge.points[3], c.points[3]);
  // The angles are reset to zero, not copied from either source polygon.
  EXPECT_EQ(bridge.alp, 0);
  EXPECT_EQ(bridge.bet, 0);
  EXPECT_EQ(bridge.gam, 0);
  EXPECT_TRUE(actor.descriptors[limb][slot] == ShadedDescriptor(4, colours));
}

// Chest C = 0 (colours 5..8) and R = 2 (triangle 40..42) give a bridge appended at slot 3, with
// C's colours at corners 0 and 3 and R's at corners 1 and 2: {5, 41, 42, 8}. Afterwards C steps 0
// -> 1 and R wraps from 2 to 0, not onto the new slot 3.
TEST(BridgePolygons, JoinsCurrentAndReferenceThenStepsBoth) {
  EditorHarness h;  // Chest: shaded 5..8, small-textured, shaded triangle 40, 41, 42
  h.editor.currentPolygon[0] = 0;
  h.editor.referencePolygon[0] = 2;
  const auto before = std::make_unique<Actor>(*h.actor);
  h.Press("j");
  ASSERT_EQ(h.actor->polygonCount[0], 4);
  // The triangle's entry 2 holds point 2's colour.
  ExpectBridge(*h.actor, 0, 3, before->polygons[0][0], before->polygons[0][2], {5, 41, 42, 8});
  for (int p = 0; p < 3; ++p) {
    EXPECT_TRUE(h.actor->polygons[0][p] == before->polygons[0][p]);
    EXPECT_TRUE(h.actor->descriptors[0][p] == before->descriptors[0][p]);
  }
  EXPECT_EQ(h.editor.currentPolygon[0], 1);
  EXPECT_EQ(h.editor.referencePolygon[0], 0);  // R was the last polygon: back to 0, not the bridge
  EXPECT_EQ(h.Message(), "new polygon created");
  EXPECT_EQ(h.editor.timers.blink.start, h.now - 2 * kBlinkPeriod);
  // The reference flash starts at the press time, together with the blink.
  EXPECT_EQ(h.editor.referenceFlash, 1);
  EXPECT_EQ(h.editor.timers.flash.start, h.now);
}

// A textured corner takes its colour from {33, 43, 53, 63}, the colours surface_test expects for a
// polygon switched back to shading. With R = 1 textured, corners 1 and 2 get 43 and 53; with C =
// 1, corners 0 and 3 get 33 and 63; with both, all four.
TEST(BridgePolygons, ATexturedCornerTakesTheColourOfAFreshSquare) {
  struct Case {
    int current, reference;
    std::array<uint8_t, 4> colours;
  };
  // Chest 1 is textured; its u, v words never become colours.
  const Case cases[] = {
      {0, 1, {5, 43, 53, 8}},
      {1, 0, {33, 6, 7, 63}},
      {1, 1, {33, 43, 53, 63}},
  };
  for (const Case& c : cases) {
    EditorHarness h;
    h.editor.currentPolygon[0] = static_cast<uint8_t>(c.current);
    h.editor.referencePolygon[0] = static_cast<uint8_t>(c.reference);
    const auto before = std::make_unique<Actor>(*h.actor);
    h.Press("j");
    // Encodes the pair as one number, e.g. 10 for C = 1, R = 0.
    SCOPED_TRACE(c.current * 10 + c.reference);
    ExpectBridge(*h.actor, 0, 3, before->polygons[0][c.current], before->polygons[0][c.reference],
                 c.colours);
  }
}

// Slot 3, beyond the count, holds a stale large-textured polygon. The bridge must still be shaded
// with the same colours as in the plain case, and the stale textureScale of 77 stays.
TEST(BridgePolygons, IsShadedInASlotThatHeldATexturedPolygon) {
  EditorHarness h;
  h.editor.referencePolygon[0] = 2;
  // A leftover behind the list, as a deletion leaves one.
  h.actor->kinds[0][3] = kTextured32;
  h.actor->descriptors[0][3] = TexturedDescriptor(kTextured32, {TextureBank::kLarge, 5});
  h.actor->polygons[0][3] = Square(1, 2, 3);
  h.actor->polygons[0][3].alp = 9;
  h.actor->polygons[0][3].textureScale = 77;
  const auto before = std::make_unique<Actor>(*h.actor);
  h.Press("j");
  ExpectBridge(*h.actor, 0, 3, before->polygons[0][0], before->polygons[0][2], {5, 41, 42, 8});
  EXPECT_EQ(h.actor->polygons[0][3].textureScale, 77);  // not the bridge's to set
}

TEST(BridgePolygons, ReadsACurrentSlotPastTheEndBeforeFillingIt) {
  EditorHarness h;
  // A load left C naming slot 3, exactly where the bridge goes.
  h.editor.currentPolygon[0] = 3;
  h.editor.referencePolygon[0] = 0;
  const Polygon leftover = Square(-7, 7, 70);
  // The leftover is appended with colours 90..93 and the count is then set back to 3, so C = 3
  // names a slot past the end that still holds data.
  AddShaded(*h.actor, 0, leftover, {90, 91, 92, 93});
  h.actor->polygonCount[0] = 3;
  const auto before = std::make_unique<Actor>(*h.actor);
  h.Press("j");
  // The bridge reads C's corners before writing slot 3, giving {90, 6, 7, 93} with R = Chest 0
  // supplying 6 and 7; C then wraps from 3 to 0 and R steps to 1.
  ExpectBridge(*h.actor, 0, 3, leftover, before->polygons[0][0], {90, 6, 7, 93});
  EXPECT_EQ(h.editor.currentPolygon[0], 0);
  EXPECT_EQ(h.editor.referencePolygon[0], 1);
}

// The thigh is filled to kMaxPolygons, so j refuses and leaves the actor and both indices
// unchanged. referenceFlash is already 1, so the flash happens before the refusal.
TEST(BridgePolygons, RefusesInAFullLimbAfterTheFlash) {
  EditorHarness h;
  h.editor.currentLimb = kThigh;
  for (int i = 0; i < kMaxPolygons; ++i) {
    AddShaded(*h.actor, kThigh, Square(static_cast<int16_t>(i), 0, 0), {1, 2, 3, 4});
  }
  h.editor.currentPolygon[kThigh] = 5;
  h.editor.referencePolygon[kThigh] = 126;
  const auto before = std::make_unique<Actor>(*h.actor);
  h.Press("j");
  EXPECT_TRUE(*h.actor == *before);
  EXPECT_EQ(h.Message(), "no more room to create more polygons");
  EXPECT_EQ(h.editor.currentPolygon[kThigh], 5);
  EXPECT_EQ(h.editor.referencePolygon[kThigh], 126);
  EXPECT_EQ(h.editor.referenceFlash, 1);
  // Stepping alone still works there.
  h.Press("J");
  // In the full limb, J steps C from 5 to 6 and R from 126 to 0.
  EXPECT_EQ(h.editor.currentPolygon[kThigh], 6);
  EXPECT_EQ(h.editor.referencePolygon[kThigh], 0);
}

// Chest has three polygons. Each index steps by one and wraps at 3. R past the end goes back to 0
// and then steps, so 9 lands on 1, while C past the end lands on 0.
TEST(StepPolygons, StepsBothWrappingWithoutMessageOrBlink) {
  struct Case {
    int current, reference;
    int currentAfter, referenceAfter;
  };
  const Case cases[] = {
      {0, 1, 1, 2}, {2, 0, 0, 1},  // C wraps
      {1, 2, 2, 0},                // R wraps
      {1, 9, 2, 1},                // R past the end comes back to 0 first
      {7, 0, 0, 1},                // C past the end wraps to 0
  };
  for (const Case& c : cases) {
    EditorHarness h;
    h.editor.currentPolygon[0] = static_cast<uint8_t>(c.current);
    h.editor.referencePolygon[0] = static_cast<uint8_t>(c.reference);
    const auto before = std::make_unique<Actor>(*h.actor);
    h.Press("J");
    SCOPED_TRACE(c.current * 10 + c.reference);
    EXPECT_TRUE(*h.actor == *before);
    EXPECT_EQ(h.editor.currentPolygon[0], c.currentAfter);
    EXPECT_EQ(h.editor.referencePolygon[0], c.referenceAfter);
    EXPECT_EQ(h.editor.currentMessage, slot::kNone);
    // The blink timer must still equal a default EditorState's; only the flash restarts.
    EXPECT_EQ(h.editor.timers.blink, EditorState().timers.blink);
    EXPECT_EQ(h.editor.timers.flash.start, h.now);
  }
}

TEST(StepPolygons, BringsBackAReferenceLeftBehindByADeletion) {
  EditorHarness h;
  h.editor.currentPolygon[0] = 2;
  h.editor.referencePolygon[0] = 2;
  // D deletes Chest 2, the last polygon, leaving two polygons with C = 1 and R = 2 past the end; J
  // then wraps C to 0 and brings R to 0 and on to 1.
  h.Press("D J");
  EXPECT_EQ(h.editor.referencePolygon[0], 1);
  EXPECT_EQ(h.editor.currentPolygon[0], 0);
}

TEST(StepPolygons, AppliesTheColumnRule) {
  EditorHarness h;
  h.editor.selectedComponent = 3;
  h.Press("J");  // Chest 0 -> 1, the textured polygon
  EXPECT_EQ(h.editor.selectedComponent, 0);
}

// Limb 16 has one polygon and limb 7 none. Both J and j must leave the actor and the editor
// untouched, including the out-of-range R = 5 and the flash timer.
TEST(StepPolygons, NeedsTwoPolygons) {
  for (int limb : {16, 7}) {  // Gun has one polygon, Left Bicep none
    for (const char* key : {"J", "j"}) {
      EditorHarness h;
      h.editor.currentLimb = static_cast<uint8_t>(limb);
      h.editor.referencePolygon[limb] = 5;
      const auto before = std::make_unique<Actor>(*h.actor);
      const EditorState editorBefore = h.editor;
      h.Press(key);
      EXPECT_TRUE(*h.actor == *before) << limb << key;
      EXPECT_TRUE(h.editor == editorBefore) << limb << key;
    }
  }
}

}  // namespace
}  // namespace kelvo::test
