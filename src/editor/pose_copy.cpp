#include "editor/commands.h"

namespace kelvo {

// Not built yet: these keys do nothing.
void CopyWholeFrame(Session&) {}
void CopyPartialFrame(Session&) {}
void MirrorArmWalk(Session&) {}
void ToggleEditLock(Session&) {}

}  // namespace kelvo
