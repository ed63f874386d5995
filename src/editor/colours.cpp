#include "editor/commands.h"

namespace kelvo {

// Not built yet: these keys do nothing.
bool SameColourBand(int16_t, int16_t, int16_t) {
  return false;
}
void ShiftColours(Session&, int16_t) {}
void ShiftIntensity(Session&, int16_t) {}
void ColourKey(Session&, int16_t) {}
void IntensityKey(Session&, int16_t) {}

}  // namespace kelvo
