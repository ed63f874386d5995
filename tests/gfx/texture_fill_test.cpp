#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

#include "gfx/fixed.h"
#include "gfx/gfx.h"
#include "gfx/raster.h"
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

// The fill as its definition reads: every pixel's coordinates worked out on their own, with
// integer divisions, a parallel ray keeping the ones before (across rows too). Counts the rays
// that were parallel with a pixel still to come on their row.
int ReferenceTextureFill(const EdgeTables& edges, FrameBuffer& frame, const raster::TexturePlane& p,
                         const uint8_t* texels, int sizeShift, int coordShift) {
  using namespace fixed;
  const int32_t mask = (1 << (kAttributeFractionBits + sizeShift)) - 1;
  const int shift = (coordShift + kAttributeFractionBits) & 31;
  const int32_t u0 = Wrap16(p.uOrigin * 1024);
  const int32_t v0 = Wrap16(p.vOrigin * 1024);
  const int32_t x0 = p.x0, y0 = p.y0, z0 = p.z0;
  const int32_t ax = p.uAxis[0], ay = p.uAxis[1], az = p.uAxis[2];
  const int32_t bx = p.vAxis[0], by = p.vAxis[1], bz = p.vAxis[2];
  const int32_t mu[3] = {Sub32(Mul32(y0, bz), Mul32(z0, by)), Sub32(Mul32(z0, bx), Mul32(x0, bz)),
                         Sub32(Mul32(x0, by), Mul32(y0, bx))};
  const int32_t mv[3] = {Sub32(Mul32(z0, ay), Mul32(y0, az)), Sub32(Mul32(x0, az), Mul32(z0, ax)),
                         Sub32(Mul32(y0, ax), Mul32(x0, ay))};
  const int32_t nn[3] = {Sub32(Mul32(az, by), Mul32(ay, bz)), Sub32(Mul32(ax, bz), Mul32(az, bx)),
                         Sub32(Mul32(ay, bx), Mul32(ax, by))};
  auto term = [](int32_t k, int32_t c) { return Mul32(k, c) >> 8; };
  int32_t u = 0, v = 0;
  int parallelInside = 0;
  for (int y = edges.topRow; y <= edges.bottomRow; ++y) {
    const int left = edges.rowLeftX[y], right = edges.rowRightX[y];
    if (left > right || left < 0 || right >= kScreenWidth) continue;
    const int32_t row = y - kScreenCentreY;
    const int32_t pu = Add32(term(mu[1], row), mu[2]);
    const int32_t pv = Add32(term(mv[1], row), mv[2]);
    const int32_t pn = Add32(term(nn[1], row), nn[2]);
    auto exact = [&](int x) {
      const int32_t column = x - kScreenCentreX;
      const int32_t d = Add32(term(nn[0], column), pn);
      if (d == 0) {
        parallelInside += x < right ? 1 : 0;
        return;
      }
      u = Add32(Div32(Shl32(Add32(term(mu[0], column), pu), shift), d), u0);
      v = Add32(Div32(Shl32(Add32(term(mv[0], column), pv), shift), d), v0);
    };
    exact(left);
    for (int x = left; x < right; ++x) {
      frame.pixels[y * kScreenWidth + x] =
          texels[(((v & mask) >> kAttributeFractionBits) << sizeShift) +
                 ((u & mask) >> kAttributeFractionBits)];
      exact(x + 1);
    }
  }
  return parallelInside;
}

// Random outlines and planes, many with a ray parallel to the plane part-way along a row: the
// fill writes what its definition gives, and drawing behind a random coverage writes the same
// pixels where the coverage leaves them open and nothing anywhere else.
TEST(TextureFillDefinition, EveryPixelIsTheOneItsOwnRayGives) {
  uint32_t seed = 12345;
  auto next = [&](int low, int high) {
    seed = seed * 1664525u + 1013904223u;
    return low + static_cast<int>((seed >> 8) % static_cast<uint32_t>(high - low + 1));
  };
  std::array<uint8_t, 1024> texels;
  for (int i = 0; i < 1024; ++i) texels[i] = static_cast<uint8_t>((i * 37) % 251);
  auto edges = std::make_unique<EdgeTables>();
  auto expected = std::make_unique<FrameBuffer>();
  auto plain = std::make_unique<FrameBuffer>();
  auto behind = std::make_unique<FrameBuffer>();
  auto coverage = std::make_unique<Coverage>();
  int parallelCases = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::array<raster::Vertex, 5> outline;
    for (int i = 0; i < 4; ++i) {
      outline[i].w = {static_cast<int16_t>(next(-40, 360)), static_cast<int16_t>(next(-30, 230)), 0,
                      0, 0};
    }
    outline[4] = outline[0];
    raster::TexturePlane plane;
    plane.x0 = static_cast<int16_t>(next(-300, 300));
    plane.y0 = static_cast<int16_t>(next(-300, 300));
    plane.z0 = static_cast<int16_t>(next(10, 600));
    plane.uOrigin = static_cast<int16_t>(next(-64, 64));
    plane.vOrigin = static_cast<int16_t>(next(-64, 64));
    // Small axes make the plane's normal step by about one per column, so its dot product with
    // the ray passes through 0 inside many rows.
    const int reach = trial % 2 == 0 ? 20 : 200;
    for (int k = 0; k < 3; ++k) {
      plane.uAxis[k] = static_cast<int16_t>(next(-reach, reach));
      plane.vAxis[k] = static_cast<int16_t>(next(-reach, reach));
    }
    const int sizeShift = next(0, 5);
    const int coordShift = next(0, 8);

    ClearFrameBuffer255(*expected);
    raster::ScanOutline(*edges, outline.data(), 4, 0);
    parallelCases +=
        ReferenceTextureFill(*edges, *expected, plane, texels.data(), sizeShift, coordShift) > 0;

    ClearFrameBuffer255(*plain);
    raster::FillTextured(*edges, *plain, outline.data(), 4, plane, texels.data(), sizeShift,
                         coordShift);
    ASSERT_EQ(plain->pixels, expected->pixels) << "trial " << trial;

    // Open and held runs of every length, and whole rows held.
    ClearCoverage(*coverage);
    *coverage = Coverage{};
    for (int y = 0; y < kScreenHeight; ++y) {
      const int kind = next(0, 3);
      for (auto& word : coverage->rows[y]) {
        const uint64_t random = uint64_t{static_cast<uint32_t>(next(0, 0xFFFF))} << 48 |
                                uint64_t{static_cast<uint32_t>(next(0, 0xFFFF))} << 32 |
                                uint64_t{static_cast<uint32_t>(next(0, 0xFFFF))} << 16 |
                                static_cast<uint32_t>(next(0, 0xFFFF));
        word = kind == 0 ? ~uint64_t{0} : kind == 1 ? 0 : random & (random >> 3);
      }
    }
    coverage->topRow = 0;
    coverage->bottomRow = kScreenHeight - 1;
    const Coverage held = *coverage;
    ClearFrameBuffer255(*behind);
    raster::FillTextured(*edges, *behind, outline.data(), 4, plane, texels.data(), sizeShift,
                         coordShift, coverage.get());
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        const bool open = (held.rows[y][x >> 6] >> (x & 63) & 1) == 0;
        const int at = y * kScreenWidth + x;
        ASSERT_EQ(behind->pixels[at], open ? expected->pixels[at] : kBackgroundColour)
            << "trial " << trial << " at " << x << ", " << y;
      }
    }
  }
  EXPECT_GT(parallelCases, 20);
}

}  // namespace
}  // namespace kelvo
