#include "editor/commands.h"

namespace kelvo {

namespace {

// The frame before frame 0 is the last built-in one, so a copy never runs out of frames; a
// custom animation's first frame copies the frame before it, the end of the animation before.
int PreviousFrameOf(int frame) {
  return frame == 0 ? kFrameCount - 1 : frame - 1;
}

// The walk's frames and where the left arm is half a cycle away; the right arm's three limbs.
constexpr int kFirstWalkFrame = 1;
constexpr int kLastWalkFrame = 12;
constexpr int kHalfWalk = 6;
constexpr int kRightBicep = 1;
constexpr int kArmLimbs = 3;

}  // namespace

void CopyWholeFrame(Session& s) {
  const int frame = s.editor.currentFrame;
  const int previous = PreviousFrameOf(frame);
  s.actor.frameOffset[frame] = s.actor.frameOffset[previous];
  for (auto& limbPose : s.actor.pose) limbPose[frame] = limbPose[previous];
  Notice(s, "animation copied");
}

void CopyPartialFrame(Session& s) {
  const int frame = s.editor.currentFrame;
  const int previous = PreviousFrameOf(frame);
  if (s.editor.editMode == kPositionAnim) {
    // Placing the actor in a frame is animation work: the lock does not guard it.
    s.actor.frameOffset[frame] = s.actor.frameOffset[previous];
    Notice(s, "animation position copied");
    return;
  }
  if (s.editor.editLock) {
    PostMessage(s.editor, slot::kLock, s.now);
    return;
  }
  auto& limbPose = s.actor.pose[s.editor.currentLimb];
  limbPose[frame] = limbPose[previous];
  Notice(s, "limb position copied");
}

void MirrorArmWalk(Session& s) {
  for (int frame = kFirstWalkFrame; frame <= kLastWalkFrame; ++frame) {
    const int source = frame <= kHalfWalk ? frame + kHalfWalk : frame - kHalfWalk;
    for (int limb = kRightBicep; limb < kRightBicep + kArmLimbs; ++limb) {
      const Angles& left = s.actor.pose[kLimbTable[limb].mirror][source];
      Angles& right = s.actor.pose[limb][frame];
      // Mirroring across the body turns alp and gam the other way; bet is shared.
      right.alp = static_cast<uint8_t>(256 - left.alp);
      right.bet = left.bet;
      right.gam = static_cast<uint8_t>(256 - left.gam);
    }
  }
}

void ToggleEditLock(Session& s) {
  s.editor.editLock = !s.editor.editLock;
  SetMessageText(s.editor, slot::kLock, s.editor.editLock ? "locked" : "unlocked");
  PostMessage(s.editor, slot::kLock, s.now);
}

}  // namespace kelvo
