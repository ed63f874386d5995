#include "model/animations.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "model/actor.h"

namespace kelvo {

int AnimationOfFrame(int frame) {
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

std::string LowerCaseName(const NamedAnimation& animation) {
  return LowerCaseName(std::string_view(animation.name));
}

std::string LowerCaseName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

namespace {

FrameLabelParts LabelIn(const NamedAnimation* animation, int frame) {
  if (animation == nullptr) return {"UNUSED", 0};
  if (animation->endLabel != nullptr && frame == animation->end - 1)
    return {animation->endLabel, 0};
  if (animation->end - animation->first == 1) return {animation->name, 0};
  return {animation->name, frame - animation->first + 1};
}

char* FormatLabelParts(FrameLabelParts parts, char* out, int size) {
  if (parts.number == 0) {
    std::snprintf(out, static_cast<size_t>(size), "%s", parts.name);
  } else {
    std::snprintf(out, static_cast<size_t>(size), "%s (%i)", parts.name, parts.number);
  }
  return out;
}

}  // namespace

FrameLabelParts FrameLabelOf(int frame) {
  const int index = AnimationOfFrame(frame);
  return LabelIn(index < 0 ? nullptr : &kNamedAnimations[static_cast<size_t>(index)], frame);
}

char* FormatFrameLabel(int frame, char* out, int size) {
  return FormatLabelParts(FrameLabelOf(frame), out, size);
}

AnimationList::AnimationList(const Actor& actor) : actor_(actor) {
  const CustomAnimations& custom = actor.custom;
  customCount_ = std::min<size_t>(custom.count, kMaxCustomAnimations);
  customStart_[0] = kFrameCount;
  for (size_t i = 0; i < customCount_; ++i) {
    const int frames = std::clamp<int>(custom.list[i].frames, 0, kMaxCustomFrames);
    customStart_[i + 1] = customStart_[i] + frames;
  }
}

NamedAnimation AnimationList::operator[](size_t index) const {
  if (index < kNamedAnimations.size()) return kNamedAnimations[index];
  const size_t i = index - kNamedAnimations.size();
  return {actor_.custom.list[i].name.data(), customStart_[i], customStart_[i + 1], nullptr};
}

int AnimationList::Of(int frame) const {
  if (frame < kFrameCount) return AnimationOfFrame(frame);
  for (size_t i = 0; i < customCount_; ++i) {
    if (frame >= customStart_[i] && frame < customStart_[i + 1]) {
      return static_cast<int>(kNamedAnimations.size() + i);
    }
  }
  return -1;
}

bool AnimationList::IsStart(int frame) const {
  const int index = Of(frame);
  return index >= 0 && (*this)[static_cast<size_t>(index)].first == frame;
}

FrameLabelParts AnimationList::LabelOf(int frame) const {
  const int index = Of(frame);
  if (index < 0) return LabelIn(nullptr, frame);
  const NamedAnimation animation = (*this)[static_cast<size_t>(index)];
  return LabelIn(&animation, frame);
}

char* AnimationList::FormatLabel(int frame, char* out, int size) const {
  return FormatLabelParts(LabelOf(frame), out, size);
}

AnimationSpan AnimationList::SpanOf(int frame) const {
  const int index = Of(frame);
  if (index < 0) return {LabelOf(frame).name, frame, frame + 1};
  const NamedAnimation animation = (*this)[static_cast<size_t>(index)];
  return {animation.name, animation.first, animation.end};
}

int AnimationList::NextStart(int frame) const {
  const int frames = FrameCount();
  for (int step = 1; step <= frames; ++step) {
    const int candidate = (frame + step) % frames;
    if (IsStart(candidate)) return candidate;
  }
  return frame;
}

int AnimationList::PreviousStart(int frame) const {
  // From inside an animation, the one before it; from a frame in none, the last one before it.
  const int frames = FrameCount();
  const int from = SpanOf(frame).first;
  for (int step = 1; step <= frames; ++step) {
    const int candidate = ((from - step) % frames + frames) % frames;
    if (IsStart(candidate)) return candidate;
  }
  return frame;
}

std::string CustomNameProblem(std::string_view name) {
  if (name.empty()) return "an animation needs a name";
  if (name.size() > static_cast<size_t>(kCustomNameMax)) {
    return "animation name \"" + std::string(name) + "\" is longer than " +
           std::to_string(kCustomNameMax) + " characters";
  }
  for (const char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
      return "animation name \"" + std::string(name) + "\" may hold only capitals, digits and _";
    }
  }
  for (const NamedAnimation& builtIn : kNamedAnimations) {
    if (name == builtIn.name) {
      return "animation name \"" + std::string(name) + "\" is a built-in animation's";
    }
  }
  return {};
}

std::string CustomArtName(const Actor& actor, std::string* error) {
  if (actor.custom.outputName[0] != '\0') return actor.custom.outputName.data();
  // The last run of digits of the built-in name, one up, as wide as it was: tiles020.art gives
  // tiles021.art; a name without digits gets a 1 before its extension.
  std::string name = actor.settings.outputName.data();
  const size_t dot = name.rfind('.');
  const size_t stemEnd = dot == std::string::npos || dot == 0 ? name.size() : dot;
  size_t begin = stemEnd;
  while (begin > 0 && name[begin - 1] >= '0' && name[begin - 1] <= '9') --begin;
  bool carried = true;
  for (size_t i = stemEnd; i > begin && carried; --i) {
    carried = name[i - 1] == '9';
    name[i - 1] = carried ? '0' : static_cast<char>(name[i - 1] + 1);
  }
  if (carried) name.insert(begin, "1");  // no digits, or all nines: tiles99 gives tiles100
  if (name.size() > static_cast<size_t>(kOutputNameMax)) {
    if (error != nullptr) {
      *error = "the custom animations' ART file would be " + name + ", longer than " +
               std::to_string(kOutputNameMax) + " characters; set Output_file in animations.txt";
    }
    return {};
  }
  return name;
}

int CustomFirstTileNumber(const Actor& actor, std::string* error) {
  if (actor.custom.firstTileNumber >= 0) return actor.custom.firstTileNumber;
  const int number = actor.settings.firstTileNumber + kBuiltInTileSlots;
  if (number < 0 || number > 32767) {
    if (error != nullptr) {
      *error = "the custom animations' first tile would be " + std::to_string(number) +
               ", outside 0..32767; set First_tile_number in animations.txt";
    }
    return -1;
  }
  return number;
}

}  // namespace kelvo
