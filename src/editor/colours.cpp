#include <cstdlib>

#include "editor/commands.h"

namespace kelvo {

namespace {

constexpr int kPaletteSize = 256;
constexpr int kIntensityBand = 32;
// Four point entries and the closing entry of a four-point polygon.
constexpr int kShiftedEntries = 5;

int16_t ShiftedColour(int16_t colour, int step) {
  int shifted = colour + step;
  // Out of the palette either way comes back in at the other end.
  if (shifted < 0) shifted += kPaletteSize;
  if (shifted >= kPaletteSize) shifted -= kPaletteSize;
  return static_cast<int16_t>(shifted);
}

// Moves every shaded polygon whose first colour shares the current polygon's band by `step`.
void ShiftBand(Session& s, int step, int width) {
  const int currentLimb = s.editor.currentLimb;
  const int current = CurrentPolygonSlot(s.editor, s.actor);
  if (current < 0) return;
  if (s.actor.kinds[currentLimb][current] != kShaded) return;
  // Read once: the current polygon moves with its band, and the polygons after it are still
  // compared with the band it started in.
  const int16_t reference = s.actor.descriptors[currentLimb][current].entries[1];
  for (int limb = 0; limb < kLimbCount; ++limb) {
    if (s.editor.currentLimbOnly && limb != currentLimb) continue;
    for (int p = 0; p < s.actor.polygonCount[limb]; ++p) {
      if (s.actor.kinds[limb][p] != kShaded) continue;
      auto& entries = s.actor.descriptors[limb][p].entries;
      if (!SameColourBand(reference, entries[1], static_cast<int16_t>(width))) continue;
      for (int k = 0; k < kShiftedEntries; ++k) {
        entries[2 * k + 1] = ShiftedColour(entries[2 * k + 1], step);
      }
    }
  }
}

}  // namespace

bool SameColourBand(int16_t a, int16_t b, int16_t width) {
  const int w = std::abs(int{width});
  if (w == 0) return false;
  for (int start = 0; start < kPaletteSize; start += w) {
    if (start <= a && a < start + w && start <= b && b < start + w) return true;
  }
  return false;
}

void ShiftColours(Session& s, int16_t step) {
  ShiftBand(s, step, std::abs(int{step}));
}

void ShiftIntensity(Session& s, int16_t step) {
  ShiftBand(s, step, kIntensityBand);
}

void ColourKey(Session& s, int16_t step) {
  switch (step) {
    case +16:
      Notice(s, "colour changed by pos16");
      break;
    case -16:
      Notice(s, "colour changed by neg16");
      break;
    case +32:
      Notice(s, "colour changed by pos32");
      break;
    case -32:
      Notice(s, "colour changed by neg32");
      break;
    default:
      return;
  }
  ShiftColours(s, step);
}

void IntensityKey(Session& s, int16_t step) {
  Notice(s, step > 0 ? "intensity increased" : "intensity decreased");
  ShiftIntensity(s, step);
}

}  // namespace kelvo
