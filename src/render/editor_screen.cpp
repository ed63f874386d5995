#include "render/editor_screen.h"

namespace kelvo {

// A blank screen until the editor's view is drawn here.
void DrawEditorScreen(EditorState& /*editor*/, const Actor& /*actor*/,
                      const TextureBanks& /*textures*/, int32_t /*now*/, const Drawing& drawing) {
  ClearFrameBuffer0(drawing.frame);
  PresentFrame(drawing.video);
}

}  // namespace kelvo
