#include "editor/commands.h"

namespace kelvo {

// Not built yet: these keys do nothing.
void NextLimb(Session&) {}
void PreviousLimb(Session&) {}
void NextPolygon(Session&) {}
void PreviousPolygon(Session&) {}
void NextReferencePoint(Session&) {}

}  // namespace kelvo
