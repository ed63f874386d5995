/*
 * Tests the editor's value grid through key presses on an EditorHarness. The grid shows a selected
 * polygon's four points as rows (x, y, z and, on shaded polygons, a colour column), plus one angle
 * row. Each test places the selection with Select and may seed a cell's stored word with SetRaw.
 * It then presses keys and compares the selection, the whole actor against a copy, and the status
 * message. SetRaw runs after Select and before the copy is taken, so the copy already holds the
 * seeded value.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor_state.h"
#include "editor_test_util.h"

namespace kelvo::test {
namespace {

// Chest polygons of the small actor.
constexpr int kShadedSquare = 0;
constexpr int kTexturedSquare = 1;
constexpr int kTriangle = 2;

void Select(EditorHarness& h, int polygon, int16_t row, int16_t column) {
  h.editor.currentLimb = 0;
  h.editor.currentPolygon[0] = static_cast<uint8_t>(polygon);
  h.editor.selectedPoint = row;
  h.editor.selectedComponent = column;
  // The fields are written directly rather than through keys, so the cursor look is rebuilt here
  // to match the new selection.
  RefreshCursorLook(h.editor);
}

// The stored word behind a grid cell, written without the grid's own rules.
void SetRaw(Actor& a, int polygon, int row, int column, int value) {
  Polygon& p = a.polygons[0][polygon];
  // Values are truncated to the field's width, so 300 stored as an angle becomes 44.
  if (row == kAngleRow) {
    uint8_t* angles[] = {&p.alp, &p.bet, &p.gam};
    *angles[column] = static_cast<uint8_t>(value);
  } else if (column == kColourColumn) {
    // A point's colour is the odd word of its descriptor entry pair, so row 2's colour is
    // entries[5]. The even words are left alone.
    a.descriptors[0][polygon].entries[2 * row + 1] = static_cast<int16_t>(value);
  } else {
    p.points[row][column] = static_cast<int16_t>(value);
  }
}

std::pair<int, int> Selection(const EditorHarness& h) {
  return {h.editor.selectedPoint, h.editor.selectedComponent};
}

TEST(ValueGrid, ArrowsAndTabMoveTheSelectionSkippingCellsThatDoNotExist) {
  struct Case {
    int polygon;
    int16_t row, column;
    const char* keys;
    int toRow, toColumn;
  };
  const Case cases[] = {
      {kShadedSquare, 0, 0, "Right", 0, 1},
      {kShadedSquare, 0, 3, "Right", 0, 0},
      {kShadedSquare, 0, 0, "Left", 0, 3},
      {kShadedSquare, 4, 2, "Right", 4, 0},  // the angle row has no colour column
      {kShadedSquare, 4, 0, "Left", 4, 2},
      {kShadedSquare, 0, 3, "Up", 3, 3},  // row 4 skipped while the colour column is selected
      {kShadedSquare, 3, 3, "Down", 0, 3},
      {kShadedSquare, 0, 1, "Up", 4, 1},
      {kShadedSquare, 4, 1, "Down", 0, 1},
      {kShadedSquare, 2, 2, "Down", 3, 2},
      {kShadedSquare, 3, 3, "Tab", 4, 0},
      {kShadedSquare, 4, 2, "Tab", 0, 0},
      {kTexturedSquare, 1, 2, "Right", 1, 0},  // a textured polygon has no colour column
      {kTexturedSquare, 1, 0, "Left", 1, 2},
      {kTexturedSquare, 1, 2, "Tab", 2, 0},
      {kTexturedSquare, 4, 2, "Tab", 0, 0},
      {kTriangle, 3, 2, "Tab", 3, 3},  // the fourth row exists on a triangle too
  };
  for (const Case& c : cases) {
    EditorHarness h;
    Select(h, c.polygon, c.row, c.column);
    // The copy taken before the key lets the check below prove that moving the selection changes
    // nothing in the model.
    const auto actor = std::make_unique<Actor>(*h.actor);
    h.Press(c.keys);
    EXPECT_EQ(Selection(h), std::make_pair(c.toRow, c.toColumn))
        << c.keys << " from (" << c.row << ", " << c.column << ") on polygon " << c.polygon;
    EXPECT_TRUE(*h.actor == *actor);
    EXPECT_EQ(h.editor.currentMessage, slot::kNone);
  }
}

TEST(ValueGrid, TabVisitsEveryCellInReadingOrder) {
  for (int polygon : {kShadedSquare, kTexturedSquare}) {
    EditorHarness h;
    Select(h, polygon, 0, 0);
    // The shaded square has four point columns, the last being colour. The textured square stops
    // at z.
    const int lastPointColumn = polygon == kShadedSquare ? 3 : 2;
    std::vector<std::pair<int, int>> expected;
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column <= lastPointColumn; ++column) expected.emplace_back(row, column);
    }
    // After the four point rows come the three angle cells, and then Tab wraps back to (0, 0).
    // That makes 20 stops for the shaded square and 16 for the textured one.
    for (int column = 0; column < 3; ++column) expected.emplace_back(kAngleRow, column);
    expected.emplace_back(0, 0);

    // The starting cell counts as the first visit, so there is one press fewer than there are
    // expected entries: 19 or 15.
    std::vector<std::pair<int, int>> visited{Selection(h)};
    for (size_t i = 1; i < expected.size(); ++i) {
      h.Press("Tab");
      visited.push_back(Selection(h));
    }
    EXPECT_EQ(visited, expected) << "polygon " << polygon;
  }
}

TEST(ValueGrid, RowMovesMarkTheSelectedCornerOfTheCursorLook) {
  const auto colours = [](const EditorHarness& h) {
    const auto& e = h.editor.cursorLook.entries;
    // Corner i's colour word is entry 2*i+1, so 79 at index 5 marks corner 2. The value 64 is an
    // unmarked corner.
    return std::vector<int>{e[1], e[3], e[5], e[7], e[9]};
  };
  EditorHarness h;
  h.Press("Down Down");
  // Two Downs from row 0 reach row 2, so corner 2 alone is marked.
  EXPECT_EQ(colours(h), (std::vector<int>{64, 64, 79, 64, 64}));
  h.Press("Down Down");  // the angle row marks no corner
  EXPECT_EQ(colours(h), (std::vector<int>{64, 64, 64, 64, 64}));
  // From the angle row's column 0, three Tabs go to columns 1 and 2 and then wrap to (0, 0). Point
  // 0 is marked both as entry 0 and as the closing entry 4.
  h.Press("Tab*3");  // on to point 0: the closing entry repeats it
  EXPECT_EQ(colours(h), (std::vector<int>{79, 64, 64, 64, 79}));
  h.Press("Up");
  EXPECT_EQ(colours(h), (std::vector<int>{64, 64, 64, 64, 64}));
}

TEST(ValueGrid, MovingTheSelectionShowsTheHighlightAtOnceEditingShowsTheValue) {
  struct Case {
    const char* key;
    int32_t sinceBlinkStart;
  };
  for (const Case& c :
       {Case{"Right", 2 * kBlinkPeriod}, Case{"Up", 2 * kBlinkPeriod}, Case{"Tab", kBlinkPeriod},
        Case{"4", kBlinkPeriod}, Case{"Backspace", kBlinkPeriod}, Case{"-", kBlinkPeriod},
        Case{"Del", kBlinkPeriod}}) {
    EditorHarness h;
    h.Press(c.key);
    // Right and Up leave the blink start two periods behind now. Tab, digits, Backspace, minus and
    // Del leave it one period behind.
    EXPECT_EQ(h.now - h.editor.timers.blink.start, c.sinceBlinkStart) << c.key;
  }
}

// Typing into one cell: the value before, the keys, the value after and the status line.
TEST(ValueGrid, TypedEntryBuildsTheNumberWithinEachCellsRange) {
  struct Case {
    int polygon;
    int16_t row, column;
    int before;
    const char* keys;
    int after;
    const char* message;
  };
  // A digit appends: 999 then 9 gives 999*10+9 = 9999, while 1000 then 1 would give 10001 and is
  // refused, leaving 1000. Minus negates, so "7 - 5" goes 0, 7, -7, -75. Backspace drops the last
  // digit (-123 to -12, -7 to 0), and Del clears to 0. Angles and colours stay within 0 to 255 and
  // refuse negation, so 25 then 6 would be 256 and is refused.
  const Case cases[] = {
      {kShadedSquare, 0, 0, 999, "9", 9999, ""},
      {kShadedSquare, 0, 0, 1000, "1", 1000, "results in a value greater than 9999"},
      {kShadedSquare, 1, 1, -999, "9", -9999, ""},
      {kShadedSquare, 1, 1, -1000, "0", -1000, "results in a value smaller than -9999"},
      {kShadedSquare, 2, 2, 0, "7", 7, ""},
      {kShadedSquare, 2, 2, 0, "7 - 5", -75, ""},
      {kShadedSquare, 2, 2, -12, "3", -123, ""},
      {kShadedSquare, 3, 0, 55, "Del 1 2", 12, ""},
      {kShadedSquare, 3, 0, 123, "Backspace", 12, ""},
      {kShadedSquare, 3, 0, -123, "Backspace", -12, ""},
      {kShadedSquare, 3, 0, -7, "Backspace", 0, ""},
      {kShadedSquare, 3, 0, -7, "-", 7, ""},
      {kShadedSquare, kAngleRow, 0, 25, "5", 255, ""},
      {kShadedSquare, kAngleRow, 0, 25, "0", 250, ""},
      {kShadedSquare, kAngleRow, 1, 25, "6", 25, "results in an angle greater than 255"},
      {kShadedSquare, kAngleRow, 2, 26, "0", 26, "results in an angle greater than 255"},
      {kShadedSquare, kAngleRow, 2, 7, "Backspace", 0, ""},
      {kShadedSquare, kAngleRow, 1, 9, "-", 9, "may not negate angles"},
      {kShadedSquare, kAngleRow, 1, 9, "Del", 0, ""},
      {kShadedSquare, 1, kColourColumn, 25, "5", 255, ""},
      {kShadedSquare, 1, kColourColumn, 25, "6", 25, "results in a colour greater than 255"},
      {kShadedSquare, 2, kColourColumn, 30, "1", 30, "results in a colour greater than 255"},
      {kShadedSquare, 2, kColourColumn, 17, "-", 17, "may not negate colours"},
      {kShadedSquare, 2, kColourColumn, 17, "Backspace 4", 14, ""},
      {kTexturedSquare, 3, 1, 20, "1", 201, ""},  // x and y of a textured point are its own
  };
  for (const Case& c : cases) {
    EditorHarness h;
    Select(h, c.polygon, c.row, c.column);
    SetRaw(*h.actor, c.polygon, c.row, c.column, c.before);
    auto expected = std::make_unique<Actor>(*h.actor);
    // The expected actor differs from the seeded one in this cell alone, so the comparison also
    // proves that no other word moved.
    SetRaw(*expected, c.polygon, c.row, c.column, c.after);

    h.Press(c.keys);

    EXPECT_TRUE(*h.actor == *expected) << c.keys << " into " << c.before << " at (" << c.row << ", "
                                       << c.column << ") on polygon " << c.polygon;
    EXPECT_EQ(h.Message(), c.message) << c.keys << " into " << c.before;
    // Typing never moves the selection.
    EXPECT_EQ(Selection(h), std::make_pair(static_cast<int>(c.row), static_cast<int>(c.column)));
  }
}

TEST(ValueGrid, LockRefusesOnlyClearing) {
  EditorHarness h;
  Select(h, kShadedSquare, 1, 0);
  h.Press("K");
  const auto before = std::make_unique<Actor>(*h.actor);
  // After K, Del is refused with the lock message and the model is left as it was.
  h.Press("Del");
  EXPECT_TRUE(*h.actor == *before);
  EXPECT_EQ(h.editor.currentMessage, slot::kLock);
  EXPECT_EQ(h.Message(), "locked");

  // The small actor holds 10 here. Backspace, a digit and minus still work while locked.
  h.Press("Backspace 3 -");  // 10 -> 1 -> 13 -> -13
  EXPECT_EQ(h.Current().points[1][0], -13);
}

TEST(ValueGrid, TexturedZIsSharedByAllFourPointsButNegatedPerPoint) {
  EditorHarness h;
  Select(h, kTexturedSquare, 2, 2);
  // Del, then 4 and 2, build 42 in the selected z cell, and that stored value is written to z of
  // all four points.
  h.Press("Del 4 2");
  for (const auto& point : h.Current().points) EXPECT_EQ(point[2], 42);
  // Minus negates only point 2's z, so the four z values differ afterwards.
  h.Press("-");
  EXPECT_EQ(h.Current().points[2][2], -42);
  EXPECT_EQ(h.Current().points[0][2], 42);
  EXPECT_EQ(h.Current().points[3][2], 42);
  // Backspace works from the selected point's -42, giving -4, and stores that to all four again.
  h.Press("Backspace");  // a stored value again goes to all four
  for (const auto& point : h.Current().points) EXPECT_EQ(point[2], -4);
}

TEST(ValueGrid, TheClosingEntryAlwaysRepeatsPointZerosColour) {
  struct Case {
    int polygon;
    int16_t row;
    std::vector<int> colours;  // colour words of entries 0..4 afterwards
  };
  // The square's unchanged words show its colours as 5, 6, 7, 8, 5 and the triangle's as 40, 41,
  // 42, 40, 0. Writing 9 to row 0 also rewrites the closing entry.
  const Case cases[] = {
      {kShadedSquare, 0, {9, 6, 7, 8, 9}},
      {kShadedSquare, 2, {5, 6, 9, 8, 5}},
      // A triangle closes at entry 3; entry 4 is not part of it.
      {kTriangle, 0, {9, 41, 42, 9, 0}},
      {kTriangle, 1, {40, 9, 42, 40, 0}},
  };
  for (const Case& c : cases) {
    EditorHarness h;
    Select(h, c.polygon, c.row, kColourColumn);
    h.Press("Del 9");
    const auto& e = h.CurrentDescriptor().entries;
    EXPECT_EQ((std::vector<int>{e[1], e[3], e[5], e[7], e[9]}), c.colours)
        << "polygon " << c.polygon << " row " << c.row;
    // Whatever row's colour was edited, the even words must come out as 0, 3, 6 and then 9 for a
    // square or 0 for a triangle.
    EXPECT_EQ((std::vector<int>{e[0], e[2], e[4], e[6]}),
              (std::vector<int>{0, 3, 6, c.polygon == kTriangle ? 0 : 9}));
  }
}

}  // namespace
}  // namespace kelvo::test
