/*
 * Maps frame numbers to the named animations in kNamedAnimations and, from that, builds the
 * editor's frame labels and its jumps between animation starts. AnimationOfFrame is the single
 * lookup the other functions build on. A frame that no animation covers gets a one-frame span
 * labelled "UNUSED".
 */
#include "model/animations.h"

#include <cctype>
#include <cstdio>

#include "model/actor.h"

namespace kelvo {

int AnimationOfFrame(int frame) {
  // A linear search over half-open ranges [first, end), so frame 13 is DUCKING, not WALKING, since
  // WALKING's end is 13.
  for (size_t i = 0; i < kNamedAnimations.size(); ++i) {
    if (frame >= kNamedAnimations[i].first && frame < kNamedAnimations[i].end) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool IsAnimationStart(int frame) {
  const int animation = AnimationOfFrame(frame);
  return animation >= 0 && kNamedAnimations[static_cast<size_t>(animation)].first == frame;
}

AnimationSpan AnimationSpanOf(int frame) {
  const int index = AnimationOfFrame(frame);
  if (index < 0) return {FrameLabelOf(frame).name, frame, frame + 1};
  const NamedAnimation& animation = kNamedAnimations[static_cast<size_t>(index)];
  return {animation.name, animation.first, animation.end};
}

int NextAnimationStart(int frame) {
  // Tries each frame after `frame` in turn, wrapping round, and the last step returns to `frame`
  // itself. From 5, inside WALKING, frames 6 to 12 are not starts, so 13 (DUCKING) is returned.
  for (int step = 1; step <= kFrameCount; ++step) {
    const int candidate = (frame + step) % kFrameCount;
    if (IsAnimationStart(candidate)) return candidate;
  }
  return frame;
}

int PreviousAnimationStart(int frame) {
  // From inside an animation, the one before it; from a frame in none, the last one before it.
  const int from = AnimationSpanOf(frame).first;
  for (int step = 1; step <= kFrameCount; ++step) {
    // Adding kFrameCount keeps the index in range when from - step is negative, where % alone
    // would give a negative result. From 1 at step 1 this gives 0, STANDING's start.
    const int candidate = ((from - step) % kFrameCount + kFrameCount) % kFrameCount;
    if (IsAnimationStart(candidate)) return candidate;
  }
  return frame;
}

std::string LowerCaseName(const NamedAnimation& animation) {
  std::string name = animation.name;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

FrameLabelParts FrameLabelOf(int frame) {
  const int index = AnimationOfFrame(frame);
  if (index < 0) return {"UNUSED", 0};
  const NamedAnimation& animation = kNamedAnimations[static_cast<size_t>(index)];
  // The last frame of a jump takes the combined label, so frame 37 shows "LJUMPING (12) /
  // LFALLING".
  if (animation.endLabel != nullptr && frame == animation.end - 1) return {animation.endLabel, 0};
  if (animation.end - animation.first == 1) return {animation.name, 0};
  // Numbering is 1-based within the animation, so frame 3 shows "WALKING (3)".
  return {animation.name, frame - animation.first + 1};
}

char* FormatFrameLabel(int frame, char* out, int size) {
  FrameLabelParts parts = FrameLabelOf(frame);
  if (parts.number == 0) {
    std::snprintf(out, static_cast<size_t>(size), "%s", parts.name);
  } else {
    std::snprintf(out, static_cast<size_t>(size), "%s (%i)", parts.name, parts.number);
  }
  return out;
}

}  // namespace kelvo
