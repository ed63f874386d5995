// The named animations: which frames each takes and how the editor labels them. Every other
// list of animations (the tile layout's starts, the atlases, the glTF clips) derives from this one.
#pragma once

#include <array>
#include <string>

namespace kelvo {

struct NamedAnimation {
  const char* name;      // as the editor shows it: "WALKING"
  int first;             // its first frame
  int end;               // one past its last frame
  const char* endLabel;  // the last frame's own label when it doubles as another pose, or nullptr
};

// STANDING 0, WALKING 1-12, DUCKING 13, CRAWLING 14-25, LJUMPING 26-37, RJUMPING 38-49; frames 50
// and 51 belong to none.
inline constexpr std::array<NamedAnimation, 6> kNamedAnimations = {{
    {"STANDING", 0, 1, nullptr},
    {"WALKING", 1, 13, nullptr},
    {"DUCKING", 13, 14, nullptr},
    {"CRAWLING", 14, 26, nullptr},
    {"LJUMPING", 26, 38, "LJUMPING (12) / LFALLING"},
    {"RJUMPING", 38, 50, "RJUMPING (12) / RFALLING"},
}};

// One animation frame lasts a tenth of a second in every exported animation unless told otherwise.
inline constexpr int kFramesPerSecond = 10;

// Index into kNamedAnimations of the animation frame `frame` is in; -1 for none.
int AnimationOfFrame(int frame);

// True for the first frame of a named animation.
bool IsAnimationStart(int frame);

// The frames one animation takes, as the editor plays and jumps through them: the named animation
// `frame` is in, or, for a frame in none, that frame alone under its label ("UNUSED").
struct AnimationSpan {
  const char* name;
  int first;
  int end;  // one past its last frame
};
AnimationSpan AnimationSpanOf(int frame);

// The first frame of the next / previous animation from `frame`, wrapping round the frames.
int NextAnimationStart(int frame);
int PreviousAnimationStart(int frame);

// The name in lower case, as the exported files' names begin ("walking").
std::string LowerCaseName(const NamedAnimation& animation);

// Frame label as the editor shows it: "WALKING (3)", "DUCKING", "LJUMPING (12) / LFALLING".
struct FrameLabelParts {
  const char* name;
  int number;  // 0 when the label has no number
};
FrameLabelParts FrameLabelOf(int frame);
// Writes the formatted label ("%s" or "%s (%i)") into out; returns out.
char* FormatFrameLabel(int frame, char* out, int size);

}  // namespace kelvo
