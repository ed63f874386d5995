/*
 * Checks PosePolygon and RenderActor: how a polygon's points are carried through the limb tree,
 * the per-frame poses and the view; then the draw order from depth keys, the limb filter and the
 * ChooseLook callbacks. Before each test the fixture points the Gfx at a fresh frame buffer,
 * builds the trig tables the turns use, and fills the frame with 255. Posed returns the twelve
 * posed coordinates, x, y and z for four points, from work_->points, and Centre reads pixel (160,
 * 100) to see which polygon was drawn last there. testing::AddSquare adds a square to a limb and
 * returns its polygon index.
 */
#include "render/render_actor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "../support/actor_builders.h"

namespace kelvo {
namespace {

class RenderActorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before anything draws, so RenderActor has a buffer to write into.
    gfx_->target = frame_.get();
    BuildTrigTables(gfx_->trig);
    // With the background at 255, a Centre of 255 means nothing covered the middle pixel.
    ClearFrameBuffer255(*frame_);
  }

  // Returns a copy, so a later pose cannot change results already taken.
  std::array<int16_t, 12> Posed(int limb, int polygon, int frame) {
    PosePolygon(*gfx_, *work_, *actor_, limb, polygon, frame, view_);
    return work_->points;
  }

  uint8_t Centre() const { return frame_->pixels[100 * 320 + 160]; }

  std::unique_ptr<Gfx> gfx_ = std::make_unique<Gfx>();
  std::unique_ptr<FrameBuffer> frame_ = std::make_unique<FrameBuffer>();
  std::unique_ptr<RenderWork> work_ = std::make_unique<RenderWork>();
  std::unique_ptr<Actor> actor_ = std::make_unique<Actor>();
  TextureBanks textures_;
  View view_{0, 0, 0, Vec3{0, 0, 2000}};
};

TEST_F(RenderActorTest, ALimbCarriesItsDescendantsInThatFrameOnly) {
  testing::AddSquare(*actor_, 16, 0, 0, 0, 10, 5);  // the Gun
  // Offsets the Right Hand's joint, so turning that hand moves the Gun it carries.
  actor_->limbs[3].joint = {40, 0, 0};
  const auto before3 = Posed(16, 0, 3);
  const auto before4 = Posed(16, 0, 4);
  actor_->pose[3][3] = {64, 0, 0};  // turn the Right Hand in frame 3
  EXPECT_NE(Posed(16, 0, 3), before3);
  // Frame 4 is posed exactly as before: a pose change applies to its own frame only.
  EXPECT_EQ(Posed(16, 0, 4), before4);
}

TEST_F(RenderActorTest, AnEmptyLimbStillPlacesItsChildren) {
  testing::AddSquare(*actor_, 14, 0, 0, 0, 10, 5);  // the Head, child of the empty Chest
  const auto before = Posed(14, 0, 0);
  actor_->limbs[0].joint = {0, -100, 0};
  const auto after = Posed(14, 0, 0);
  // The offset goes through the Waist's and the view's turns, which shrink it a little.
  for (int k = 0; k < 4; ++k) {
    // A shift of 100 in the Chest's joint moves each of the Head's points up by 95 to 100 once the
    // turns are applied.
    EXPECT_LE(after[3 * k + 1], before[3 * k + 1] - 95) << k;
    EXPECT_GE(after[3 * k + 1], before[3 * k + 1] - 100) << k;
  }
}

TEST_F(RenderActorTest, PointsBeyondTheCountAreOnlyScaled) {
  const int p = testing::AddSquare(*actor_, 0, 0, 0, 0, 10, 5);
  actor_->polygons[0][p].pointCount = 3;
  actor_->polygons[0][p].points[3] = {7, -8, 9};
  const auto posed = Posed(0, p, 0);
  // The fourth point, beyond pointCount, is only scaled by five (7 to 35, -8 to -40, 9 to 45) and
  // is not turned or moved.
  EXPECT_EQ(posed[9], 35);
  EXPECT_EQ(posed[10], -40);
  EXPECT_EQ(posed[11], 45);
}

TEST_F(RenderActorTest, OfTwoEqualPolygonsTheLowerLimbEndsOnTop) {
  // The Right Thigh hangs from the Waist like the Chest, so its square poses identically.
  testing::AddSquare(*actor_, 4, 0, 0, 0, 20, 40);
  testing::AddSquare(*actor_, 0, 0, 0, 0, 20, 20);
  testing::AddSquare(*actor_, 0, 0, 0, 0, 20, 30);
  RenderActor(*gfx_, *work_, *actor_, textures_, 0, view_, kAllLimbs, nullptr);
  // The squares tie on depth; the Chest's first square (20) ends on top of the Thigh's (40) and of
  // the Chest's own second square (30).
  EXPECT_EQ(Centre(), 20);
}

TEST_F(RenderActorTest, TheNearerPolygonIsDrawnLast) {
  testing::AddSquare(*actor_, 0, 0, 0, -50, 20, 20);  // nearer (z is depth)
  testing::AddSquare(*actor_, 1, 0, 0, 50, 20, 30);
  RenderActor(*gfx_, *work_, *actor_, textures_, 0, view_, kAllLimbs, nullptr);
  EXPECT_EQ(Centre(), 20);
}

TEST_F(RenderActorTest, ADepthKeyUsesOnlyTheCountedPoints) {
  const int p = testing::AddSquare(*actor_, 0, 0, 0, 0, 20, 20);
  actor_->polygons[0][p].pointCount = 3;
  RenderActor(*gfx_, *work_, *actor_, textures_, 0, view_, kAllLimbs, nullptr);
  // The only entry's key, taken while the fourth point is still at the square's corner.
  const float key = work_->drawList[0].depthKey;
  actor_->polygons[0][p].points[3] = {0, 0, -300};
  RenderActor(*gfx_, *work_, *actor_, textures_, 0, view_, kAllLimbs, nullptr);
  // Moving the uncounted fourth point to z = -300 leaves the key unchanged.
  EXPECT_EQ(work_->drawList[0].depthKey, key);
  const auto posed = Posed(0, p, 0);
  int64_t nearest = INT64_MAX;
  for (int k = 0; k < 3; ++k) {
    const int64_t x = posed[3 * k], y = posed[3 * k + 1], z = posed[3 * k + 2];
    nearest = std::min(nearest, x * x + y * y + z * z);
  }
  // The key is the smallest squared distance from the origin among the three counted posed points,
  // summed in int64_t and then converted to float.
  EXPECT_EQ(key, static_cast<float>(nearest));
}

TEST_F(RenderActorTest, TheFilterLeavesLimbsOutAndTheLookIsAskedInDrawOrder) {
  testing::AddSquare(*actor_, 0, 0, 0, -50, 20, 20);
  testing::AddSquare(*actor_, 1, 0, 0, 50, 20, 30);
  testing::AddSquare(*actor_, 2, 0, 0, 0, 20, 40);
  LimbFilter filter = kAllLimbs;
  filter[2] = false;

  // Choose is asked once for each polygon drawn and answers with grey for limb 0; each pick is
  // recorded as limb * 1000 + polygon.
  struct RecordingLook : ChooseLook {
    const RenderDescriptor& Choose(int limb, int polygon, const RenderDescriptor& own) override {
      chosen.push_back(limb * 1000 + polygon);
      return limb == 0 ? grey : own;
    }
    void AfterDraw(int limb, int) override { drawn.push_back(limb); }
    RenderDescriptor grey = ShadedDescriptor(4, {7, 7, 7, 7});
    std::vector<int> chosen, drawn;
  } look;

  RenderActor(*gfx_, *work_, *actor_, textures_, 0, view_, filter, &look);
  EXPECT_EQ(work_->drawCount, 2);
  // Limb 2 is filtered out and never asked. The farther square (limb 1) is asked and drawn first
  // and limb 0's nearer one last, so the Centre shows grey 7.
  EXPECT_EQ(look.chosen, (std::vector<int>{1000, 0}));
  EXPECT_EQ(look.drawn, (std::vector<int>{1, 0}));
  EXPECT_EQ(Centre(), 7);
}

}  // namespace
}  // namespace kelvo
