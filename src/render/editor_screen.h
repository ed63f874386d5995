// The editor's screen, drawn and shown once per pass of the main loop.
#pragma once

#include <cstdint>

#include "editor/editor_state.h"
#include "gfx/descriptor.h"
#include "model/actor.h"
#include "render/render_actor.h"

namespace kelvo {

// Draws the editor's view of `actor` into the drawing's frame buffer and shows it. The screen
// only reads the Actor; of the editor's state it changes nothing but the expiries of the timed
// displays, which it checks against `now`.
void DrawEditorScreen(EditorState& editor, const Actor& actor, const TextureBanks& textures,
                      int32_t now, const Drawing& drawing);

}  // namespace kelvo
