// The key help's screen: one page of the key help or of the topic pages in the editor's 320 x 200
// picture, in the editor's font and colours.
#pragma once

#include "editor/editor_state.h"
#include "editor/key_help.h"
#include "model/actor.h"
#include "render/render_actor.h"

namespace kelvo {

// Draws page `help.page` (with its title and how to page) and shows it. The colour page marks
// the colours of the editor's current polygon.
void DrawHelpScreen(const HelpState& help, const EditorState& editor, const Actor& actor,
                    const Drawing& target);

}  // namespace kelvo
