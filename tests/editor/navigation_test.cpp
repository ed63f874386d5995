#include <gtest/gtest.h>

#include <vector>

#include "editor/editor_state.h"
#include "editor_test_util.h"

namespace kelvo::test {
namespace {

constexpr int kGun = 16;
constexpr int kLeftBicep = 7;  // no polygons in the small actor

TEST(Navigation, LimbsWrapAroundAndEachKeepsItsOwnPolygon) {
  EditorHarness h;
  h.Press("<");
  EXPECT_EQ(h.editor.currentLimb, kGun);
  h.Press(">");
  EXPECT_EQ(h.editor.currentLimb, 0);

  h.Press(". . > .");  // chest on polygon 2, right bicep on polygon 1
  EXPECT_EQ(h.editor.currentLimb, 1);
  EXPECT_EQ(h.editor.currentPolygon[1], 1);
  h.Press("<");
  EXPECT_EQ(CurrentPolygonOf(h.editor), 2);
  EXPECT_EQ(h.editor.currentPolygon[1], 1);
  EXPECT_EQ(h.now - h.editor.timers.blink.start, 2 * kBlinkPeriod);  // the highlight shows at once
}

TEST(Navigation, PolygonsWrapAroundWithinTheLimb) {
  struct Case {
    int from;
    const char* keys;
    int to;
  };
  const Case cases[] = {
      {0, ".", 1}, {2, ".", 0},   {0, ",", 2},
      {1, ",", 0}, {5, ".", 0},  // left past the end by a load
      {3, ",", 2}, {200, ",", 2},
  };
  for (const Case& c : cases) {
    EditorHarness h;
    h.editor.currentPolygon[0] = static_cast<uint8_t>(c.from);
    h.Press(c.keys);
    EXPECT_EQ(CurrentPolygonOf(h.editor), c.to) << c.keys << " from " << c.from;
    EXPECT_EQ(h.now - h.editor.timers.blink.start, 2 * kBlinkPeriod);
  }
}

TEST(Navigation, PolygonKeysOnALimbWithoutPolygonsDoNothingAtAll) {
  EditorHarness h;
  h.editor.currentLimb = kLeftBicep;
  h.editor.currentPolygon[kLeftBicep] = 4;
  h.editor.selectedComponent = kColourColumn;
  const EditorState before = h.editor;
  h.Press(". , . ,");
  EXPECT_TRUE(h.editor == before);
}

// The selected row stays; a colour column the new polygon lacks becomes column 0.
TEST(Navigation, ArrivingOnATexturedPolygonDropsTheColourColumn) {
  struct Case {
    const char* keys;
    int16_t column;
  };
  const Case cases[] = {
      {".", 0},    // chest polygon 1 is textured
      {",", 3},    // chest polygon 2 is shaded
      {"<", 0},    // the gun's only polygon is textured
      {">", 3},    // the right bicep's polygon is shaded
      {"> >", 3},  // the left bicep has none: its empty slot 0 counts as shaded
  };
  for (const Case& c : cases) {
    EditorHarness h;
    h.editor.selectedPoint = 2;
    h.editor.selectedComponent = kColourColumn;
    h.Press(c.keys);
    EXPECT_EQ(h.editor.selectedComponent, c.column) << c.keys;
    EXPECT_EQ(h.editor.selectedPoint, 2) << c.keys;
  }
}

TEST(Navigation, EnterStepsTheReferencePointAndFlashesTheReferencePolygon) {
  const auto colours = [](const EditorHarness& h) {
    const auto& e = h.editor.referenceLook.entries;
    return std::vector<int>{e[1], e[3], e[5], e[7], e[9]};
  };
  EditorHarness h;
  const int32_t blink = h.editor.timers.blink.start;
  h.Press("Enter");
  EXPECT_EQ(h.editor.referencePoint, 1);
  EXPECT_EQ(colours(h), (std::vector<int>{208, 223, 208, 208, 208}));
  EXPECT_EQ(h.editor.referenceFlash, 1);
  EXPECT_EQ(h.editor.timers.flash.start, h.now);

  h.Press("+400 Enter +400 Enter +400 Enter");
  EXPECT_EQ(h.editor.referencePoint, 0);
  EXPECT_EQ(colours(h), (std::vector<int>{223, 208, 208, 208, 223}));
  EXPECT_EQ(h.editor.timers.flash.start, h.now);  // every press restarts the flash
  EXPECT_EQ(h.editor.timers.blink.start, blink);
  EXPECT_EQ(CurrentPolygonOf(h.editor), 0);
  EXPECT_EQ(ReferencePolygonOf(h.editor), 0);
  EXPECT_EQ(h.editor.currentMessage, slot::kNone);
}

}  // namespace
}  // namespace kelvo::test
