#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gfx/fixed.h"
#include "gfx/gfx.h"
#include "gfx/raster.h"
#include "gfx_test_util.h"

namespace kelvo {
namespace {

using raster::Vertex;
using testing::FlatDescriptor;
using testing::Points;
using testing::Scene;
using testing::ShadedDescriptorOf;

Vertex V(int16_t a, int16_t b, int16_t c = 0, int16_t d = 0, int16_t e = 0) {
  return Vertex{{a, b, c, d, e}};
}

std::array<int16_t, 3> Head(const Vertex& v) {
  return {v.w[0], v.w[1], v.w[2]};
}

TEST(ClipEdge, ScreenBoundsByHalving) {
  struct Case {
    const char* what;
    Vertex a, b;
    bool rejected, aReplaced;
    std::array<int16_t, 3> a2, b2;  // x, y, attribute after the clip
  };
  const Case cases[] = {
      {"inside", V(5, 1, 9), V(300, 2, 7), false, false, {5, 1, 9}, {300, 2, 7}},
      {"left of the screen", V(-5, 0), V(-1, 9), true, false, {}, {}},
      {"right of the screen", V(320, 0), V(400, 9), true, false, {}, {}},
      {"first end left", V(-4, 0, 0), V(4, 8, 80), false, true, {0, 4, 40}, {4, 8, 80}},
      {"second end right", V(317, 2), V(321, 10), false, false, {317, 2, 0}, {319, 6, 0}},
      // On the bound already: the upper end stays, the lower end becomes a copy of the other.
      {"upper end on the bound", V(10, 1, 1), V(319, 2, 2), false, false, {10, 1, 1}, {319, 2, 2}},
      {"equal x at 0", V(0, 5, 1), V(0, 50, 2), false, false, {0, 5, 1}, {0, 5, 1}},
      // Both bounds: the upper halving runs toward the clipped lower end (160, not 159).
      {"both, lower first",
       V(-14, 102, 128),
       V(326, 106, 161),
       false,
       true,
       {0, 102, 129},
       {319, 105, 160}},
      {"both, first end upper",
       V(326, 106, 161),
       V(-14, 102, 128),
       false,
       true,
       {319, 105, 160},
       {0, 102, 129}},
  };
  for (const Case& c : cases) {
    Vertex a = c.a;
    Vertex b = c.b;
    const raster::EdgeClip r = raster::ClipEdgeToScreen(a, b, raster::kAxisX, 319);
    EXPECT_EQ(r.rejected, c.rejected) << c.what;
    if (c.rejected) continue;
    EXPECT_EQ(r.aReplaced, c.aReplaced) << c.what;
    EXPECT_EQ(Head(a), c.a2) << c.what;
    EXPECT_EQ(Head(b), c.b2) << c.what;
  }
}

TEST(ClipEdge, YUsesTheSameRuleWith199) {
  Vertex a = V(7, -3);
  Vertex b = V(9, 205);
  const raster::EdgeClip r = raster::ClipEdgeToScreen(a, b, raster::kAxisY, 199);
  EXPECT_TRUE(r.aReplaced);
  EXPECT_EQ(a.w[1], 0);
  EXPECT_EQ(b.w[1], 199);
}

TEST(ClipEdge, NearPlaneReplacesOnlyTheNearerEnd) {
  Vertex a = V(0, 0, 5);
  Vertex b = V(20, 0, 11);
  raster::EdgeClip r = raster::ClipEdgeToNearPlane(a, b);
  EXPECT_TRUE(r.aReplaced);
  EXPECT_EQ(Head(a), (std::array<int16_t, 3>{17, 0, 10}));
  EXPECT_EQ(Head(b), (std::array<int16_t, 3>{20, 0, 11}));

  Vertex c = V(1, 1, 9);
  Vertex d = V(2, 2, 3);
  EXPECT_TRUE(raster::ClipEdgeToNearPlane(c, d).rejected);

  // An end exactly on the plane is still replaced by a point found by halving.
  Vertex e = V(100, 0, 20);
  Vertex f = V(0, 0, 10);
  r = raster::ClipEdgeToNearPlane(e, f);
  EXPECT_FALSE(r.aReplaced);
  EXPECT_EQ(Head(f), (std::array<int16_t, 3>{6, 0, 10}));
}

TEST(ClipEdge, HalvingEndsWhenSumsWrap) {
  // Far ends near the 16-bit limit make the midpoint sums wrap; the search still ends on the
  // bound.
  Vertex a = V(5, 0, 32767);
  Vertex b = V(0, 0, 8);
  ASSERT_FALSE(raster::ClipEdgeToNearPlane(a, b).rejected);
  EXPECT_EQ(b.w[2], 10);
  Vertex c = V(300, 32767);
  Vertex d = V(301, 100);
  raster::ClipEdgeToScreen(c, d, raster::kAxisY, 199);
  EXPECT_EQ(c.w[1], 199);
}

TEST(ClipOutline, NearPlaneEmitsClippedEndsInOrder) {
  const std::array<Vertex, 4> triangle = {V(0, 0, 5), V(20, 0, 11), V(0, 20, 11), V(0, 0, 5)};
  std::array<Vertex, 7> out{};
  const int edges = raster::ClipOutlineToNearPlane(triangle.data(), 3, out.data());
  ASSERT_EQ(edges, 4);
  const std::array<std::array<int16_t, 3>, 5> expected = {
      {{17, 0, 10}, {20, 0, 11}, {0, 20, 11}, {0, 17, 10}, {17, 0, 10}}};
  for (int i = 0; i <= edges; ++i) EXPECT_EQ(Head(out[i]), expected[i]) << i;
}

TEST(ClipOutline, EdgesWhollyBeforeThePlaneEmitNothing) {
  const std::array<Vertex, 4> triangle = {V(0, 0, 1), V(20, 0, 2), V(0, 20, 3), V(0, 0, 1)};
  std::array<Vertex, 7> out{};
  EXPECT_EQ(raster::ClipOutlineToNearPlane(triangle.data(), 3, out.data()), 0);
}

class Edges : public ::testing::Test {
 protected:
  void SetUp() override { raster::ResetEdgeTables(edges); }
  EdgeTables edges;
};

TEST_F(Edges, DiagonalVisitsBothEnds) {
  raster::ScanEdge(edges, V(10, 20), V(15, 25), 0);
  EXPECT_EQ(edges.topRow, 20);
  EXPECT_EQ(edges.bottomRow, 25);
  for (int i = 0; i <= 5; ++i) {
    EXPECT_EQ(edges.rowLeftX[20 + i], 10 + i);
    EXPECT_EQ(edges.rowRightX[20 + i], 10 + i);
  }
  EXPECT_EQ(edges.rowLeftX[26], 32767);
}

TEST_F(Edges, SinglePointEdge) {
  raster::ScanEdge(edges, V(7, 9), V(7, 9), 0);
  EXPECT_EQ(edges.topRow, 9);
  EXPECT_EQ(edges.bottomRow, 9);
  EXPECT_EQ(edges.rowLeftX[9], 7);
  EXPECT_EQ(edges.rowRightX[9], 7);
  EXPECT_EQ(edges.rowLeftX[10], 32767);
}

TEST_F(Edges, XMajorWalkAndErrorTerm) {
  // e starts at 2 * 2 - 4 = 0: diagonal, straight, diagonal, straight.
  raster::ScanEdge(edges, V(0, 10), V(4, 12), 0);
  EXPECT_EQ((std::array<int16_t, 3>{edges.rowLeftX[10], edges.rowLeftX[11], edges.rowLeftX[12]}),
            (std::array<int16_t, 3>{0, 1, 3}));
  EXPECT_EQ((std::array<int16_t, 3>{edges.rowRightX[10], edges.rowRightX[11], edges.rowRightX[12]}),
            (std::array<int16_t, 3>{0, 2, 4}));
}

TEST_F(Edges, WalksUpwardAndLeftward) {
  raster::ScanEdge(edges, V(8, 13), V(2, 10), 0);
  EXPECT_EQ(edges.topRow, 10);
  EXPECT_EQ(edges.bottomRow, 13);
  EXPECT_EQ(edges.rowLeftX[10], 2);
  EXPECT_EQ(edges.rowRightX[13], 8);
}

TEST_F(Edges, AnEndOnRowZeroIsStillReplacedByHalving) {
  // The lower clip takes ends at 0 as well as above the screen; halving toward (4, 2) stops at
  // (1, 0), so row 0 starts at x = 1.
  raster::ScanEdge(edges, V(0, 0), V(4, 2), 0);
  EXPECT_EQ(edges.rowLeftX[0], 1);
  EXPECT_EQ(edges.rowRightX[2], 4);
}

TEST_F(Edges, AttributesStepPerVisitAndFirstEdgeKeepsTies) {
  // Colour 10 -> 20 over 4 steps: 2.5 per step in 10-bit fixed point.
  raster::ScanEdge(edges, V(0, 10, 10), V(0, 14, 20), 1);
  EXPECT_EQ(edges.rowLeftAttr[0][10], 10 << 10);
  EXPECT_EQ(edges.rowLeftAttr[0][12], (10 << 10) + 2 * 2560);
  EXPECT_EQ(edges.rowRightAttr[0][14], 20 << 10);
  // A second edge through the same pixels does not replace what the first recorded.
  raster::ScanEdge(edges, V(0, 14, 99), V(0, 10, 99), 1);
  EXPECT_EQ(edges.rowLeftAttr[0][12], (10 << 10) + 2 * 2560);
  EXPECT_EQ(edges.rowRightAttr[0][12], (10 << 10) + 2 * 2560);
}

TEST_F(Edges, EdgesOffScreenInYRecordNothing) {
  raster::ScanEdge(edges, V(5, -10), V(50, -1), 0);
  raster::ScanEdge(edges, V(5, 200), V(50, 300), 0);
  EXPECT_GT(edges.topRow, edges.bottomRow);
}

// The walk as its definition reads: point by point, each point that lies beyond a row's end
// taking that end and its attribute words.
void ReferenceWalk(EdgeTables& edges, const Vertex& a, const Vertex& b, int attributes) {
  int x = a.w[0], y = a.w[1];
  edges.topRow = std::min<int16_t>({edges.topRow, a.w[1], b.w[1]});
  edges.bottomRow = std::max<int16_t>({edges.bottomRow, a.w[1], b.w[1]});
  const int dx = b.w[0] - x, dy = b.w[1] - y;
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const bool xMajor = std::abs(dx) > std::abs(dy);
  const int major = xMajor ? std::abs(dx) : std::abs(dy);
  const int minor = xMajor ? std::abs(dy) : std::abs(dx);
  int error = 2 * minor - major;
  std::array<int32_t, 3> value{}, delta{};
  for (int k = 0; k < attributes; ++k) {
    value[k] = fixed::Shl32(a.w[2 + k], kAttributeFractionBits);
    if (major != 0) {
      delta[k] = fixed::Div32(
          fixed::Shl32(fixed::Sub16(b.w[2 + k], a.w[2 + k]), kAttributeFractionBits), major);
    }
  }
  for (int i = 0; i <= major; ++i) {
    if (x < edges.rowLeftX[y]) {
      edges.rowLeftX[y] = static_cast<int16_t>(x);
      for (int k = 0; k < attributes; ++k) edges.rowLeftAttr[k][y] = value[k];
    }
    if (x > edges.rowRightX[y]) {
      edges.rowRightX[y] = static_cast<int16_t>(x);
      for (int k = 0; k < attributes; ++k) edges.rowRightAttr[k][y] = value[k];
    }
    const bool diagonal = error >= 0;
    x += xMajor ? sx : (diagonal ? sx : 0);
    y += xMajor ? (diagonal ? sy : 0) : sy;
    error += 2 * minor - (diagonal ? 2 * major : 0);
    for (int k = 0; k < attributes; ++k) value[k] = fixed::Add32(value[k], delta[k]);
  }
}

// Random outlines of on-screen edges, flat and steep, in both directions, with 0 to 3 attribute
// words wrapping at their extremes: the tables hold what the point-by-point walk leaves.
TEST(EdgeWalk, TablesHoldWhatThePointByPointWalkLeaves) {
  uint32_t seed = 99;
  auto next = [&](int low, int high) {
    seed = seed * 1664525u + 1013904223u;
    return low + static_cast<int>((seed >> 8) % static_cast<uint32_t>(high - low + 1));
  };
  auto walked = std::make_unique<EdgeTables>();
  auto expected = std::make_unique<EdgeTables>();
  for (int trial = 0; trial < 2000; ++trial) {
    const int attributes = trial % 4;
    raster::ResetEdgeTables(*walked);
    raster::ResetEdgeTables(*expected);
    const int edgeCount = next(1, 5);
    // Short spans now and then, so that rows with several points and single points both occur.
    const int spread = trial % 3 == 0 ? 6 : 318;
    const int cx = next(1, 318), cy = next(1, 198);
    std::vector<Vertex> outline;
    for (int i = 0; i <= edgeCount; ++i) {
      const auto coordinate = [&](int centre, int upper) {
        return static_cast<int16_t>(std::clamp(centre + next(-spread, spread), 1, upper - 1));
      };
      outline.push_back(
          V(coordinate(cx, 319), coordinate(cy, 199), static_cast<int16_t>(next(-32768, 32767)),
            static_cast<int16_t>(next(-300, 300)), static_cast<int16_t>(next(0, 255))));
    }
    for (int i = 0; i < edgeCount; ++i) {
      raster::ScanEdge(*walked, outline[i], outline[i + 1], attributes);
      ReferenceWalk(*expected, outline[i], outline[i + 1], attributes);
    }
    ASSERT_EQ(walked->topRow, expected->topRow) << trial;
    ASSERT_EQ(walked->bottomRow, expected->bottomRow) << trial;
    ASSERT_EQ(walked->rowLeftX, expected->rowLeftX) << trial;
    ASSERT_EQ(walked->rowRightX, expected->rowRightX) << trial;
    for (int k = 0; k < attributes; ++k) {
      for (int y = 0; y < kScreenHeight; ++y) {
        if (expected->rowLeftX[y] > expected->rowRightX[y]) continue;  // never written
        ASSERT_EQ(walked->rowLeftAttr[k][y], expected->rowLeftAttr[k][y]) << trial << " " << y;
        ASSERT_EQ(walked->rowRightAttr[k][y], expected->rowRightAttr[k][y]) << trial << " " << y;
      }
    }
  }
}

TEST(FillShaded, DivisorIncludesBothEnds) {
  EdgeTables edges;
  raster::ResetEdgeTables(edges);
  edges.topRow = edges.bottomRow = 5;
  edges.rowLeftX[5] = 10;
  edges.rowRightX[5] = 25;
  edges.rowLeftAttr[0][5] = 64 << 10;
  edges.rowRightAttr[0][5] = 79 << 10;
  FrameBuffer frame;
  ClearFrameBuffer255(frame);
  raster::FillShaded(edges, frame);
  std::vector<int> row;
  for (int x = 9; x <= 26; ++x) row.push_back(frame.pixels[5 * 320 + x]);
  // Step 960: 64 + floor(960 i / 1024) for i = 0..15, background around.
  EXPECT_EQ(row, (std::vector<int>{255, 64, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77,
                                   78, 255}));
}

// Camera-space points at z = 256 land on screen at (x + 160, y + 100).
Points AtFocalDepth(std::initializer_list<std::array<int16_t, 2>> xy) {
  Points p{};
  int k = 0;
  for (auto [x, y] : xy) {
    p[3 * k] = x;
    p[3 * k + 1] = y;
    p[3 * k + 2] = 256;
    ++k;
  }
  return p;
}

TEST(DrawPolygon, FlatSquareFillsItsOutlineInclusive) {
  Scene s;
  s.Draw(FlatDescriptor(7, 4), AtFocalDepth({{-10, -5}, {9, -5}, {9, 4}, {-10, 4}}));
  EXPECT_EQ(s.Count(7), 20 * 10);
  EXPECT_EQ(s.At(150, 95), 7);
  EXPECT_EQ(s.At(169, 104), 7);
  EXPECT_EQ(s.At(170, 104), 255);
  EXPECT_EQ(s.At(150, 105), 255);
}

TEST(DrawPolygon, ApexRowsFillExactlyOnePixel) {
  const Points triangle = AtFocalDepth({{0, -20}, {20, 0}, {-20, 0}});
  for (bool shaded : {false, true}) {
    Scene s;
    s.Draw(shaded ? ShadedDescriptorOf({40, 40, 40}) : FlatDescriptor(40, 3), triangle);
    EXPECT_EQ(s.At(160, 80), 40) << shaded;
    EXPECT_EQ(s.At(159, 80), 255) << shaded;
    EXPECT_EQ(s.At(161, 80), 255) << shaded;
    EXPECT_EQ(s.At(159, 81), 40) << shaded;
    EXPECT_EQ(s.At(160, 79), 255) << shaded;
  }
}

TEST(DrawPolygon, ShadedRowsFallOneStepShortOnTheRight) {
  // Left edge colour 64, right edge 79, 16 pixels per row.
  Scene s;
  s.Draw(ShadedDescriptorOf({64, 79, 79, 64}), AtFocalDepth({{-8, -2}, {7, -2}, {7, 2}, {-8, 2}}));
  for (int y = 98; y <= 102; ++y) {
    EXPECT_EQ(s.At(152, y), 64);
    EXPECT_EQ(s.At(167, y), 78);
  }
}

TEST(DrawPolygon, RejectsWhatCannotBeSeen) {
  struct Case {
    const char* what;
    Points points;
  };
  const Case cases[] = {
      {"on the near plane", {-50, -50, 10, 50, -50, 10, 50, 50, 10, -50, 50, 10}},
      {"behind the viewer", {-50, -50, -100, 50, -50, -100, 50, 50, -100, -50, 50, -100}},
      {"right of the pyramid", {300, 0, 200, 400, 0, 200, 400, 50, 250, 300, 50, 250}},
      {"left of the pyramid", {-300, 0, 200, -400, 0, 200, -400, 50, 250, -300, 50, 250}},
      {"below the pyramid", {0, 300, 200, 50, 300, 200, 50, 400, 250, 0, 400, 250}},
      {"above the pyramid", {0, -300, 200, 50, -300, 200, 50, -400, 250, 0, -400, 250}},
      // The pyramid test negates the largest x in full width (32768 > 128); this line would
      // otherwise project, through the 16-bit wrap, onto column 160.
      {"at the 16-bit left limit",
       {-32768, 0, 128, -32768, 10, 128, -32768, 10, 128, -32768, 0, 128}},
  };
  for (const Case& c : cases) {
    Scene s;
    s.Draw(FlatDescriptor(3, 4), c.points);
    EXPECT_EQ(s.Drawn(), 0) << c.what;
  }
}

TEST(DrawPolygon, DrawsOnlyKnownKindsAndUsableDescriptors) {
  const Points square = AtFocalDepth({{-10, -10}, {10, -10}, {10, 10}, {-10, 10}});
  RenderDescriptor unknown = FlatDescriptor(3, 4);
  unknown.kind = 0;
  RenderDescriptor tooMany = FlatDescriptor(3, 4);
  tooMany.vertexCount = 15;  // 16 entries do not fit 15 words
  RenderDescriptor farPoint = FlatDescriptor(3, 4);
  farPoint.entries[2] = 12;  // beyond the 4 posed points
  RenderDescriptor none = FlatDescriptor(3, 4);
  none.vertexCount = 0;
  RenderDescriptor noTexture = testing::TexturedDescriptorOf(TextureBank::kSmall, 0);
  noTexture.texture = {};
  for (const RenderDescriptor& d : {unknown, tooMany, farPoint, none, noTexture}) {
    Scene s;
    s.Draw(d, square, {50, 0, 0, 0, 50, 0});
    EXPECT_EQ(s.Drawn(), 0) << d.kind << " " << d.vertexCount;
  }
}

TEST(DrawPolygon, TriangleAcrossBothSideEdgesGetsVerticalRuns) {
  Scene s;
  s.Draw(FlatDescriptor(9, 3), AtFocalDepth({{-400, -50}, {400, -50}, {0, 80}}));
  // The sides cross x = 0 and x = 319 near row 128; above that the outline runs down the edges.
  for (int y = 50; y <= 125; ++y) {
    ASSERT_EQ(s.At(0, y), 9) << y;
    ASSERT_EQ(s.At(319, y), 9) << y;
  }
  EXPECT_EQ(s.At(0, 140), 255);
  EXPECT_EQ(s.At(160, 180), 9);
  EXPECT_EQ(s.At(160, 181), 255);
  EXPECT_EQ(s.At(160, 49), 255);
}

TEST(DrawPolygon, CrossingTheNearPlaneIsCutAtTen) {
  // A horizontal strip 2 units below the eye, from z = 5 to z = 11.
  Scene s;
  const Points strip = {-5, 2, 5, 5, 2, 5, 5, 2, 11, -5, 2, 11};
  s.Draw(FlatDescriptor(5, 4), strip);
  // At z = 10 the strip is 2 * 256 / 10 = 51 rows below the centre, at z = 11 46 rows.
  EXPECT_EQ(s.At(160, 151), 5);
  EXPECT_EQ(s.At(160, 146), 5);
  EXPECT_EQ(s.At(160, 152), 255);
  EXPECT_EQ(s.At(160, 145), 255);
}

TEST(DrawPolygon, HugeCoordinatesStayInsideTheBuffer) {
  // Projections that wrap at 16 bits must still clip to the screen: the picture is drawn between
  // two guard bands that must stay untouched, and holds only the polygons' own colours.
  struct Guarded {
    std::array<uint8_t, 4096> before;
    FrameBuffer frame;
    std::array<uint8_t, 4096> after;
  };
  auto guarded = std::make_unique<Guarded>();
  guarded->before.fill(0xA5);
  guarded->after.fill(0xA5);
  ClearFrameBuffer255(guarded->frame);
  Scene s;
  s.gfx.target = &guarded->frame;
  const Points wild = {-32768, -32768, 11, 32767,  -32768, 32767,
                       32767,  32767,  11, -32768, 32767,  32767};
  s.Draw(ShadedDescriptorOf({1, 2, 3, 4}), wild);
  s.Draw(FlatDescriptor(6, 4), wild);
  for (uint8_t guard : guarded->before) ASSERT_EQ(guard, 0xA5);
  for (uint8_t guard : guarded->after) ASSERT_EQ(guard, 0xA5);
  for (uint8_t pixel : guarded->frame.pixels) {
    ASSERT_TRUE(pixel == 255 || pixel == 6 || (pixel >= 1 && pixel <= 4)) << int{pixel};
  }
}

}  // namespace
}  // namespace kelvo
