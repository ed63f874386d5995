/*
 * Tests the editor's construction keys through EditorHarness: N appends a default square, m and M
 * copy the current polygon into the limb on the other side, o and O mirror a polygon's first two
 * points onto its other half, and u and U copy an angle, a point or a colour from the reference
 * polygon. Each case builds a fresh harness, sets editor fields such as currentLimb,
 * currentPolygon and referencePolygon, sends keys with Press, and reads back polygons,
 * descriptors, messages and timers. A refused key is checked by snapshotting the whole Actor first
 * and comparing it afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor_test_util.h"

namespace kelvo::test {
namespace {

using Points = std::array<std::array<int16_t, 3>, 4>;

// Appends shaded squares until the limb holds count polygons. The loop ends only because AddShaded
// raises polygonCount; a count at or below the present one adds nothing.
void FillLimb(Actor& actor, int limb, int count) {
  while (actor.polygonCount[limb] < count) {
    AddShaded(actor, limb, Square(1, 2, 3), {1, 2, 3, 4});
  }
}

// Chest starts with three polygons, so the new square goes to slot 3. Its alp is reset to 0 while
// textureScale keeps the leftover 77.
TEST(NewPolygon, AppendsTheDefaultSquareAndMakesItCurrent) {
  EditorHarness h;
  h.actor->polygons[0][3].textureScale = 77;  // a leftover the new polygon does not overwrite
  h.actor->polygons[0][3].alp = 5;
  h.Press("N");
  EXPECT_EQ(h.actor->polygonCount[0], 4);
  EXPECT_EQ(CurrentPolygonOf(h.editor), 3);
  EXPECT_EQ(h.actor->kinds[0][3], kShaded);
  const Polygon& p = h.Current();
  EXPECT_EQ(p.pointCount, 4);
  EXPECT_EQ(p.points, (Points{{{-10, -10, -25}, {10, -10, -25}, {10, 10, -25}, {-10, 10, -25}}}));
  EXPECT_EQ(p.alp, 0);
  EXPECT_EQ(p.textureScale, 77);
  EXPECT_TRUE(h.CurrentDescriptor() == ShadedDescriptor(4, {33, 43, 53, 63}));
  EXPECT_EQ(h.Message(), "new polygon created");
  // The blink timer is backdated by exactly two blink periods.
  EXPECT_EQ(h.editor.timers.blink.start, h.now - 2 * kBlinkPeriod);
}

// After 126 squares, one press fills slot 126 and makes the limb's count 127. The second press
// must leave every byte of the actor alone and keep the current polygon where it was.
TEST(NewPolygon, FillsTheLimbToTheLastSlotThenRefuses) {
  EditorHarness h;
  h.editor.currentLimb = 7;
  FillLimb(*h.actor, 7, 126);
  h.Press("n");
  EXPECT_EQ(h.actor->polygonCount[7], 127);
  EXPECT_EQ(h.editor.currentPolygon[7], 126);
  const auto before = std::make_unique<Actor>(*h.actor);
  h.Press("n");
  EXPECT_TRUE(*h.actor == *before);
  EXPECT_EQ(h.Message(), "no more room to create more polygons");
  EXPECT_EQ(h.editor.currentPolygon[7], 126);
}

TEST(MirrorPolygon, AppendsTheCopyToTheLimbOnTheOtherSide) {
  struct Case {
    int limb;
    int mirror;
  };
  // Limbs 1 to 6 pair with 7 to 12 in both directions. Limbs 0 and 13 to 16 mirror onto
  // themselves, so their copy is appended to the same limb.
  const Case cases[] = {{1, 7},   {6, 12},  {7, 1},   {12, 6}, {0, 0},
                        {13, 13}, {14, 14}, {15, 15}, {16, 16}};
  for (const Case& c : cases) {
    EditorHarness h;
    Polygon source = Square(30, 5, -7);
    // A corner at -32768 must survive the mirror. Its negation wraps back to -32768 in 16 bits, so
    // the expected value keeps it.
    source.points[2] = {-32768, 1, 2};
    source.alp = 3;
    source.textureScale = 44;
    AddShaded(*h.actor, c.limb, source, {1, 2, 3, 4});
    const int sourceSlot = h.actor->polygonCount[c.limb] - 1;
    // This is the mirror limb's count before the key, so the copy is expected at the end. For a
    // self-mirroring limb the count already includes the source, and the copy lands right after
    // it.
    const int target = h.actor->polygonCount[c.mirror];
    h.editor.currentLimb = static_cast<uint8_t>(c.limb);
    h.editor.currentPolygon[c.limb] = static_cast<uint8_t>(sourceSlot);
    h.Press("m");
    SCOPED_TRACE(c.limb);
    ASSERT_EQ(h.actor->polygonCount[c.mirror], target + 1);
    Polygon expected = source;
    // Only x is negated; y, z, alp and textureScale are carried over unchanged.
    expected.points = {{{-20, -5, -7}, {-40, -5, -7}, {-32768, 1, 2}, {-20, 15, -7}}};
    EXPECT_TRUE(h.actor->polygons[c.mirror][target] == expected);
    EXPECT_TRUE(h.actor->descriptors[c.mirror][target] == h.actor->descriptors[c.limb][sourceSlot]);
    EXPECT_EQ(h.actor->kinds[c.mirror][target], kShaded);
    EXPECT_EQ(h.editor.currentLimb, c.limb);
    EXPECT_EQ(h.editor.currentPolygon[c.limb], sourceSlot);  // m stays
    EXPECT_EQ(h.Message(), "polygon mirrored");
  }
}

// Chest mirrors onto itself, so the copy of textured polygon 1 becomes slot 3 and keeps the same
// kind and descriptor.
TEST(MirrorPolygon, CopiesATexturedPolygonWithItsTextureAndCoordinates) {
  EditorHarness h;
  h.editor.currentPolygon[0] = 1;  // small texture 4
  h.Press("m");
  EXPECT_EQ(h.actor->kinds[0][3], kTextured16);
  EXPECT_TRUE(h.actor->descriptors[0][3] == h.actor->descriptors[0][1]);
}

TEST(MirrorPolygon, CapitalMStepsOnCountingTheCopy) {
  struct Case {
    int limb;
    int current;
    int currentAfter;
  };
  // After the copy, M moves the current polygon on by one, counting the copy when it lands in the
  // same limb. Limb 1 copies to limb 7, so its own two polygons wrap from 1 to 0. Chest has four
  // polygons after the copy, so 1 steps to 2.
  const Case cases[] = {
      {1, 0, 1},
      {1, 1, 0},  // wraps after the last
      {0, 1, 2},
      {16, 0, 1},  // the Gun's only polygon: the step lands on its new copy
  };
  for (const Case& c : cases) {
    EditorHarness h;
    h.editor.currentLimb = static_cast<uint8_t>(c.limb);
    h.editor.currentPolygon[c.limb] = static_cast<uint8_t>(c.current);
    h.Press("M");
    EXPECT_EQ(h.editor.currentPolygon[c.limb], c.currentAfter) << c.limb << " " << c.current;
    EXPECT_EQ(h.editor.timers.blink.start, h.now - 2 * kBlinkPeriod);
  }
}

// The step lands on a textured polygon, so the selected column 3 falls back to 0.
TEST(MirrorPolygon, CapitalMAppliesTheColumnRule) {
  EditorHarness h;  // Chest 0 -> 1, textured
  h.editor.selectedComponent = 3;
  h.Press("M");
  EXPECT_EQ(h.editor.selectedComponent, 0);
}

// Right Bicep copies into Left Bicep, filled here to kMaxPolygons. Both keys refuse, post kNoRoom
// with its timer started at now, and M does not step.
TEST(MirrorPolygon, AFullMirrorLimbShowsNoRoomFromTheMirroredMessagesStart) {
  for (const char* key : {"m", "M"}) {
    EditorHarness h;
    h.editor.currentLimb = 1;
    FillLimb(*h.actor, 7, kMaxPolygons);
    const auto before = std::make_unique<Actor>(*h.actor);
    h.Press(key);
    EXPECT_TRUE(*h.actor == *before) << key;
    EXPECT_EQ(h.editor.currentMessage, slot::kNoRoom);
    EXPECT_EQ(h.editor.timers.message.start, h.now);
    EXPECT_EQ(h.editor.currentPolygon[1], 0);
  }
}

// Points 2 and 3 take the mirrors of points 1 and 0 in reverse order, keeping the corners in
// sequence around the outline.
TEST(MakeSymmetric, MirrorsTheFirstTwoPointsOntoTheOtherSide) {
  EditorHarness h;
  h.Current().points = {{{30, 5, 0}, {40, -20, 0}, {1, 2, 3}, {4, 5, 6}}};
  h.Current().pointCount = 4;
  h.editor.referencePolygon[0] = 2;  // shaded
  h.Press("O");
  EXPECT_EQ(h.Current().points, (Points{{{30, 5, 0}, {40, -20, 0}, {-40, -20, 0}, {-30, 5, 0}}}));
  const auto& entries = h.CurrentDescriptor().entries;
  EXPECT_EQ(entries[5], 6);  // colour 2 := colour 1
  EXPECT_EQ(entries[7], 5);  // colour 3 := colour 0
  // Success posts no message.
  EXPECT_EQ(h.editor.currentMessage, slot::kNone);
}

TEST(MakeSymmetric, CopiesColoursOnlyWithAShadedReferencePolygon) {
  // Chest 1 is textured; 3 and 9 name no polygon.
  for (int reference : {1, 3, 9}) {
    EditorHarness h;
    h.Current().points = {{{-30, 5, 8}, {-40, -20, 9}, {1, 2, 3}, {4, 5, 6}}};
    h.editor.referencePolygon[0] = static_cast<uint8_t>(reference);
    const RenderDescriptor look = h.CurrentDescriptor();
    h.Press("o");
    EXPECT_EQ(h.Current().points, (Points{{{-30, 5, 8}, {-40, -20, 9}, {40, -20, 9}, {30, 5, 8}}}));
    EXPECT_TRUE(h.CurrentDescriptor() == look) << reference;
  }
}

// The key refuses when either x is zero or the two x values have opposite signs.
TEST(MakeSymmetric, RefusesUnlessTheFirstTwoPointsAreOnOneSide) {
  struct Case {
    int16_t x0, x1;
  };
  const Case cases[] = {{0, 5}, {5, 0}, {0, 0}, {-5, 5}, {5, -5}};
  for (const Case& c : cases) {
    EditorHarness h;
    h.Current().points[0][0] = c.x0;
    h.Current().points[1][0] = c.x1;
    const auto before = std::make_unique<Actor>(*h.actor);
    h.Press("O");
    SCOPED_TRACE(std::to_string(c.x0) + " " + std::to_string(c.x1));
    EXPECT_TRUE(*h.actor == *before);
    EXPECT_EQ(h.editor.currentMessage, slot::kNotSameSide);
    EXPECT_EQ(h.Message(), "first two points must be on the same");
    EXPECT_EQ(h.editor.status.slots[slot::kNotSameSide].next, slot::kNotSameSideRest);
    // The refusal message starts half a message period back, so it shows for half its time before
    // moving to its follow-on slot.
    EXPECT_EQ(h.editor.timers.message.start, h.now - kPeriods.message.period / 2);
  }
}

// Point 0 at -32768 mirrors to -32768 in point 3, and point 1 at -1 mirrors to 1 in point 2.
TEST(MakeSymmetric, NegatesTheLowestCoordinateAsA16BitWord) {
  EditorHarness h;
  h.Current().points = {{{-32768, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
  h.Press("O");
  EXPECT_EQ(h.Current().points[3][0], -32768);
  EXPECT_EQ(h.Current().points[2][0], 1);
}

// Right Bicep: 0 colours 64..67, 1 colours 100..103; current 0, reference 1.
struct Copying : EditorHarness {
  // Distinct angles on reference polygon 1 let each test tell which of alp, bet or gam was copied.
  Copying() {
    editor.currentLimb = 1;
    editor.referencePolygon[1] = 1;
    actor->polygons[1][1].alp = 11;
    actor->polygons[1][1].bet = 22;
    actor->polygons[1][1].gam = 33;
  }
  const Polygon& Reference() const { return actor->polygons[1][1]; }
};

TEST(CopyFromReference, CopiesTheSelectedAngle) {
  struct Case {
    int component;
    Angles after;
  };
  // Column 3 of the angle row copies no angle. The descriptor check below shows that neither key
  // touches colours here.
  const Case cases[] = {{0, {11, 0, 0}}, {1, {0, 22, 0}}, {2, {0, 0, 33}}, {3, {0, 0, 0}}};
  for (const char* key : {"u", "U"}) {
    for (const Case& c : cases) {
      Copying h;
      h.editor.selectedPoint = kAngleRow;
      h.editor.selectedComponent = static_cast<int16_t>(c.component);
      const Polygon before = h.Current();
      h.Press(key);
      Polygon expected = before;
      expected.alp = c.after.alp;
      expected.bet = c.after.bet;
      expected.gam = c.after.gam;
      EXPECT_TRUE(h.Current() == expected) << key << c.component;
      EXPECT_TRUE(h.CurrentDescriptor() == h.actor->descriptors[1][0]);
    }
  }
}

TEST(CopyFromReference, CopiesTheReferencePointAndWithCapitalUItsColour) {
  struct Case {
    const char* key;
    int point, referencePoint;
    std::array<uint8_t, 4> colours;
  };
  // U writes the reference point's colour into the selected point's entry, so point 1 takes 102
  // from reference colour 2. Plain u copies only the point.
  const Case cases[] = {
      {"U", 1, 2, {64, 102, 66, 67}},
      {"U", 0, 3, {103, 65, 66, 67}},  // the closing entry follows corner 0
      {"u", 1, 2, {64, 65, 66, 67}},
  };
  for (const Case& c : cases) {
    Copying h;
    h.editor.selectedPoint = static_cast<int16_t>(c.point);
    h.editor.referencePoint = static_cast<uint8_t>(c.referencePoint);
    Polygon expected = h.Current();
    expected.points[c.point] = h.Reference().points[c.referencePoint];
    h.Press(c.key);
    SCOPED_TRACE(std::string(c.key) + std::to_string(c.point));
    EXPECT_TRUE(h.Current() == expected);
    EXPECT_TRUE(h.CurrentDescriptor() == ShadedDescriptor(4, c.colours));
    EXPECT_EQ(h.editor.currentMessage, slot::kNone);
  }
}

// With a textured polygon on either side, the point is copied but the current descriptor is left
// unchanged.
TEST(CopyFromReference, CopiesNoColourToOrFromATexturedPolygon) {
  for (int current : {0, 1}) {  // Chest: 0 shaded, 1 textured; the other is the reference
    EditorHarness h;
    h.editor.currentPolygon[0] = static_cast<uint8_t>(current);
    h.editor.referencePolygon[0] = static_cast<uint8_t>(1 - current);
    h.editor.selectedPoint = 2;
    h.editor.referencePoint = 2;
    const RenderDescriptor look = h.CurrentDescriptor();
    h.Press("U");
    EXPECT_EQ(h.Current().points[2], h.actor->polygons[0][1 - current].points[2]);
    EXPECT_TRUE(h.CurrentDescriptor() == look) << current;
  }
}

TEST(CopyFromReference, ClosesATriangleAtItsOwnClosingEntry) {
  EditorHarness h;
  h.editor.currentPolygon[0] = 2;  // the triangle 40, 41, 42
  h.editor.referencePolygon[0] = 0;
  h.editor.selectedPoint = 0;
  h.editor.referencePoint = 3;
  h.Press("U");
  // Colour k sits at entries[2k + 1], as in the MakeSymmetric test. So entries[1] is corner 0 and
  // entries[7] is the triangle's closing entry 3.
  const auto& entries = h.CurrentDescriptor().entries;
  EXPECT_EQ(entries[1], 8);
  EXPECT_EQ(entries[6], 0);
  EXPECT_EQ(entries[7], 8);  // entry 3 repeats the new corner 0
  EXPECT_EQ(entries[8], 0);  // entry 4 lies beyond the list and stays
  EXPECT_EQ(entries[9], 0);
}

// A reference equal to the current polygon copies within it. Point 3 takes point 1's position and
// colour 65.
TEST(CopyFromReference, APolygonCopiesFromItself) {
  Copying h;
  h.editor.referencePolygon[1] = 0;
  h.editor.selectedPoint = 3;
  h.editor.referencePoint = 1;
  const Polygon before = h.Current();
  h.Press("U");
  EXPECT_EQ(h.Current().points[3], before.points[1]);
  EXPECT_TRUE(h.CurrentDescriptor() == ShadedDescriptor(4, {64, 65, 66, 65}));
}

// M, O and U without a polygon to act on.
TEST(ConstructionKeys, DoNothingWithoutTheirPolygons) {
  struct Case {
    const char* keys;
    int limb;
    int current;
    int reference;
  };
  // Limb 7 has no polygons. Current 2 is past Right Bicep's two polygons, and references 2 and 9
  // are past its end.
  const Case cases[] = {
      {"M", 7, 0, 0}, {"m", 7, 0, 0}, {"O", 7, 0, 0}, {"U", 7, 0, 0},
      {"u", 7, 0, 0}, {"M", 1, 2, 0}, {"O", 1, 2, 0}, {"U", 1, 2, 0},  // current past the end
      {"U", 1, 0, 2}, {"u", 1, 0, 9},                                  // reference past the end
  };
  for (const Case& c : cases) {
    Copying h;
    h.editor.currentLimb = static_cast<uint8_t>(c.limb);
    h.editor.currentPolygon[c.limb] = static_cast<uint8_t>(c.current);
    h.editor.referencePolygon[c.limb] = static_cast<uint8_t>(c.reference);
    h.editor.referencePoint = 1;
    // A leftover slot with points on one side, so O would act on it.
    h.actor->polygons[c.limb][c.current].points = {{{5, 0, 0}, {6, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
    const auto before = std::make_unique<Actor>(*h.actor);
    // The whole EditorState is compared as well, so a refused key may not even post a message.
    const EditorState editorBefore = h.editor;
    h.Press(c.keys);
    SCOPED_TRACE(std::string(c.keys) + " " + std::to_string(c.limb));
    EXPECT_TRUE(*h.actor == *before);
    EXPECT_TRUE(h.editor == editorBefore);
  }
}

}  // namespace
}  // namespace kelvo::test
