// Placeholders until the graphics library lands; deleted by its implementation.
#include "gfx/gfx.h"

namespace kelvo {
// Returns 0 for every input, so any fixed-point value built through it is zero.
int32_t FixFromFloat(float) {
  return 0;
}
void BuildTrigTables(TrigTables&) {}
void SetRotation(Gfx&, uint8_t, uint8_t, uint8_t) {}
// Writes nothing to the output array, so callers read whatever it already held; the translate and
// project calls below do the same.
void RotatePoints(const Gfx&, const int16_t*, int16_t*, int16_t) {}
void TranslatePoints(const int16_t*, int16_t*, int16_t, int16_t, int16_t, int16_t) {}
void ProjectPoints(const int16_t*, int16_t*, int16_t, int16_t) {}
void DrawPolygon(Gfx&, const RenderDescriptor&, const int16_t*, const int16_t*,
                 const TextureBanks&) {}
// Leaves the frame buffer untouched.
void DrawText(FrameBuffer&, int16_t, int16_t, const char*, uint8_t) {}
}  // namespace kelvo
