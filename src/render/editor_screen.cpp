#include "render/editor_screen.h"

#include "app/context.h"

namespace kelvo {

// A blank screen until the editor's view is drawn here.
void DrawEditorScreen(Context& context) {
  ClearFrameBuffer0(context.frame);
  PresentFrame(context.video);
}

}  // namespace kelvo
