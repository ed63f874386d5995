/*
 * Tests the T/t key, which switches the current polygon between shaded and textured, and the ~
 * key, which switches a textured polygon between its small and large texture kinds. The checks
 * cover kinds, descriptors, points, the colour column, and the preview and blink timers. Turning a
 * polygon textured resets it to kTexturedSquare with scale 100 and zero angles. Turning it back to
 * shaded keeps its points and gives the colours {33, 43, 53, 63}.
 */
#include <gtest/gtest.h>

#include <memory>

#include "editor_test_util.h"

namespace kelvo::test {
namespace {

// The corners a polygon gets when it turns textured: a 100-unit square at z = -250.
const std::array<std::array<int16_t, 3>, 4> kTexturedSquare = {{
    {-50, -50, -250},
    {50, -50, -250},
    {50, 50, -250},
    {-50, 50, -250},
}};

// The angles and scale are set to non-default values first, so their reset to 0 and 100 is
// visible; after switching back to shading, alp 9 and scale 120 are kept.
TEST(ToggleSurface, TexturingResetsToTheStandardSquareAndShadingBackKeepsIt) {
  EditorHarness h;  // Chest 0: shaded, colours 5, 6, 7, 8
  h.Current().alp = 1;
  h.Current().bet = 2;
  h.Current().gam = 3;
  h.Current().textureScale = 40;
  h.Press("T");
  EXPECT_EQ(h.actor->kinds[0][0], kTextured16);
  EXPECT_EQ(h.Current().points, kTexturedSquare);
  EXPECT_EQ(h.Current().textureScale, 100);
  EXPECT_EQ(h.Current().alp, 0);
  EXPECT_EQ(h.Current().bet, 0);
  EXPECT_EQ(h.Current().gam, 0);
  EXPECT_EQ(h.Current().pointCount, 4);
  EXPECT_TRUE(h.CurrentDescriptor() == TexturedDescriptor(kTextured16, {TextureBank::kSmall, 0}));
  EXPECT_EQ(h.Message(), "polygon changed to use textures");
  // Texturing starts the blink one period back, where deletion uses two.
  EXPECT_EQ(h.editor.timers.blink.start, h.now - kBlinkPeriod);

  h.Current().alp = 9;
  h.Current().textureScale = 120;
  h.Press("+1s t");
  EXPECT_EQ(h.actor->kinds[0][0], kShaded);
  EXPECT_TRUE(h.CurrentDescriptor() == ShadedDescriptor(4, {33, 43, 53, 63}));
  EXPECT_EQ(h.Current().points, kTexturedSquare);
  EXPECT_EQ(h.Current().alp, 9);
  EXPECT_EQ(h.Current().textureScale, 120);
  EXPECT_EQ(h.Message(), "polygon changed to use shading");
  EXPECT_EQ(h.editor.timers.message.start, h.now);
}

// The Gun's polygon turns shaded with only its kind and descriptor changing, and its large-texture
// reference is not kept.
TEST(ToggleSurface, ShadingALargeTexturedPolygonForgetsItsTexture) {
  EditorHarness h;
  h.editor.currentLimb = 16;
  const Polygon before = h.Current();
  h.Press("t");
  EXPECT_EQ(h.actor->kinds[16][0], kShaded);
  EXPECT_TRUE(h.CurrentDescriptor() == ShadedDescriptor(4, {33, 43, 53, 63}));
  EXPECT_TRUE(h.Current() == before);
}

// A triangle gets all four square corners and a four-vertex descriptor, while its pointCount stays
// 3.
TEST(ToggleSurface, ATriangleKeepsItsPointCountButGetsFourCorners) {
  EditorHarness h;
  h.editor.currentPolygon[0] = 2;
  h.Press("T");
  EXPECT_EQ(h.Current().pointCount, 3);
  EXPECT_EQ(h.Current().points, kTexturedSquare);
  EXPECT_EQ(h.CurrentDescriptor().vertexCount, 4);
}

// Only turning a shaded polygon textured with column 3 selected moves the column, to 0. Column 2
// stays, and a textured polygon turning shaded keeps its column.
TEST(ToggleSurface, LeavesTheColourColumnGoingToTexture) {
  struct Case {
    int polygon;  // Chest 0 shaded, 1 textured
    int component;
    int componentAfter;
  };
  const Case cases[] = {{0, 3, 0}, {0, 2, 2}, {1, 2, 2}, {1, 0, 0}};
  for (const Case& c : cases) {
    EditorHarness h;
    h.editor.currentPolygon[0] = static_cast<uint8_t>(c.polygon);
    h.editor.selectedComponent = static_cast<int16_t>(c.component);
    h.Press("T");
    EXPECT_EQ(h.editor.selectedComponent, c.componentAfter) << c.polygon << " " << c.component;
  }
}

// Small texture 4 becomes large texture 4 with preview 15, and switching back gives preview 5. A
// small entry n previews as n + 1 and a large one as n + 11.
TEST(ToggleTextureSize, SwitchesSetsKeepingTheTextureNumber) {
  EditorHarness h;
  h.editor.currentPolygon[0] = 1;  // small texture 4
  h.Press("~");
  EXPECT_EQ(h.actor->kinds[0][1], kTextured32);
  EXPECT_TRUE(h.CurrentDescriptor() == TexturedDescriptor(kTextured32, {TextureBank::kLarge, 4}));
  EXPECT_EQ(h.editor.texturePreviewNumber, 15);
  EXPECT_EQ(h.editor.timers.texturePreview.start, h.now);
  EXPECT_EQ(h.editor.timers.blink.start, h.now - kBlinkPeriod);
  h.Press("+2s ~");
  EXPECT_EQ(h.actor->kinds[0][1], kTextured16);
  EXPECT_TRUE(h.CurrentDescriptor() == TexturedDescriptor(kTextured16, {TextureBank::kSmall, 4}));
  EXPECT_EQ(h.editor.texturePreviewNumber, 5);
  EXPECT_EQ(h.editor.timers.texturePreview.start, h.now);
  EXPECT_EQ(h.editor.currentMessage, slot::kNone);
}

// A default TextureRef stays default and the preview number keeps its 7, but the size kind still
// flips and the preview timer restarts.
TEST(ToggleTextureSize, KeepsATextureOfNoSetButSwitchesTheSize) {
  EditorHarness h;
  h.editor.currentLimb = 16;
  h.editor.texturePreviewNumber = 7;
  h.CurrentDescriptor().texture = {};
  h.Press("~");
  EXPECT_EQ(h.actor->kinds[16][0], kTextured16);
  EXPECT_EQ(h.CurrentDescriptor().sizeShift, 4);
  EXPECT_EQ(h.CurrentDescriptor().texture, TextureRef{});
  EXPECT_EQ(h.editor.texturePreviewNumber, 7);
  EXPECT_EQ(h.editor.timers.texturePreview.start, h.now);
}

TEST(ToggleTextureSize, OnAShadedPolygonOnlyRestartsTheBlink) {
  EditorHarness h;
  const auto before = std::make_unique<Actor>(*h.actor);
  EditorState expected = h.editor;
  // The expected state is built with RestartBlink itself, so the key may change nothing else.
  RestartBlink(expected, h.now);
  h.Press("~");
  EXPECT_TRUE(*h.actor == *before);
  EXPECT_TRUE(h.editor == expected);
}

// On a limb without polygons the keys act on its empty first slot, as on any other: the user
// sees the change in the value table, but nothing is added, drawn or saved.
TEST(SurfaceKeys, ActOnTheEmptySlotWithoutAddingAPolygon) {
  EditorHarness h;
  h.editor.currentLimb = 7;
  h.Press("T");
  EXPECT_EQ(h.Message(), "polygon changed to use textures");
  EXPECT_EQ(h.actor->kinds[7][0], kTextured16);
  EXPECT_EQ(h.actor->polygons[7][0].points[0], (std::array<int16_t, 3>{-50, -50, -250}));
  h.Press("~");
  EXPECT_EQ(h.actor->kinds[7][0], kTextured32);
  // Large texture 0 previews as 11.
  EXPECT_EQ(h.editor.texturePreviewNumber, 11);
  EXPECT_EQ(h.actor->polygonCount[7], 0);
}

}  // namespace
}  // namespace kelvo::test
