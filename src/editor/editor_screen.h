// The editor's screen, rebuilt from nothing and shown once per pass of the main loop: the posed
// actor with the blinking current polygon, the status texts, the tables of editing data, the
// texture preview and the palette strip. It also ends the timed displays (message, blink, flash,
// preview), since the commands only start them.
#pragma once

#include <cstdint>
#include <string>

#include "editor/editor_state.h"
#include "model/actor.h"
#include "render/render_actor.h"

namespace kelvo {

// The editor screen's colours (palette indices); the key help's pages are drawn in them too.
constexpr uint8_t kNameColour = 254;
constexpr uint8_t kMessageColour = 242;
constexpr uint8_t kCellColour = 248;
constexpr uint8_t kSelectedCellColour = 251;
// The onion skin's one flat colour: a dim blue in the sample's palette, seen on either background.
constexpr uint8_t kOnionColour = 141;

// What the editor screen shows beyond its own picture, each off at start: the previous frame of
// the animation behind the Actor, and the line that says where one is.
struct ScreenAids {
  bool onionSkin = false;
  bool infoLine = false;
  bool operator==(const ScreenAids&) const = default;
};

// Where the info line is drawn: clear of both tables wherever they stand.
constexpr int16_t kInfoLineY = 48;

// `now` is the one clock reading of this redraw.
void DrawEditorScreen(EditorState& editor, const Actor& actor, const TextureBanks& textures,
                      int32_t now, const Drawing& target, const ScreenAids& aids = {});

// Where `frame` stands in its animation, as the info line and playback say it: "WALKING 4/12".
std::string PlaceInAnimation(int frame);

// Clears the frame buffer to the editor's background (colour 255 or 0, as `C` chose).
void ClearToBackground(const EditorState& editor, FrameBuffer& frame);

// The frame the onion skin shows behind `frame`: the one before it in its animation, the last
// for the first; -1 for an animation of one frame.
int OnionFrameOf(int frame);

// The info line's text: the animation and the frame's place in it, the mode in words and the
// names of the value table's columns in the selected row ("WALKING 4/12  poly  x y z colour").
std::string InfoLineText(const EditorState& editor, const Actor& actor);

// The editor's choice of look for each polygon: the blinking CursorLook on the current polygon,
// ReferenceLook on the reference polygon while it flashes or the reference cursor is on.
class EditorLook : public ChooseLook {
 public:
  EditorLook(EditorState& editor, int32_t now) : editor_(editor), now_(now) {}
  const RenderDescriptor& Choose(int limb, int polygon, const RenderDescriptor& own) override;
  void AfterDraw(int limb, int polygon) override;

 private:
  EditorState& editor_;
  int32_t now_;
  bool restartBlink_ = false;
};

// The editor's limb filter: hidden limbs out; only the current limb while CurrentLimbOnly is on.
LimbFilter EditorLimbFilter(const EditorState& editor);

// The mode line's mode text ("Position zoom", ...).
const char* ModeText(const EditorState& editor);

}  // namespace kelvo
