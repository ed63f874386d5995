/*
 * Tests the pose-copy keys and the edit lock. X copies a whole frame, meaning every limb's pose
 * and the frame offset, from the frame before the current one, with frame 0 taking frame 51. x
 * copies only the frame offset in anim mode, or only the current limb's pose in other modes, and
 * the lock blocks the latter. Y mirrors the left arm onto the right arm for frames 1 to 12, and K
 * or k toggles the lock; CopyFrame builds the expected actor for X.
 */
#include <gtest/gtest.h>

#include <memory>

#include "editor/editor_state.h"
#include "editor_test_util.h"

namespace kelvo::test {
namespace {

// Frame `to` of every limb and the frame offset as they are in frame `from`.
void CopyFrame(Actor& a, int from, int to) {
  a.frameOffset[to] = a.frameOffset[from];
  // pose is indexed by limb and then by frame, so each limb's entry for `to` is overwritten.
  for (auto& limbPose : a.pose) limbPose[to] = limbPose[from];
}

TEST(PoseCopy, WholeFrameComesFromThePreviousOneInEveryModeAndUnderTheLock) {
  struct Case {
    int frame;
    uint8_t mode;
    bool locked;
  };
  for (const Case& c : {Case{5, kPositionView, false}, Case{0, kPositionLimb, true},
                        Case{51, kPositionAnim, true}}) {
    EditorHarness h;
    h.editor.currentFrame = static_cast<int8_t>(c.frame);
    h.editor.editMode = c.mode;
    h.editor.editLock = c.locked;
    // (frame + 51) % 52 is the previous frame: 5 gives 4 and 0 gives 51. Changing gam there makes
    // the copy visible.
    h.actor->pose[16][(c.frame + 51) % 52].gam = 200;  // the source differs from the small actor's
    auto expected = std::make_unique<Actor>(*h.actor);
    CopyFrame(*expected, c.frame == 0 ? 51 : c.frame - 1, c.frame);

    h.Press("X");
    EXPECT_TRUE(*h.actor == *expected) << "frame " << c.frame;
    EXPECT_EQ(h.editor.currentMessage, slot::kNotice);
    EXPECT_EQ(h.Message(), "animation copied");
    EXPECT_EQ(h.editor.currentFrame, c.frame);
  }
}

// Anim mode copies only the frame offset, even when locked. The other modes copy only the current
// limb's pose from frame 51, and when locked they copy nothing and report "locked".
TEST(PoseCopy, PartialCopyTakesTheFrameOffsetInAnimModeAndTheLimbsPoseElsewhere) {
  struct Case {
    uint8_t mode;
    bool locked;
    bool copiesOffset, copiesPose;
    const char* message;
  };
  const Case cases[] = {
      {kPositionAnim, false, true, false, "animation position copied"},
      {kPositionAnim, true, true, false, "animation position copied"},
      {kPositionLimb, false, false, true, "limb position copied"},
      {kPositionView, false, false, true, "limb position copied"},
      {kPositionPoint, false, false, true, "limb position copied"},
      {kPositionPoly, false, false, true, "limb position copied"},
      {kPositionLimb, true, false, false, "locked"},
      {kPositionView, true, false, false, "locked"},
  };
  constexpr int kLimb = 9;
  for (const Case& c : cases) {
    EditorHarness h;
    h.editor.editMode = c.mode;
    h.editor.editLock = c.locked;
    h.editor.currentLimb = kLimb;
    h.editor.currentFrame = 0;
    auto expected = std::make_unique<Actor>(*h.actor);
    if (c.copiesOffset) expected->frameOffset[0] = expected->frameOffset[51];
    if (c.copiesPose) expected->pose[kLimb][0] = expected->pose[kLimb][51];

    h.Press("x");
    EXPECT_TRUE(*h.actor == *expected) << "mode " << int{c.mode} << " locked " << c.locked;
    EXPECT_EQ(h.Message(), c.message) << "mode " << int{c.mode} << " locked " << c.locked;
  }
}

// For frame f in 1..12, limbs 1..3 take the poses of limbs 7..9 from frame f + 6 or f - 6, with
// alp and gam negated modulo 256. For example, pose[7][8] = {10, 20, 0} becomes pose[1][2] = {246,
// 20, 0}, and 128 negates to itself.
TEST(PoseCopy, RightArmWalksLikeTheLeftArmHalfACycleLater) {
  EditorHarness h;
  h.actor->pose[7][8] = {10, 20, 0};
  h.actor->pose[8][1] = {0, 255, 1};
  h.actor->pose[9][12] = {128, 7, 255};
  // The lock is on, and the mirror copy still goes ahead.
  h.editor.editLock = 1;
  auto expected = std::make_unique<Actor>(*h.actor);
  for (int frame = 1; frame <= 12; ++frame) {
    const int source = frame <= 6 ? frame + 6 : frame - 6;
    for (int k = 1; k <= 3; ++k) {
      const Angles& left = expected->pose[k + 6][source];
      expected->pose[k][frame] = {static_cast<uint8_t>((256 - left.alp) % 256), left.bet,
                                  static_cast<uint8_t>((256 - left.gam) % 256)};
    }
  }

  h.Press("Y");
  EXPECT_EQ(h.actor->pose[1][2], (Angles{246, 20, 0}));
  EXPECT_EQ(h.actor->pose[2][7], (Angles{0, 255, 255}));
  EXPECT_EQ(h.actor->pose[3][6], (Angles{128, 7, 1}));
  EXPECT_TRUE(*h.actor == *expected);
  EXPECT_EQ(h.editor.currentMessage, slot::kNone);

  h.Press("y");  // the lower case does nothing
  EXPECT_TRUE(*h.actor == *expected);
}

TEST(PoseCopy, LockTogglesAndSaysWhichWayItWent) {
  EditorHarness h;
  h.Press("K");
  EXPECT_EQ(h.editor.editLock, 1);
  EXPECT_EQ(h.Message(), "locked");
  h.Press("k");
  EXPECT_EQ(h.editor.editLock, 0);
  EXPECT_EQ(h.editor.currentMessage, slot::kLock);
  EXPECT_EQ(h.Message(), "unlocked");
  // Two more toggles return the lock to unlocked.
  h.Press("K K");
  EXPECT_EQ(h.editor.editLock, 0);
  EXPECT_EQ(h.Message(), "unlocked");
}

}  // namespace
}  // namespace kelvo::test
