#include "editor/commands.h"

namespace kelvo {

// Not built yet: these keys do nothing.
void NextMode(Session&) {}
void PreviousMode(Session&) {}
void NextFrame(Session&) {}
void PreviousFrame(Session&) {}
void ViewsForward(Session&) {}
void ViewsBackward(Session&) {}
void SaveModel(Session&) {}
void LoadModel(Session&) {}

}  // namespace kelvo
