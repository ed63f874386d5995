// The editor's state: where the user is working (limb, polygon, cell, frame), how the view is
// placed, the display flags, the status line's messages and the four display timers. Initial
// values are the ones a fresh run starts with; nothing of it is ever saved.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/descriptor.h"
#include "model/actor.h"

namespace kelvo {

// A clock reading minus a span, wrapping like the 32-bit clock.
inline int32_t ClockMinus(int32_t now, int32_t span) {
  return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(span));
}

// A timed display, shown from `start` (a clock reading) for `period` milliseconds.
struct Timer {
  int32_t start = 0;
  int32_t period = 0;
  int32_t ElapsedAt(int32_t now) const { return ClockMinus(now, start); }
  // A timed display ends only when strictly more than its period has passed.
  bool ExpiredAt(int32_t now) const { return ElapsedAt(now) > period; }
  bool operator==(const Timer&) const = default;
};

// The four timed displays; the one place their periods are written.
struct Timers {
  Timer blink{0, 750};     // the current polygon's own look, then the highlight as long again
  Timer message{0, 3000};  // a status message, before its follow-on
  Timer texturePreview{0, 4000};
  Timer flash{0, 1000};  // the reference polygon
  bool operator==(const Timers&) const = default;
};

// The 45 slots of the status line, and one more of this program's own (slot::kFileError).
constexpr int kStatusSlots = 46;
constexpr int kStatusTextSize = 40;  // 39 characters and the NUL

struct StatusMessage {
  std::array<char, kStatusTextSize> text{};
  int16_t next = -1;
  bool operator==(const StatusMessage&) const = default;
};

struct StatusTable {
  std::array<StatusMessage, kStatusSlots> slots;
  StatusTable();  // the initial texts and follow-ons
  bool operator==(const StatusTable&) const = default;
};

// The status line's slots the commands post by name.
namespace slot {
constexpr int16_t kNone = -1;
constexpr int16_t kValueTooLarge = 0;
constexpr int16_t kPointRange = 1;
constexpr int16_t kAngleTooLarge = 2;
constexpr int16_t kAngleRange = 3;
constexpr int16_t kColourTooLarge = 4;
constexpr int16_t kColourRange = 5;
constexpr int16_t kMayNotNegateAngles = 6;
constexpr int16_t kMayNotNegateColours = 7;
constexpr int16_t kSaved = 8;
constexpr int16_t kLoaded = 9;
constexpr int16_t kPositioningLimbs = 10;
constexpr int16_t kPositioningView = 11;
constexpr int16_t kEditingDataMoved = 12;
constexpr int16_t kPolygonCreated = 13;
constexpr int16_t kNoRoom = 14;
constexpr int16_t kFramesExported = 15;
constexpr int16_t kPositioningPoint = 16;
constexpr int16_t kAnglesWholePolygon = 17;
constexpr int16_t kValueTooSmall = 18;
constexpr int16_t kMagnificationOn = 19;
constexpr int16_t kMagnificationOff = 20;
constexpr int16_t kSevenViews = 21;
constexpr int16_t kFiveViews = 22;
constexpr int16_t kEightViews = 23;
constexpr int16_t kPositioningPoly = 24;
constexpr int16_t kPositioningZoom = 25;
constexpr int16_t kNothingToDelete = 26;
constexpr int16_t kPolygonDeleted = 27;
constexpr int16_t kTexturesError = 28;
constexpr int16_t kNowTextured = 29;
constexpr int16_t kNowShaded = 30;
constexpr int16_t kReferenceCursorOn = 31;
constexpr int16_t kReferenceCursorOff = 32;
constexpr int16_t kNotSameSide = 33;
constexpr int16_t kNotSameSideRest = 34;
constexpr int16_t kReadout = 35;  // rewritten: angle and position readouts
constexpr int16_t kPolygonMirrored = 36;
constexpr int16_t kBackgroundToggled = 37;
constexpr int16_t kCurrentLimbOnly = 38;
constexpr int16_t kAllLimbs = 39;
constexpr int16_t kNotice = 40;        // rewritten: hide/show, colour and copy notices
constexpr int16_t kTextureScale = 41;  // rewritten: the texture scale readout
constexpr int16_t kFrameLabel = 42;    // rewritten: the frame label
constexpr int16_t kFalling = 43;
constexpr int16_t kLock = 44;  // rewritten: "locked" / "unlocked"
// Run-time slots of this program's own, for what a failed save or load has to say.
constexpr int16_t kFileError = 45;
}  // namespace slot

enum EditMode : uint8_t {
  kPositionLimb = 0,
  kPositionView = 1,
  kPositionPoint = 2,
  kPositionPoly = 3,
  kPositionAnim = 4
};
constexpr int kEditModeCount = 5;

// The angle row of the value grid.
constexpr int16_t kAngleRow = 4;
constexpr int16_t kColourColumn = 3;

constexpr int16_t kEditingDataLowered = 138;

struct EditorState {
  // Selection.
  uint8_t editMode = kPositionView;
  uint8_t currentLimb = 0;
  std::array<uint8_t, kLimbCount> currentPolygon{};
  std::array<uint8_t, kLimbCount> referencePolygon{};
  uint8_t referencePoint = 0;
  int16_t currentFrame = 26;      // 0..51, then the custom animations' frames
  int16_t selectedPoint = 0;      // row of the value grid, 0..4
  int16_t selectedComponent = 0;  // column, 0..3

  // View.
  Angles viewAngles;
  Vec3 modelView{0, -220, 4700};
  Vec3 magnifiedModelView{0, 0, 1000};
  uint8_t magnified = 1;

  // Display flags.
  uint8_t currentLimbOnly = 0;
  uint8_t alternativeBackground = 0;
  std::array<uint8_t, kLimbCount> limbHidden{};
  uint8_t referenceCursor = 0;
  uint8_t referenceFlash = 0;
  uint8_t editLock = 0;

  int16_t editingDataOffset = 0;  // 0 or 138
  int16_t currentMessage = slot::kNone;
  uint8_t texturePreviewNumber = 0;  // 0 none; see PreviewNumberOf
  uint8_t framesPerObject = 8;

  StatusTable status;
  Timers timers;

  // Ctrl+R: the new name of the current custom animation, being typed; every key goes to it.
  bool renaming = false;
  std::array<char, kCustomNameMax + 1> renameText{};

  // Highlight looks drawn over a polygon's own posed points.
  RenderDescriptor cursorLook = HighlightLook(79, 64);
  RenderDescriptor referenceLook = HighlightLook(223, 208);

  bool operator==(const EditorState&) const = default;

  // A ShadedFill over points 0, 3, 6, 9 with corner 0 marked.
  static RenderDescriptor HighlightLook(int16_t marked, int16_t other);
};

// Shows slot `index` on the status line from `now` on.
void PostMessage(EditorState& editor, int16_t index, int32_t now);
// Writes `text` (cut to 39 characters) into slot `index`; its follow-on stays.
void SetMessageText(EditorState& editor, int16_t index, const char* text);
// The current polygon shows its own look at once, the highlight one blink period later.
void RestartBlink(EditorState& editor, int32_t now);
// The next redraw starts a new cycle with the highlight.
void RestartBlinkAtOnce(EditorState& editor, int32_t now);
// CursorLook marks the selected point (no corner for the angle row).
void RefreshCursorLook(EditorState& editor);
// ReferenceLook marks ReferencePoint.
void RefreshReferenceLook(EditorState& editor);
// The reference polygon shows for the flash's period.
void StartFlash(EditorState& editor, int32_t now);

// The texture preview's numbering: 0 shows nothing, 1..10 the small bank's textures, 11..20 the
// large bank's. PreviewNumberOf gives 0 for a reference to no bank; PreviewedTexture gives bank
// kNone for a number that shows nothing.
uint8_t PreviewNumberOf(TextureRef texture);
TextureRef PreviewedTexture(uint8_t number);

// Column rule: a textured current polygon has no colour column.
void ApplyColumnRule(EditorState& editor, const Actor& actor);

// The current polygon's slot number and a shortcut to the current limb's polygon count.
inline int CurrentPolygonOf(const EditorState& editor) {
  return editor.currentPolygon[editor.currentLimb];
}
inline int ReferencePolygonOf(const EditorState& editor) {
  return editor.referencePolygon[editor.currentLimb];
}
// How far a command reaches for its current polygon. The limb may hold none, or a deletion or a
// load may have left the number past the end.
enum class PolygonReach : uint8_t {
  kStored,  // only a polygon the limb holds
  // Any slot of the tables: the surface, texture, value and grid keys have always worked on a
  // slot past the end too, and what they leave there shows in the grid and stays in the slot
  // for the next new polygon.
  kInTables,
};
// The current polygon's slot, or -1 when the command's reach has no polygon there. Every command
// asks this one question.
inline int CurrentPolygonSlot(const EditorState& editor, const Actor& actor,
                              PolygonReach reach = PolygonReach::kStored) {
  const int slot = CurrentPolygonOf(editor);
  const int end =
      reach == PolygonReach::kStored ? actor.polygonCount[editor.currentLimb] : kMaxPolygons;
  return slot < end ? slot : -1;
}
// The reference polygon's slot, or -1 when it names no polygon the limb holds.
inline int ReferencePolygonSlot(const EditorState& editor, const Actor& actor) {
  const int slot = ReferencePolygonOf(editor);
  return slot < actor.polygonCount[editor.currentLimb] ? slot : -1;
}

}  // namespace kelvo
