#include "editor/commands.h"

namespace kelvo {

// Not built yet: these keys do nothing.
void ToggleSurface(Session&) {}
void ToggleTextureSize(Session&) {}

}  // namespace kelvo
