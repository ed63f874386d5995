// The key help's screen: one page of the key help in the editor's 320 x 200 picture, in the
// editor's font and colours.
#pragma once

#include "editor/key_help.h"
#include "render/render_actor.h"

namespace kelvo {

// Draws page `help.page` (with its number and how to page) and shows it.
void DrawHelpScreen(const HelpState& help, const Drawing& target);

}  // namespace kelvo
