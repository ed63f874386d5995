#include "editor/commands.h"

namespace kelvo {

// Not built yet: these keys do nothing.
void SelectNextColumn(Session&) {}
void SelectPreviousColumn(Session&) {}
void SelectPreviousRow(Session&) {}
void SelectNextRow(Session&) {}
void SelectNextCell(Session&) {}
void TypeDigit(Session&, int) {}
void DropLastDigit(Session&) {}
void ClearCell(Session&) {}
void NegateCell(Session&) {}

}  // namespace kelvo
