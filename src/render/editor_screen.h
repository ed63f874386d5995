// The editor's screen, drawn and shown once per pass of the main loop.
#pragma once

namespace kelvo {

struct Context;

void DrawEditorScreen(Context& context);

}  // namespace kelvo
