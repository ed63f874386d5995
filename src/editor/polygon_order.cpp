#include "editor/commands.h"

namespace kelvo {

// Not built yet: these keys do nothing.
void DeletePolygon(Session&) {}
void MovePolygonToEnd(Session&) {}
void StepPolygons(Session&) {}
void BridgePolygons(Session&) {}

}  // namespace kelvo
