#include "editor/commands.h"

namespace kelvo {

// Not built yet: these keys do nothing.
void ChooseTexture(Session&, int16_t) {}
void ScaleTexture(Session&, int16_t) {}

}  // namespace kelvo
