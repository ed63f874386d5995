// Small Actors for tests: a few flat squares where a test needs them.
#pragma once

#include "model/actor.h"

namespace kelvo::testing {

// Appends a square of side 2 * half in the plane z = z0 (model units) to a Limb.
inline int AddSquare(Actor& actor, int limb, int16_t cx, int16_t cy, int16_t z0, int16_t half,
                     uint8_t colour) {
  const int p = actor.polygonCount[limb]++;
  Polygon& poly = actor.polygons[limb][p];
  poly = Polygon{};
  poly.textureScale = 50;
  poly.pointCount = 4;
  poly.points = {{{static_cast<int16_t>(cx - half), static_cast<int16_t>(cy - half), z0},
                  {static_cast<int16_t>(cx + half), static_cast<int16_t>(cy - half), z0},
                  {static_cast<int16_t>(cx + half), static_cast<int16_t>(cy + half), z0},
                  {static_cast<int16_t>(cx - half), static_cast<int16_t>(cy + half), z0}}};
  actor.kinds[limb][p] = kShaded;
  actor.descriptors[limb][p] = ShadedDescriptor(4, {colour, colour, colour, colour});
  return p;
}

}  // namespace kelvo::testing
