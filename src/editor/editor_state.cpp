/*
 * Builds the status table from a fixed list of texts and follow-on slots, and gives the helpers
 * the commands share: posting a message, rewriting a slot's text, restarting the blink and flash
 * timers, recolouring the corners of the two highlight looks, mapping textures to preview numbers
 * and back, and the column rule. Posting and starting a timer only record a clock reading; the
 * screen compares later readings against each period to end the display. HighlightLook builds the
 * cursor and reference looks once, and RefreshCursorLook and RefreshReferenceLook recolour them
 * later through MarkCorner.
 */
#include "editor/editor_state.h"

#include <cstring>

namespace kelvo {

namespace {

// One slot's starting text and the slot shown after it when the message period ends, -1 for none.
struct InitialMessage {
  const char* text;
  int16_t next;
};

// Listed in slot order, so entry i fills slot i; for example entry 0 follows on to slot 1
// (kPointRange), and entry 18 also follows on to slot 1. The array holds exactly kStatusSlots
// entries, one for each iteration of the constructor's loop.
constexpr std::array<InitialMessage, kStatusSlots> kInitialMessages = {{
    {"results in a value greater than 9999", 1},
    {"points have a range of -9999 to 9999", -1},
    {"results in an angle greater than 255", 3},
    {"angles have a range of 0 to 255", -1},
    {"results in a colour greater than 255", 5},
    {"colours have a range of 0 to 255", -1},
    {"may not negate angles", -1},
    {"may not negate colours", -1},
    {"saved", -1},
    {"loaded", -1},
    {"now positioning limbs", -1},
    {"now positioning model view", -1},
    {"location of editing data changed", -1},
    {"new polygon created", -1},
    {"no more room to create more polygons", -1},
    {"frames exported", -1},
    {"now positioning point", 17},
    {"angles apply to whole polygon", -1},
    {"results in a value smaller than -9999", 1},
    {"magnification turned on", -1},
    {"magnification turned off", -1},
    {"set to seven frames per object", -1},
    {"set to five frames per object", -1},
    {"set to eight frames per object", -1},
    {"now positioning poly", -1},
    {"now positioning magnified model view", -1},
    {"nothing to delete", -1},
    {"polygon deleted", -1},
    {"error loading textures", -1},
    {"polygon changed to use textures", -1},
    {"polygon changed to use shading", -1},
    {"reference cursor turned on", -1},
    {"reference cursor turned off", -1},
    {"first two points must be on the same", 34},
    {"side of the z axis", -1},
    {"alp: 0  bet: 0  gam: 0", -1},
    {"polygon mirrored", -1},
    {"background colour toggled", -1},
    {"displaying current limb only", -1},
    {"displaying all limbs", -1},
    {"intensity decreased", -1},
    {"scale of texture decreased", -1},
    {"now positioning animation", -1},
    {"falling", -1},
    {"locked", -1},
    {"", -1},
}};

}  // namespace

StatusTable::StatusTable() {
  for (int i = 0; i < kStatusSlots; ++i) {
    // Copies at most 39 characters; the text array starts zero-filled, so its last byte stays NUL
    // even when a text is longer.
    std::strncpy(slots[i].text.data(), kInitialMessages[i].text, kStatusTextSize - 1);
    slots[i].next = kInitialMessages[i].next;
  }
}

void PostMessage(EditorState& editor, int16_t index, int32_t now) {
  // Only the slot and the start reading are stored; the message stays up until timers.message
  // expires at a later redraw.
  editor.currentMessage = index;
  editor.timers.message.start = now;
}

void SetMessageText(EditorState& editor, int16_t index, const char* text) {
  auto& slotText = editor.status.slots[index].text;
  std::strncpy(slotText.data(), text, kStatusTextSize - 1);
  // The terminator is written explicitly because strncpy writes none when `text` has 39 or more
  // characters.
  slotText[kStatusTextSize - 1] = '\0';
}

// Entries are (point offset, colour) pairs for five corners: corners 0 to 3 use offsets 0, 3, 6,
// 9, and corner 4 repeats corner 0 (corner % 4) to close the outline. HighlightLook(79, 64) gives
// 0,79 3,64 6,64 9,64 0,79.
RenderDescriptor EditorState::HighlightLook(int16_t marked, int16_t other) {
  RenderDescriptor look;
  look.kind = kShadedFill;
  look.vertexCount = 4;
  for (int corner = 0; corner <= 4; ++corner) {
    look.entries[corner * 2] = static_cast<int16_t>((corner % 4) * 3);
    look.entries[corner * 2 + 1] = corner % 4 == 0 ? marked : other;
  }
  return look;
}

namespace {

// All corners `other`, corner `marked` (if any) `markedColour`, the closing entry as corner 0.
void MarkCorner(RenderDescriptor& look, int marked, int16_t markedColour, int16_t other) {
  // Only the odd entries (colours) change; the point offsets at the even entries stay. A `marked`
  // outside 0..3, such as -1, leaves every corner `other`.
  for (int corner = 0; corner < 4; ++corner) look.entries[corner * 2 + 1] = other;
  if (marked >= 0 && marked < 4) look.entries[marked * 2 + 1] = markedColour;
  // The closing corner copies corner 0's colour, so the outline ends in the colour it starts with.
  look.entries[4 * 2 + 1] = look.entries[1];
}

}  // namespace

void RestartBlink(EditorState& editor, int32_t now) {
  // With now 10000 and period 750 the start becomes 9250, so 750 ms have elapsed at once.
  // RestartBlinkAtOnce backdates by 1500 instead. ClockMinus wraps, so a reading near zero still
  // gives the right elapsed time.
  editor.timers.blink.start = ClockMinus(now, editor.timers.blink.period);
}

void RestartBlinkAtOnce(EditorState& editor, int32_t now) {
  editor.timers.blink.start = ClockMinus(now, 2 * editor.timers.blink.period);
}

void RefreshCursorLook(EditorState& editor) {
  // Rows 0 to 3 mark their own corner in 79 over 64; the angle row (4) passes -1, so no corner is
  // marked.
  MarkCorner(editor.cursorLook, editor.selectedPoint == kAngleRow ? -1 : editor.selectedPoint, 79,
             64);
}

void RefreshReferenceLook(EditorState& editor) {
  // referencePoint is unsigned, so a value of 4 or more marks no corner rather than indexing past
  // the four corners.
  MarkCorner(editor.referenceLook, editor.referencePoint, 223, 208);
}

void StartFlash(EditorState& editor, int32_t now) {
  // The flash lasts from `now` for timers.flash.period, 1000 ms.
  editor.timers.flash.start = now;
  editor.referenceFlash = 1;
}

namespace {

// Preview numbers: 0 shows nothing, the small bank follows from 1, and the large bank follows
// right after the small one.
constexpr int kFirstSmallPreview = 1;
constexpr int kFirstLargePreview = kFirstSmallPreview + kTextureCount;

}  // namespace

// Small texture 3 gives 4 and large texture 3 gives 3 + kFirstLargePreview; any other bank gives
// 0, which shows nothing.
uint8_t PreviewNumberOf(TextureRef texture) {
  switch (texture.bank) {
    case TextureBank::kSmall:
      return static_cast<uint8_t>(texture.index + kFirstSmallPreview);
    case TextureBank::kLarge:
      return static_cast<uint8_t>(texture.index + kFirstLargePreview);
    default:
      return 0;
  }
}

// The inverse of PreviewNumberOf. The two ranges do not overlap, so the order of the checks does
// not change the result; 0 and every number past the large range give a default TextureRef.
TextureRef PreviewedTexture(uint8_t number) {
  if (number >= kFirstLargePreview && number < kFirstLargePreview + kTextureCount) {
    return {TextureBank::kLarge, static_cast<uint8_t>(number - kFirstLargePreview)};
  }
  if (number >= kFirstSmallPreview && number < kFirstSmallPreview + kTextureCount) {
    return {TextureBank::kSmall, static_cast<uint8_t>(number - kFirstSmallPreview)};
  }
  return {};
}

// Uses the kInTables reach, so the rule also holds on a slot past the polygon count that the grid
// still edits. On a textured kind with column 3 selected, the selection moves to column 0.
void ApplyColumnRule(EditorState& editor, const Actor& actor) {
  const int limb = editor.currentLimb;
  const int polygon = CurrentPolygonSlot(editor, actor, PolygonReach::kInTables);
  if (polygon < 0) return;
  if (actor.kinds[limb][polygon] != kShaded && editor.selectedComponent == kColourColumn) {
    editor.selectedComponent = 0;
  }
}

}  // namespace kelvo
