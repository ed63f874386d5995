// The editor's screen, rebuilt from nothing and shown once per pass of the main loop: the posed
// actor with the blinking current polygon, the status texts, the tables of editing data, the
// texture preview and the palette strip. It also ends the timed displays (message, blink, flash,
// preview), since the commands only start them.
#pragma once

#include <cstdint>

#include "editor/editor_state.h"
#include "model/actor.h"
#include "render/render_actor.h"

namespace kelvo {

// The editor screen's colours (palette indices); the key help's pages are drawn in them too.
constexpr uint8_t kNameColour = 254;
constexpr uint8_t kMessageColour = 242;
constexpr uint8_t kCellColour = 248;
constexpr uint8_t kSelectedCellColour = 251;

// `now` is the one clock reading of this redraw.
void DrawEditorScreen(EditorState& editor, const Actor& actor, const TextureBanks& textures,
                      int32_t now, const Drawing& target);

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
