/*
 * Checks the editor's key tables directly: which character codes have a command, which letter
 * pairs share one, and which extended keys are bound with and without Shift and how each restarts
 * the blink. It then types through the test harness to show that unbound keys and stray codes
 * change neither the actor, the editor nor the main-loop requests, and that Shift moves the arrows
 * from the value grid to positioning.
 */
#include "editor/key_map.h"

#include <gtest/gtest.h>

#include <set>

#include "editor_test_util.h"

namespace kelvo {
namespace {

// The whole key map in one place: which codes have a command, and which share one.
TEST(KeyMap, EveryCharacterCodeIsBoundOrDeliberatelyFree) {
  // Every code from kFirstCharacter to kLastCharacter outside this set must have a command, so
  // binding or freeing a key means editing the set. Comparing the two booleans fails both a bound
  // code listed here and an unbound code missing from it.
  const std::set<int> unbound = {10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                 25, 26, 28, 29, 30, 31, 43, 61, 63, 66, 95, 96, 98, 121};
  const auto& table = CharacterKeyTable();
  for (int code = key::kFirstCharacter; code <= key::kLastCharacter; ++code) {
    EXPECT_EQ(table[code - key::kFirstCharacter] == nullptr, unbound.count(code) == 1)
        << "code " << code;
  }
}

TEST(KeyMap, TwinsShareOneCommand) {
  const auto& table = CharacterKeyTable();
  auto at = [&](int code) { return table[code - key::kFirstCharacter]; };
  for (const char* twins : {"Cc", "Dd", "Ee", "Gg", "Hh", "Kk", "Ll", "Nn", "Oo", "Pp", "Ss", "Tt",
                            "Vv", "Zz", "\\|"}) {
    // Twins are compared by command pointer, so both codes must point to the very same command.
    // "\\|" is the backslash and bar pair.
    EXPECT_EQ(at(twins[0]), at(twins[1])) << twins;
  }
  // Related pairs are two commands, not twins.
  for (const char* pair : {"Aa", "Ff", "Ii", "Jj", "Mm", "Qq", "Rr", "Uu", "Ww", "Xx"}) {
    EXPECT_NE(at(pair[0]), at(pair[1])) << pair;
  }
}

TEST(KeyMap, ExtendedKeysWithAndWithoutShift) {
  struct Row {
    uint16_t scan;
    bool plainBound, shiftedBound;
    BlinkOp plainBlink, shiftedBlink;
  };
  const BlinkOp none = BlinkOp::kNone, once = BlinkOp::kRestartAtOnce, restart = BlinkOp::kRestart;
  // Arrows without Shift restart the blink at once, and with Shift they restart it as a key does.
  // The grey keys and the pad centre have no command either way.
  const Row rows[] = {
      {key::kHome, true, true, restart, restart},     {key::kUp, true, true, once, restart},
      {key::kPageUp, true, true, restart, restart},   {key::kGreyMinus, false, false, none, none},
      {key::kLeft, true, true, once, restart},        {key::kPadCentre, false, false, none, none},
      {key::kRight, true, true, once, restart},       {key::kGreyPlus, false, false, none, none},
      {key::kEnd, true, true, restart, restart},      {key::kDown, true, true, once, restart},
      {key::kPageDown, true, true, restart, restart}, {key::kInsert, true, true, restart, restart},
      {key::kDelete, true, true, restart, restart},
  };
  const auto& table = ExtendedKeyTable();
  for (const Row& row : rows) {
    const ExtendedBinding& b = table[row.scan - key::kFirstExtended];
    EXPECT_EQ(b.plain != nullptr, row.plainBound) << row.scan;
    EXPECT_EQ(b.shifted != nullptr, row.shiftedBound) << row.scan;
    EXPECT_EQ(b.plainBlink, row.plainBlink) << row.scan;
    EXPECT_EQ(b.shiftedBlink, row.shiftedBlink) << row.scan;
  }
}

// Keys without a command, and codes outside both tables, change nothing at all.
TEST(KeyMap, FreeKeysAndStrayCodesDoNothing) {
  test::EditorHarness h;
  const Actor actorBefore = *h.actor;
  const EditorState editorBefore = h.editor;
  h.Press("b B y + ? = _ #96 #10 KP- KP5 KP+ S+KP- S+KP5 S+KP+");
  // The session is made after the typed keys, so its requests reflect only the four raw events
  // below: two character codes and two extended codes, one of them shifted.
  Session session{*h.actor, h.editor, *h.textures, h.dataDirectory, h.now, nullptr, {}};
  HandleKey(session, KeyEvent{7, false, false});
  HandleKey(session, KeyEvent{127, false, false});
  HandleKey(session, KeyEvent{70, true, false});
  HandleKey(session, KeyEvent{84, true, true});
  EXPECT_TRUE(*h.actor == actorBefore);
  EXPECT_TRUE(h.editor == editorBefore);
  EXPECT_EQ(session.requests, EditorRequests{});
}

// Shift turns the arrows from the value grid to the positioning keys, in every mode.
TEST(KeyMap, ShiftChoosesBetweenGridAndPositioning) {
  test::EditorHarness h;  // starts in PositionView, magnified
  // Plain Up moves the grid selection to row 4, leaves the magnified view as it was, and backdates
  // the blink two periods.
  h.Press("Up");
  EXPECT_EQ(h.editor.selectedPoint, 4);
  EXPECT_EQ(h.editor.magnifiedModelView, (Vec3{0, 0, 1000}));
  EXPECT_EQ(h.editor.timers.blink.start, h.now - 2 * test::kBlinkPeriod);
  // The 5 ms pause moves the clock, so the one-period start set by S+Up can be told apart from the
  // earlier one, while the selected row stays at 4.
  h.Press("+5ms S+Up");
  EXPECT_EQ(h.editor.selectedPoint, 4);
  EXPECT_EQ(h.editor.timers.blink.start, h.now - test::kBlinkPeriod);
}

}  // namespace
}  // namespace kelvo
