#include "editor/commands.h"

namespace kelvo {

// Not built yet: these keys do nothing.
void AdjustValue(Session&, int16_t, int16_t, int16_t) {}

}  // namespace kelvo
