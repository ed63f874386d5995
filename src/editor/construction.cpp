#include "editor/commands.h"

namespace kelvo {

// Not built yet: these keys do nothing.
void NewPolygon(Session&) {}
void MirrorPolygon(Session&, bool) {}
void MakeSymmetric(Session&) {}
void CopyFromReference(Session&, bool) {}

}  // namespace kelvo
