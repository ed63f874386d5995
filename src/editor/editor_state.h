// The editor's state: status line messages, the four display timers and what the editor
// screen reads. Initial values are the ones a fresh run starts with.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo {

struct Timer {
  int32_t start = 0;
  int32_t now = 0;
  int32_t period = 0;
  // Wraps like the 32-bit millisecond values it is made of.
  int32_t Elapsed() const {
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(start));
  }
  // Every timed display ends only when strictly more than its limit has passed.
  bool Exceeds(int32_t limit) const { return Elapsed() > limit; }
};

struct Timers {
  Timer blink{0, 0, 750};
  Timer message{0, 0, 3000};
  Timer texturePreview{0, 0, 4000};
  Timer flash{0, 0, 1000};
};

constexpr int kStatusSlots = 45;
constexpr int kStatusTextSize = 40;

struct StatusMessage {
  std::array<char, kStatusTextSize> text{};
  int16_t next = -1;
};

struct StatusTable {
  std::array<StatusMessage, kStatusSlots> slots;
  StatusTable();  // the initial texts and follow-ons
};

enum EditMode : uint8_t {
  kPositionLimb = 0,
  kPositionView = 1,
  kPositionPoint = 2,
  kPositionPoly = 3,
  kPositionAnim = 4
};

struct EditorState {
  StatusTable status;
  int16_t currentMessage = -1;
  Timers timers;
  uint8_t editMode = kPositionView;
  uint8_t framesPerObject = 8;
  int8_t currentFrame = 26;
  uint8_t currentLimb = 0;
  bool magnified = true;
  bool alternativeBackground = false;
  std::array<bool, 17> limbHidden{};  // left out of the editor's view, never out of the export
};

// Shows slot `index` on the status line from `now` on.
void PostMessage(EditorState& editor, int16_t index, int32_t now);

}  // namespace kelvo
