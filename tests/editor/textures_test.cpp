/*
 * Tests two groups of texture keys. The texture-choice keys set the texture of the current
 * textured polygon within its own small or large bank and show a preview. The scale keys step
 * textureScale round 10..250 on any polygon and report the new value on the status line. The last
 * test checks both groups on a slot past the polygon count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor_test_util.h"

namespace kelvo::test {
namespace {

// Shifted digit keys choose the entry: ! is 0, @ 1, % 4, ^ 5, * 7 and ) 9. The bank follows the
// polygon's kind, and the preview number is the entry plus 1 in the small bank and plus 11 in the
// large one.
TEST(ChooseTexture, TakesTheEntryOfThePolygonsOwnSetAndPreviewsIt) {
  struct Case {
    int limb;  // Chest's polygon 1 is small-textured, the Gun's polygon large-textured
    int polygon;
    const char* key;
    TextureRef texture;
    int preview;
  };
  const Case cases[] = {
      {16, 0, "%", {TextureBank::kLarge, 4}, 15}, {16, 0, ")", {TextureBank::kLarge, 9}, 20},
      {0, 1, "!", {TextureBank::kSmall, 0}, 1},   {0, 1, ")", {TextureBank::kSmall, 9}, 10},
      {0, 1, "@", {TextureBank::kSmall, 1}, 2},   {0, 1, "^", {TextureBank::kSmall, 5}, 6},
      {0, 1, "*", {TextureBank::kSmall, 7}, 8},
  };
  for (const Case& c : cases) {
    EditorHarness h;
    h.editor.currentLimb = static_cast<uint8_t>(c.limb);
    h.editor.currentPolygon[c.limb] = static_cast<uint8_t>(c.polygon);
    // Only the texture field may change; the rest of the expected descriptor is copied from the
    // actor.
    RenderDescriptor expected = h.actor->descriptors[c.limb][c.polygon];
    expected.texture = c.texture;
    h.Press(c.key);
    SCOPED_TRACE(c.key);
    EXPECT_TRUE(h.actor->descriptors[c.limb][c.polygon] == expected);
    EXPECT_EQ(h.editor.texturePreviewNumber, c.preview);
    EXPECT_EQ(h.editor.timers.texturePreview.start, h.now);
    EXPECT_EQ(h.editor.timers.blink.start, h.now - kBlinkPeriod);
    EXPECT_EQ(h.editor.currentMessage, slot::kNone);
  }
}

TEST(ChooseTexture, OnAShadedPolygonOnlyRestartsTheBlink) {
  EditorHarness h;
  const auto before = std::make_unique<Actor>(*h.actor);
  EditorState expected = h.editor;
  RestartBlink(expected, h.now);
  h.Press("%");
  EXPECT_TRUE(*h.actor == *before);
  EXPECT_TRUE(h.editor == expected);
}

// The keys step the scale as follows: ; by -1, : by -2, ' by +1 and a double quote by +2. Inside
// 10..250 a result below 10 becomes 250 and one above 250 becomes 10, so 11 - 2 gives 250 and 249
// + 2 gives 10. From 1 or 255, outside that range, the byte simply wraps.
TEST(ScaleTexture, RunsRoundTheCircleAndReadsOutTheScale) {
  struct Case {
    int scale;
    const char* key;
    int after;
    const char* text;
  };
  const Case cases[] = {
      {100, ";", 99, "texture scale decreased: 99"},
      {100, ":", 98, "texture scale decreased: 98"},
      {100, "'", 101, "texture scale increased: 101"},
      {100, "#34", 102, "texture scale increased: 102"},  // double quote
      {11, ":", 250, "texture scale decreased: 250"},
      {10, ";", 250, "texture scale decreased: 250"},
      {12, ":", 10, "texture scale decreased: 10"},
      {250, "'", 10, "texture scale increased: 10"},
      {249, "#34", 10, "texture scale increased: 10"},
      {248, "#34", 250, "texture scale increased: 250"},
      // From outside the circle (a file may hold any byte) the scale wraps as a byte.
      {1, ":", 255, "texture scale decreased: 255"},
      {255, "'", 0, "texture scale increased: 0"},
  };
  for (const Case& c : cases) {
    EditorHarness h;
    h.editor.currentLimb = 16;
    h.actor->polygons[16][0].textureScale = static_cast<uint8_t>(c.scale);
    h.Press(c.key);
    SCOPED_TRACE(std::to_string(c.scale) + " " + c.key);
    EXPECT_EQ(h.actor->polygons[16][0].textureScale, c.after);
    EXPECT_EQ(h.editor.currentMessage, slot::kTextureScale);
    EXPECT_EQ(h.Message(), c.text);
    EXPECT_EQ(h.editor.timers.message.start, h.now);
    EXPECT_EQ(h.editor.timers.blink.start, h.now - kBlinkPeriod);
  }
}

TEST(ScaleTexture, IsStoredOnAShadedPolygonToo) {
  EditorHarness h;  // Chest 0 is shaded, scale 100
  h.Press("; ;");
  EXPECT_EQ(h.actor->polygons[0][0].textureScale, 98);
  EXPECT_EQ(h.Message(), "texture scale decreased: 98");
}

// A slot left past the end by a load is still the one the keys change; the count stays.
TEST(TextureKeys, ActOnASlotPastTheEndWithoutAddingAPolygon) {
  EditorHarness h;
  h.editor.currentLimb = 16;
  h.editor.currentPolygon[16] = 1;
  h.actor->kinds[16][1] = kTextured32;
  h.actor->polygons[16][1].textureScale = 100;
  h.Press("% '");
  EXPECT_EQ(h.actor->descriptors[16][1].texture, (TextureRef{TextureBank::kLarge, 4}));
  EXPECT_EQ(h.editor.texturePreviewNumber, 15);
  EXPECT_EQ(h.actor->polygons[16][1].textureScale, 101);
  EXPECT_EQ(h.Message(), "texture scale increased: 101");
  EXPECT_EQ(h.actor->polygonCount[16], 1);
}

}  // namespace
}  // namespace kelvo::test
