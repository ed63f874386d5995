// Sine and cosine tables with 14 fraction bits, built once at start-up.
#include <cmath>

#include "gfx/gfx.h"

namespace kelvo {

namespace {
// Angle units per radian. Deliberately not 256 / (2 pi) = 40.74366543: the tables have always
// been built with this value, and every stored pose depends on them.
constexpr double kAngleScale = 40.7436642;
}  // namespace

int32_t FixFromFloat(float v) {
  // Bit by bit from the single-precision magnitude: truncates toward zero, drops the integer
  // part, so anything of magnitude 1 or more saturates at 16383.
  float rest = std::fabs(v);
  int32_t magnitude = 0;
  float weight = 0.5f;
  for (int k = 1; k <= 14; ++k) {
    if (rest >= weight) {
      rest -= weight;
      magnitude |= 1 << (14 - k);
    }
    weight *= 0.5f;
  }
  return std::signbit(v) ? -magnitude : magnitude;
}

void BuildTrigTables(TrigTables& tables) {
  for (int i = 0; i < 256; ++i) {
    const double angle = static_cast<double>(i) / kAngleScale;
    tables.sine[i] = FixFromFloat(static_cast<float>(std::sin(angle)));
    tables.cosine[i] = FixFromFloat(static_cast<float>(std::cos(angle)));
  }
}

}  // namespace kelvo
