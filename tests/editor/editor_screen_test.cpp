#include "editor/editor_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "../support/null_platform.h"
#include "editor_test_util.h"

namespace kelvo {
namespace {

// The editor's screen drawn from a small actor, as the main loop would each pass.
class EditorScreen : public ::testing::Test {
 protected:
  EditorScreen() {
    BuildTrigTables(gfx_->trig);
    gfx_->target = &frame_;
    EnterGraphicsMode(video_, platform_, Palette{}, frame_);
    for (int i = 0; i < 32 * 32; ++i) textures_->large[0][i] = static_cast<uint8_t>(100 + i % 7);
    for (int i = 0; i < 16 * 16; ++i) textures_->small[9][i] = static_cast<uint8_t>(200 + i % 5);
  }

  void Draw(int32_t now) {
    DrawEditorScreen(editor_, *actor_, *textures_, now, Drawing{frame_, video_, *gfx_, *work_});
  }

  // Every pixel the text lights is in `colour` on the screen (left of the palette strip).
  bool Shows(int16_t x, int16_t y, const char* text, uint8_t colour) {
    FrameBuffer expected;
    std::memset(expected.pixels.data(), 0, kFrameBytes);
    DrawText(expected, x, y, text, 1);
    for (int row = y; row < y + 6 && row < kScreenHeight; ++row) {
      for (int column = x; column < 224; ++column) {
        const int i = row * kScreenWidth + column;
        if (expected.pixels[i] == 1 && frame_.pixels[i] != colour) return false;
      }
    }
    return true;
  }
  uint8_t Pixel(int x, int y) const { return frame_.pixels[y * kScreenWidth + x]; }

  std::unique_ptr<Actor> actor_ = test::SmallActor();
  EditorState editor_;
  std::unique_ptr<TextureBanks> textures_ = std::make_unique<TextureBanks>();
  FrameBuffer frame_;
  VideoState video_;
  testing::NullPlatform platform_;
  std::unique_ptr<Gfx> gfx_ = std::make_unique<Gfx>();
  std::unique_ptr<RenderWork> work_ = std::make_unique<RenderWork>();
};

TEST_F(EditorScreen, StartScreenTexts) {
  Draw(0);
  EXPECT_TRUE(Shows(80, 186, "26 Position zoom   F8", 254));
  EXPECT_TRUE(Shows(0, 186, "1 3/127", 254));
  EXPECT_TRUE(Shows(0, 195, "Chest", 254));
  EXPECT_TRUE(Shows(130, 195, "(body.dat)", 254));
  EXPECT_EQ(platform_.framesShown, 1);
  // The palette strip: swatch column 5 of row 2 is colour 69, three by two pixels.
  EXPECT_EQ(Pixel(224 + 15, 184 + 4), 69);
  EXPECT_EQ(Pixel(224 + 17, 184 + 5), 69);
}

TEST_F(EditorScreen, ModeLineAndCounterFollowTheState) {
  struct Case {
    uint8_t mode;
    uint8_t magnified;
    int limb;
    const char* modeLine;
    const char* counter;
    const char* name;
    const char* file;
  };
  const Case cases[] = {
      {kPositionView, 0, 0, "26 Position view   F8", "1 3/127", "Chest", "(body.dat)"},
      {kPositionPoint, 1, 0, "26 Position point  F8", "1 3/127", "Chest", "(body.dat)"},
      {kPositionAnim, 1, 7, "26 Position anim   F8", "0 0/127", "Left Bicep", "(ual.dat)"},
      {kPositionPoly, 1, 16, "26 Position poly   F8", "1 1/127", "Gun", "(gun.dat)"},
      {kPositionLimb, 1, 1, "26 Position limb   F8", "1 2/127", "Right Bicep", "(uar.dat)"},
  };
  for (const Case& c : cases) {
    editor_.editMode = c.mode;
    editor_.magnified = c.magnified;
    editor_.currentLimb = static_cast<uint8_t>(c.limb);
    Draw(0);
    EXPECT_TRUE(Shows(80, 186, c.modeLine, 254)) << c.modeLine;
    EXPECT_TRUE(Shows(0, 186, c.counter, 254)) << c.counter;
    EXPECT_TRUE(Shows(0, 195, c.name, 254)) << c.name;
    EXPECT_TRUE(Shows(130, 195, c.file, 254)) << c.file;
  }
}

TEST_F(EditorScreen, MessageStaysItsTimeThenItsFollowOn) {
  PostMessage(editor_, slot::kValueTooLarge, 1000);
  Draw(4000);  // exactly 3000 ms: still shown
  EXPECT_EQ(editor_.currentMessage, slot::kValueTooLarge);
  EXPECT_TRUE(Shows(0, 178, "results in a value greater than 9999", 242));
  Draw(4001);  // shown once more, then the follow-on takes over from now
  EXPECT_TRUE(Shows(0, 178, "results in a value greater than 9999", 242));
  EXPECT_EQ(editor_.currentMessage, slot::kPointRange);
  EXPECT_EQ(editor_.timers.message.start, 4001);
  Draw(7001);
  EXPECT_TRUE(Shows(0, 178, "points have a range of -9999 to 9999", 242));
  Draw(7002);
  EXPECT_EQ(editor_.currentMessage, slot::kNone);
}

TEST_F(EditorScreen, TexturePreviewAndItsExpiry) {
  editor_.texturePreviewNumber = 11;
  editor_.timers.texturePreview.start = 0;
  Draw(4000);
  EXPECT_EQ(Pixel(288, 0), 100);
  EXPECT_EQ(Pixel(319, 31), textures_->large[0][31 * 32 + 31]);
  Draw(4001);  // expired: not drawn on this redraw
  EXPECT_EQ(editor_.texturePreviewNumber, 0);
  EXPECT_EQ(editor_.timers.texturePreview.start, 4001);
  EXPECT_EQ(Pixel(288, 0), 0);

  editor_.texturePreviewNumber = 10;
  Draw(4100);
  EXPECT_EQ(Pixel(304, 0), 200);
  EXPECT_EQ(Pixel(303, 0), 0);
}

TEST_F(EditorScreen, EditingDataTables) {
  // Current polygon: Chest 0, its points and colours; the selected cell in 251.
  editor_.selectedPoint = 1;
  editor_.selectedComponent = 3;
  Draw(0);
  EXPECT_TRUE(Shows(0, 0, "-10", 248));
  EXPECT_TRUE(Shows(48, 0, "-10", 248));
  EXPECT_TRUE(Shows(96, 0, "-25", 248));
  EXPECT_TRUE(Shows(144, 0, "5", 248));
  EXPECT_TRUE(Shows(144, 8, "6", 251));
  EXPECT_TRUE(Shows(0, 32, "0", 248));  // the angle row

  // Lowered to 138; the reference table (polygon 2, the triangle) at 60 while flashing, with
  // the line of ReferencePoint marked.
  editor_.editingDataOffset = 138;
  editor_.referencePolygon[0] = 2;
  editor_.referencePoint = 1;
  StartFlash(editor_, 0);
  Draw(10);
  EXPECT_TRUE(Shows(0, 138, "-10", 248));
  EXPECT_TRUE(Shows(0, 60, "-40", 248));
  EXPECT_TRUE(Shows(0, 68, "-20", 251));
  EXPECT_TRUE(Shows(144, 68, "41", 251));

  // A textured current polygon shows no colour column.
  editor_.currentPolygon[0] = 1;
  editor_.referenceFlash = 0;
  Draw(20);
  for (int y = 138; y < 170; ++y)
    for (int x = 144; x < 192; ++x) ASSERT_NE(Pixel(x, y), 248) << x << "," << y;
}

TEST_F(EditorScreen, ReferencePastTheEndNamesNoPolygon) {
  editor_.referencePolygon[0] = 3;  // Chest has 3 polygons
  editor_.referenceCursor = 1;
  Draw(0);
  for (int y = 60; y < 92; ++y)
    for (int x = 0; x < 192; ++x) ASSERT_EQ(Pixel(x, y) == 248 || Pixel(x, y) == 251, false);
}

TEST_F(EditorScreen, BlinkAndFlashEndOnTheirRedraw) {
  // The blink cycle restarts when a redraw finds more than two periods gone.
  const int32_t cycle = 2 * test::kBlinkPeriod;
  editor_.timers.blink.start = 0;
  Draw(cycle);
  EXPECT_EQ(editor_.timers.blink.start, 0);
  Draw(cycle + 1);
  EXPECT_EQ(editor_.timers.blink.start, cycle + 1);

  // No restart on a limb without polygons: its current polygon is never drawn.
  editor_.currentLimb = 7;
  editor_.timers.blink.start = 0;
  Draw(5000);
  EXPECT_EQ(editor_.timers.blink.start, 0);

  editor_.currentLimb = 0;
  StartFlash(editor_, 100);
  Draw(1100);
  EXPECT_EQ(editor_.referenceFlash, 1);
  Draw(1101);
  EXPECT_EQ(editor_.referenceFlash, 0);
  EXPECT_EQ(editor_.timers.flash.start, 1101);
}

TEST_F(EditorScreen, FiltersAndBackground) {
  // Only the current limb, and it hidden: nothing of the actor; the background is 255.
  editor_.alternativeBackground = 1;
  editor_.currentLimbOnly = 1;
  editor_.limbHidden[0] = 1;
  Draw(0);
  EXPECT_EQ(Pixel(160, 100), 255);
  LimbFilter filter = EditorLimbFilter(editor_);
  for (int limb = 0; limb < kLimbCount; ++limb) EXPECT_FALSE(filter[limb]);
  editor_.limbHidden[0] = 0;
  filter = EditorLimbFilter(editor_);
  EXPECT_TRUE(filter[0]);
  EXPECT_FALSE(filter[1]);
}

}  // namespace
}  // namespace kelvo
