/*
 * Tests the fixed-point transform stage: float-to-fixed conversion, the 256-step trig tables, the
 * rotation matrix built from three angles, rotation of one point at a time and in batches,
 * translation that wraps, and perspective projection. The Transform fixture builds the trig tables
 * before any SetRotation, because the matrix entries are read from them. Expected words are either
 * worked by hand or recomputed here with the same truncating shifts, so any change in rounding
 * shows up as an exact mismatch.
 */
#include <gtest/gtest.h>

#include <array>

#include "gfx/gfx.h"

namespace kelvo {
namespace {

TEST(FixFromFloat, TruncatesAndSaturates) {
  struct Case {
    float v;
    int32_t expected;
  };
  const Case cases[] = {
      {1.0f, 16383},     {-1.0f, -16383},   {0.5f, 8192},    {2.5f, 16383},
      {-0.00001f, 0},    {-0.0f, 0},        {0.0f, 0},       {0.75f, 12288},
      {1.0f / 16384, 1}, {0.99999f, 16383}, {-0.25f, -4096}, {0.00006f, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FixFromFloat(c.v), c.expected) << c.v;
}

// A full turn is 256 steps, so row 64 is a quarter turn and row 32 is an eighth, where 16384/√2
// gives 11585. Peaks are 16383, not 16384.
TEST(TrigTables, KnownRows) {
  TrigTables t;
  BuildTrigTables(t);
  struct Row {
    int i;
    int32_t sine, cosine;
  };
  for (Row r : {Row{0, 0, 16383}, Row{1, 402, 16379}, Row{32, 11585, 11585}, Row{64, 16383, 0},
                Row{128, 0, -16383}, Row{192, -16383, 0}, Row{255, -402, 16379}}) {
    EXPECT_EQ(t.sine[r.i], r.sine) << r.i;
    EXPECT_EQ(t.cosine[r.i], r.cosine) << r.i;
  }
}

class Transform : public ::testing::Test {
 protected:
  // SetRotation reads gfx.trig, so the tables must be filled before any test sets a rotation.
  void SetUp() override { BuildTrigTables(gfx.trig); }
  std::array<int16_t, 3> Rotate(std::array<int16_t, 3> p) {
    std::array<int16_t, 3> out{};
    RotatePoints(gfx, p.data(), out.data(), 1);
    return out;
  }
  Gfx gfx;
};

TEST_F(Transform, IdentityAnglesShrinkByOneUnitInTenThousand) {
  SetRotation(gfx, 0, 0, 0);
  // Each diagonal entry is a product of two cosines, 16383 × 16383 shifted right 14, which
  // truncates to 16382 rather than 16383.
  EXPECT_EQ(gfx.rotation.m, (std::array<int32_t, 9>{16382, 0, 0, 0, 16382, 0, 0, 0, 16382}));
  // 100 × 16382 = 1638200; shifting right 14 gives 99.98, truncated to 99.
  EXPECT_EQ(Rotate({100, 0, 0}), (std::array<int16_t, 3>{99, 0, 0}));
  // Negative coordinates round toward minus infinity.
  EXPECT_EQ(Rotate({-100, 0, 0}), (std::array<int16_t, 3>{-100, 0, 0}));
}

TEST_F(Transform, QuarterTurnAboutZ) {
  SetRotation(gfx, 64, 0, 0);
  // With sine 16383 and cosine 0, one entry is -16382 and floors 100 to -100, while the +16382
  // entry takes the other axis to 99.
  EXPECT_EQ(Rotate({100, 0, 0}), (std::array<int16_t, 3>{0, -100, 0}));
  EXPECT_EQ(Rotate({0, 100, 0}), (std::array<int16_t, 3>{99, 0, 0}));
}

TEST_F(Transform, QuarterTurnsAboutXAndY) {
  SetRotation(gfx, 0, 64, 0);  // y' = cb y - sb z, z' = sb y + cb z
  EXPECT_EQ(Rotate({0, 100, 0}), (std::array<int16_t, 3>{0, 0, 99}));
  SetRotation(gfx, 0, 0, 64);  // x' = cc x + sc z, z' = -sc x + cc z
  EXPECT_EQ(Rotate({100, 0, 0}), (std::array<int16_t, 3>{0, 0, -100}));
}

TEST_F(Transform, MatrixFollowsTermByTermRounding) {
  // A general angle triple, checked against the formulas evaluated independently here.
  SetRotation(gfx, 37, 201, 90);
  // Each product is shifted on its own, and nested products are rounded twice, so this order must
  // match the order SetRotation uses.
  auto mul = [](int32_t p, int32_t q) { return (p * q) >> 14; };
  const int32_t sa = gfx.trig.sine[37], ca = gfx.trig.cosine[37];
  const int32_t sb = gfx.trig.sine[201], cb = gfx.trig.cosine[201];
  const int32_t sc = gfx.trig.sine[90], cc = gfx.trig.cosine[90];
  const std::array<int32_t, 9> expected = {mul(ca, cc) - mul(sa, mul(sb, sc)),
                                           -mul(sa, cb),
                                           -mul(ca, sc) - mul(sa, mul(sb, cc)),
                                           mul(sa, cc) + mul(ca, mul(sb, sc)),
                                           mul(ca, cb),
                                           mul(ca, mul(sb, cc)) - mul(sa, sc),
                                           mul(cb, sc),
                                           -sb,
                                           mul(cb, cc)};
  EXPECT_EQ(gfx.rotation.m, expected);
}

TEST_F(Transform, RotateInPlaceMatchesSeparateLists) {
  SetRotation(gfx, 17, 99, 250);
  // The -32768 and 32767 words check that in-place rotation reads each point fully before
  // overwriting it.
  std::array<int16_t, 12> points = {100, -200, 300, -32768, 32767, 5, 0, 0, 0, 9999, -9999, 1234};
  std::array<int16_t, 12> separate{};
  RotatePoints(gfx, points.data(), separate.data(), 4);
  RotatePoints(gfx, points.data(), points.data(), 4);
  EXPECT_EQ(points, separate);
}

TEST_F(Transform, CountsOfZeroOrLessDoNothing) {
  SetRotation(gfx, 10, 20, 30);
  std::array<int16_t, 3> p = {1, 2, 3};
  std::array<int16_t, 3> out = {7, 7, 7};
  RotatePoints(gfx, p.data(), out.data(), 0);
  TranslatePoints(p.data(), out.data(), -1, 1, 1, 1);
  ProjectPoints(p.data(), out.data(), 3, 0);
  // Every call got a count of zero or less, so out must keep its 7s.
  EXPECT_EQ(out, (std::array<int16_t, 3>{7, 7, 7}));
}

// Many angles and points across the whole 16-bit range, the extremes included: the batch gives
// the words the point-by-point rotation gives, whichever lane of a block a point is in.
TEST_F(Transform, BatchRotationMatchesPointByPoint) {
  // Three full blocks plus five points, so the last block is only partly filled.
  constexpr int kPoints = 3 * kBatchBlock + 5;
  uint32_t seed = 7;
  auto word = [&] {
    seed = seed * 1664525u + 1013904223u;
    // The top four bits pick an extreme 2 times in 16.
    const int pick = static_cast<int>(seed >> 28);
    if (pick == 0) return int16_t{-32768};
    if (pick == 1) return int16_t{32767};
    return static_cast<int16_t>(seed >> 12);
  };
  for (int trial = 0; trial < 300; ++trial) {
    // Angles keep the low 8 bits, covering every step of the 256-step turn.
    const auto angle = [&] { return static_cast<uint8_t>(word()); };
    const uint8_t alp = angle(), bet = angle(), gam = angle();
    std::array<int16_t, 3 * kPoints> points;
    for (int16_t& w : points) w = word();
    std::array<int16_t, 3 * kPoints> expected{};
    SetRotation(gfx, alp, bet, gam);
    RotatePoints(gfx, points.data(), expected.data(), kPoints);
    // Room up to the end of the last block.
    constexpr int kRoom = (kPoints + kBatchBlock - 1) / kBatchBlock * kBatchBlock;
    // Padding past kPoints stays zero.
    std::array<int16_t, kRoom> x{}, y{}, z{};
    for (int k = 0; k < kPoints; ++k) {
      x[k] = points[3 * k];
      y[k] = points[3 * k + 1];
      z[k] = points[3 * k + 2];
    }
    RotateBatch(MakeRotation(gfx.trig, alp, bet, gam), x.data(), y.data(), z.data(), kPoints);
    for (int k = 0; k < kPoints; ++k) {
      ASSERT_EQ((std::array<int16_t, 3>{x[k], y[k], z[k]}),
                (std::array<int16_t, 3>{expected[3 * k], expected[3 * k + 1], expected[3 * k + 2]}))
          << "trial " << trial << " point " << k;
    }
  }
}

TEST(TranslatePoints, WrapsAtSixteenBits) {
  std::array<int16_t, 6> p = {32767, -32768, 0, 1, 2, 3};
  // 32767 + 1 wraps to -32768. The second point (1, 2, 3) moves to (2, 1, 8).
  TranslatePoints(p.data(), p.data(), 2, 1, -1, 5);
  EXPECT_EQ(p, (std::array<int16_t, 6>{-32768, 32767, 5, 2, 1, 8}));
}

TEST(ProjectPoints, CentreFocalLengthAndTruncation) {
  struct Case {
    int16_t x, y, z;
    int16_t sx, sy;
  };
  // The screen point is 160 + x × 256 / z and 100 + y × 256 / z, with the quotient truncated
  // toward zero: -256 / 512 = -0.5 gives 160, and -256 / 255 gives -1, so 99.
  const Case cases[] = {
      {0, 0, 10, 160, 100},
      {0, 0, 30000, 160, 100},
      {-10, 10, 256, 150, 110},
      {-1, 0, 512, 160, 100},
      {1, -1, 255, 161, 99},
      {-1, 1, 255, 159, 101},
      // The quotient keeps 16 bits and the centre is added in 16 bits.
      {32000, 0, 10, static_cast<int16_t>(static_cast<uint16_t>(819200 + 160)), 100},
      {32767, -32768, 256, -32609, -32668},
  };
  for (const Case& c : cases) {
    std::array<int16_t, 3> in = {c.x, c.y, c.z};
    std::array<int16_t, 2> out{};
    ProjectPoints(in.data(), out.data(), 3, 1);
    EXPECT_EQ(out, (std::array<int16_t, 2>{c.sx, c.sy})) << c.x << "," << c.y << "," << c.z;
  }
}

// An input stride of 5 gives 4 output words per point: screen x, screen y, then the two extra
// words, with z dropped. For example, (256, 0, 256) maps to 160 + 256 = 416 and 100.
TEST(ProjectPoints, CarriesExtraWordsAndWorksInPlace) {
  std::array<int16_t, 10> list = {256, 0, 256, 7, 8, -256, 512, 512, 9, 10};
  std::array<int16_t, 8> separate{};
  ProjectPoints(list.data(), separate.data(), 5, 2);
  EXPECT_EQ(separate, (std::array<int16_t, 8>{416, 100, 7, 8, 32, 356, 9, 10}));
  // The output stride is shorter than the input stride, so in place each point is written no
  // further along than the one it was read from.
  ProjectPoints(list.data(), list.data(), 5, 2);
  EXPECT_TRUE(std::equal(separate.begin(), separate.end(), list.begin()));
}

}  // namespace
}  // namespace kelvo
