#include <gtest/gtest.h>

#include <array>

#include "gfx/gfx.h"
#include "gfx_test_util.h"

namespace kelvo {
namespace {

using testing::Axes;
using testing::Points;
using testing::Scene;
using testing::TexturedDescriptorOf;

// A 64-unit square at the focal depth: screen x 128..192, y 68..132.
constexpr Points kSquare = {-32, -32, 256, 32, -32, 256, 32, 32, 256, -32, 32, 256};
// Axes one square side long: one texture repeat per side.
constexpr Axes kSideAxes = {64, 0, 0, 0, 64, 0};

class TextureFill : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each texel names its own position: row * 16 + column.
    for (int i = 0; i < 256; ++i) s.textures.small[2][i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 1024; ++i) s.textures.large[4][i] = static_cast<uint8_t>(i / 4);
  }
  Scene s;
};

TEST_F(TextureFill, SquareOnGivesEqualStepsAndLeavesTheRightmostPixel) {
  s.Draw(TexturedDescriptorOf(TextureBank::kSmall, 2), kSquare, kSideAxes);
  for (int y : {68, 100, 131, 132}) {
    const int ty = (y - 68) / 4 % 16;
    for (int x = 128; x <= 191; ++x)
      ASSERT_EQ(s.At(x, y), ty * 16 + (x - 128) / 4) << x << "," << y;
    EXPECT_EQ(s.At(192, y), 255) << y;
    EXPECT_EQ(s.At(127, y), 255) << y;
  }
  for (int x = 120; x <= 200; ++x) {
    EXPECT_EQ(s.At(x, 67), 255) << x;
    EXPECT_EQ(s.At(x, 133), 255) << x;
  }
}

TEST_F(TextureFill, RepeatsAndWrapsNegativeCoordinates) {
  // Starting the outline at the right-hand corner puts every pixel at negative u: the wrap makes
  // the picture identical.
  Scene reference;
  reference.textures = s.textures;
  reference.Draw(TexturedDescriptorOf(TextureBank::kSmall, 2), kSquare, kSideAxes);
  const Points fromRight = {32, -32, 256, 32, 32, 256, -32, 32, 256, -32, -32, 256};
  s.Draw(TexturedDescriptorOf(TextureBank::kSmall, 2), fromRight, kSideAxes);
  EXPECT_EQ(s.frame.pixels, reference.frame.pixels);

  // Axes a quarter as long: the texture repeats every 16 pixels, texel by pixel.
  Scene quarter;
  quarter.textures = s.textures;
  quarter.Draw(TexturedDescriptorOf(TextureBank::kSmall, 2), kSquare, {16, 0, 0, 0, 16, 0});
  for (int x = 128; x <= 191; ++x) ASSERT_EQ(quarter.At(x, 70), 2 * 16 + (x - 128) % 16) << x;
}

TEST_F(TextureFill, OriginOffsetCountsModuloTheTextureSize) {
  Scene reference;
  reference.textures = s.textures;
  reference.Draw(TexturedDescriptorOf(TextureBank::kSmall, 2), kSquare, kSideAxes);
  RenderDescriptor d = TexturedDescriptorOf(TextureBank::kSmall, 2);
  d.entries[1] = 64;  // u origin 64, v origin stays 64: whole repeats
  s.Draw(d, kSquare, kSideAxes);
  EXPECT_EQ(s.frame.pixels, reference.frame.pixels);

  Scene shifted;
  shifted.textures = s.textures;
  d.entries[1] = 1;  // one texel along u
  shifted.Draw(d, kSquare, kSideAxes);
  EXPECT_EQ(shifted.At(128, 100), 8 * 16 + 1);
  EXPECT_EQ(shifted.At(191, 100), 8 * 16 + 0);
}

TEST_F(TextureFill, LargeTexturesUseTheirWholeSide) {
  // 32 x 32 with axes one side long: a side spans 16 texels (coordinate shift 4).
  RenderDescriptor d = TexturedDescriptorOf(TextureBank::kLarge, 4);
  s.Draw(d, kSquare, kSideAxes);
  // Row 100 is v = 8 texels; texel (tx, 8) holds (8 * 32 + tx) / 4.
  for (int x = 128; x <= 191; ++x) ASSERT_EQ(s.At(x, 100), (8 * 32 + (x - 128) / 4) / 4) << x;
  Scene twice;
  twice.textures = s.textures;
  twice.Draw(d, kSquare, {32, 0, 0, 0, 32, 0});  // half-length axes: all 32 texels per side
  EXPECT_EQ(twice.At(191, 68), 31 / 4);
}

TEST_F(TextureFill, RowsOfOnePixelShowNothing) {
  // A triangle whose apex row has equal left and right ends.
  const Points triangle = {0, -20, 256, 20, 0, 256, -20, 0, 256, 0, -20, 256};
  s.Draw(TexturedDescriptorOf(TextureBank::kSmall, 2), triangle, kSideAxes);
  for (int x = 150; x <= 170; ++x) EXPECT_EQ(s.At(x, 80), 255) << x;
  // Row 81 runs from 159 to 161: two pixels written.
  EXPECT_NE(s.At(159, 81), 255);
  EXPECT_NE(s.At(160, 81), 255);
  EXPECT_EQ(s.At(161, 81), 255);
}

TEST_F(TextureFill, ParallelRayReusesThePreviousCoordinates) {
  // With these axes the plane's normal gives D = Y + 48: zero on every pixel of row 52.
  const Points strip = {-32, -60, 256, 32, -60, 256, 32, -40, 256, -32, -40, 256};
  RenderDescriptor d = TexturedDescriptorOf(TextureBank::kSmall, 2);
  d.entries[1] = 3;
  d.entries[2] = 5;
  s.Draw(d, strip, {16, 0, 0, 0, -3, 16});
  // Row 51 ends on texel (3, 5); row 52 repeats it across.
  EXPECT_EQ(s.At(191, 51), 5 * 16 + 3);
  for (int x = 128; x <= 191; ++x) ASSERT_EQ(s.At(x, 52), 5 * 16 + 3) << x;
}

TEST_F(TextureFill, ClippedOriginAndScreenEdgesStayInsideTheTexture) {
  // A wide floor through the near plane and past both screen sides.
  const Points floor = {-3000, 40, 2, 3000, 40, 2, 3000, 40, 900, -3000, 40, 900};
  s.Draw(TexturedDescriptorOf(TextureBank::kLarge, 4), floor, {30, 0, 0, 0, 0, 30});
  EXPECT_NE(s.At(0, 199), 255);
  EXPECT_EQ(s.At(319, 199), 255);  // the rightmost pixel of each row stays unwritten
  EXPECT_NE(s.At(318, 199), 255);
}

}  // namespace
}  // namespace kelvo
