// The named animations: which frames each takes and how the editor labels them. Every other
// list of animations (the tile layout's starts, the atlases, the glTF clips) derives from this one
// and from the model's own animations after it (AnimationList).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "model/actor.h"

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

// The frames one animation takes, as the editor plays and jumps through them (AnimationList):
// the animation `frame` is in, or, for a frame in none, that frame alone under its label
// ("UNUSED").
struct AnimationSpan {
  const char* name;
  int first;
  int end;  // one past its last frame
};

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

// Every animation of a model: the built-in ones, then the model's own, whose frames follow frame
// 51. The one place every consumer (frame stepping, labels, the tile layout, atlases, GIFs, glTF
// clips) asks which animations there are. A custom animation's name points into the Actor, which
// must outlive the list.
class AnimationList {
 public:
  explicit AnimationList(const Actor& actor);

  size_t size() const { return kNamedAnimations.size() + customCount_; }
  NamedAnimation operator[](size_t index) const;
  bool IsCustom(size_t index) const { return index >= kNamedAnimations.size(); }
  // Frames there are: the built-in 52 and every custom animation's.
  int FrameCount() const { return customStart_[customCount_]; }

  // Index of the animation frame `frame` is in; -1 for none (50, 51, past the end).
  int Of(int frame) const;
  bool IsStart(int frame) const;
  FrameLabelParts LabelOf(int frame) const;
  char* FormatLabel(int frame, char* out, int size) const;
  AnimationSpan SpanOf(int frame) const;
  // The first frame of the next / previous animation from `frame`, wrapping round the frames
  // there are.
  int NextStart(int frame) const;
  int PreviousStart(int frame) const;

  struct Iterator {
    const AnimationList* list;
    size_t index;
    NamedAnimation operator*() const { return (*list)[index]; }
    Iterator& operator++() {
      ++index;
      return *this;
    }
    bool operator==(const Iterator&) const = default;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

 private:
  const Actor& actor_;
  size_t customCount_ = 0;
  std::array<int, kMaxCustomAnimations + 1> customStart_{};  // and the end of the last
};

// The name an output of the animation begins with: "walking", "shoot".
std::string LowerCaseName(std::string_view name);

// Why `name` cannot name a custom animation (empty when it can): capitals, digits and '_', one to
// twelve of them, and no built-in animation's name.
std::string CustomNameProblem(std::string_view name);

// The ART file and first tile number of the custom animations, as animations.txt sets them or as
// they follow from the built-in file: the next file number after Output_file ("tiles021.art"
// after "tiles020.art") and the tile after its 500. Empty name or -1 (with `error`) when no such
// default fits: a name of more than 13 characters, a tile number past 32767.
std::string CustomArtName(const Actor& actor, std::string* error);
int CustomFirstTileNumber(const Actor& actor, std::string* error);
// The tiles of the built-in ART file, after which the custom file's default numbering starts.
constexpr int kBuiltInTileSlots = 500;

}  // namespace kelvo
