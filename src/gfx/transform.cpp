// The one rotation matrix and the point-list operations: rotate, translate, project.
#include "gfx/fixed.h"
#include "gfx/gfx.h"

namespace kelvo {

using fixed::Add32;
using fixed::Div32;
using fixed::Mul32;
using fixed::Neg32;
using fixed::Sub32;
using fixed::Wrap16;

namespace {

// Product of two 14-bit fractions; the shift rounds toward minus infinity.
int32_t FixMul(int32_t p, int32_t q) {
  return Mul32(p, q) >> 14;
}

constexpr int32_t kFocalLength = 256;

}  // namespace

void SetRotation(Gfx& gfx, uint8_t alp, uint8_t bet, uint8_t gam) {
  // Written out term by term (not as a product of three matrices): each product is shifted
  // on its own, and the stored poses depend on exactly these roundings.
  const int32_t sa = gfx.trig.sine[alp];
  const int32_t ca = gfx.trig.cosine[alp];
  const int32_t sb = gfx.trig.sine[bet];
  const int32_t cb = gfx.trig.cosine[bet];
  const int32_t sc = gfx.trig.sine[gam];
  const int32_t cc = gfx.trig.cosine[gam];
  auto& m = gfx.rotation.m;
  m[0] = Sub32(FixMul(ca, cc), FixMul(sa, FixMul(sb, sc)));
  m[1] = Neg32(FixMul(sa, cb));
  m[2] = Sub32(Neg32(FixMul(ca, sc)), FixMul(sa, FixMul(sb, cc)));
  m[3] = Add32(FixMul(sa, cc), FixMul(ca, FixMul(sb, sc)));
  m[4] = FixMul(ca, cb);
  m[5] = Sub32(FixMul(ca, FixMul(sb, cc)), FixMul(sa, sc));
  m[6] = FixMul(cb, sc);
  m[7] = Neg32(sb);
  m[8] = FixMul(cb, cc);
}

void RotatePoints(const Gfx& gfx, const int16_t* source, int16_t* destination, int16_t count) {
  const auto& m = gfx.rotation.m;
  // Only the low 16 bits of each shifted product are summed, in 16 bits.
  auto term = [](int16_t c, int32_t e) { return static_cast<uint16_t>(FixMul(c, e)); };
  for (int k = 0; k < count; ++k) {
    const int16_t x = source[3 * k];
    const int16_t y = source[3 * k + 1];
    const int16_t z = source[3 * k + 2];
    destination[3 * k] = Wrap16(term(x, m[0]) + term(y, m[3]) + term(z, m[6]));
    destination[3 * k + 1] = Wrap16(term(x, m[1]) + term(y, m[4]) + term(z, m[7]));
    destination[3 * k + 2] = Wrap16(term(x, m[2]) + term(y, m[5]) + term(z, m[8]));
  }
}

void TranslatePoints(const int16_t* source, int16_t* destination, int16_t count, int16_t dx,
                     int16_t dy, int16_t dz) {
  for (int k = 0; k < count; ++k) {
    destination[3 * k] = fixed::Add16(source[3 * k], dx);
    destination[3 * k + 1] = fixed::Add16(source[3 * k + 1], dy);
    destination[3 * k + 2] = fixed::Add16(source[3 * k + 2], dz);
  }
}

void ProjectPoints(const int16_t* source, int16_t* destination, int16_t n, int16_t count) {
  // Fewer than 3 words cannot hold a point.
  if (n < 3) return;
  for (int k = 0; k < count; ++k) {
    const int16_t* in = source + k * n;
    int16_t* out = destination + k * (n - 1);
    // Read the whole point first: the destination may trail the source in the same list.
    const int32_t x = in[0];
    const int32_t y = in[1];
    const int32_t z = in[2];
    // Every caller has clipped to z >= 10; a zero depth would give quotient 0 (the centre).
    out[0] = fixed::Add16(Wrap16(Div32(x * kFocalLength, z)), kScreenCentreX);
    out[1] = fixed::Add16(Wrap16(Div32(y * kFocalLength, z)), kScreenCentreY);
    for (int j = 3; j < n; ++j) out[j - 1] = in[j];
  }
}

}  // namespace kelvo
