// The one rotation matrix and the point-list operations: rotate, translate, project.
#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

RotationMatrix MakeRotation(const TrigTables& trig, uint8_t alp, uint8_t bet, uint8_t gam) {
  // Written out term by term (not as a product of three matrices): each product is shifted
  // on its own, and the stored poses depend on exactly these roundings.
  const int32_t sa = trig.sine[alp];
  const int32_t ca = trig.cosine[alp];
  const int32_t sb = trig.sine[bet];
  const int32_t cb = trig.cosine[bet];
  const int32_t sc = trig.sine[gam];
  const int32_t cc = trig.cosine[gam];
  RotationMatrix rotation;
  auto& m = rotation.m;
  m[0] = Sub32(FixMul(ca, cc), FixMul(sa, FixMul(sb, sc)));
  m[1] = Neg32(FixMul(sa, cb));
  m[2] = Sub32(Neg32(FixMul(ca, sc)), FixMul(sa, FixMul(sb, cc)));
  m[3] = Add32(FixMul(sa, cc), FixMul(ca, FixMul(sb, sc)));
  m[4] = FixMul(ca, cb);
  m[5] = Sub32(FixMul(ca, FixMul(sb, cc)), FixMul(sa, sc));
  m[6] = FixMul(cb, sc);
  m[7] = Neg32(sb);
  m[8] = FixMul(cb, cc);
  return rotation;
}

void SetRotation(Gfx& gfx, uint8_t alp, uint8_t bet, uint8_t gam) {
  gfx.rotation = MakeRotation(gfx.trig, alp, bet, gam);
}

namespace {

// Only the low 16 bits of each shifted product are summed, in 16 bits.
void RotateOne(const std::array<int32_t, 9>& m, int16_t& x, int16_t& y, int16_t& z) {
  auto term = [](int16_t c, int32_t e) { return static_cast<uint16_t>(FixMul(c, e)); };
  const int16_t px = x;
  const int16_t py = y;
  const int16_t pz = z;
  x = Wrap16(term(px, m[0]) + term(py, m[3]) + term(pz, m[6]));
  y = Wrap16(term(px, m[1]) + term(py, m[4]) + term(pz, m[7]));
  z = Wrap16(term(px, m[2]) + term(py, m[5]) + term(pz, m[8]));
}

}  // namespace

void RotatePoints(const Gfx& gfx, const int16_t* source, int16_t* destination, int16_t count) {
  for (int k = 0; k < count; ++k) {
    int16_t x = source[3 * k];
    int16_t y = source[3 * k + 1];
    int16_t z = source[3 * k + 2];
    RotateOne(gfx.rotation.m, x, y, z);
    destination[3 * k] = x;
    destination[3 * k + 1] = y;
    destination[3 * k + 2] = z;
  }
}

namespace {

// Each term of a batch rotation is (c * e) >> 14 in 16 bits, e fitting 16 bits so that the
// product cannot wrap: made of the product's high and low 16-bit halves.
#if defined(__SSE2__)
// Eight terms at once: a multiply-high and a multiply-low, no widening to 32 bits.
inline __m128i Term16x8(__m128i c, __m128i e) {
  return _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epi16(c, e), 2),
                      _mm_srli_epi16(_mm_mullo_epi16(c, e), 14));
}

// One block of kBatchBlock points, eight at a time.
void RotateBlock(const std::array<int16_t, 9>& m, int16_t* __restrict x, int16_t* __restrict y,
                 int16_t* __restrict z) {
  __m128i e[9];
  for (int i = 0; i < 9; ++i) e[i] = _mm_set1_epi16(m[i]);
  for (int i = 0; i < kBatchBlock; i += 8) {
    auto* px = reinterpret_cast<__m128i*>(x + i);
    auto* py = reinterpret_cast<__m128i*>(y + i);
    auto* pz = reinterpret_cast<__m128i*>(z + i);
    const __m128i vx = _mm_loadu_si128(px);
    const __m128i vy = _mm_loadu_si128(py);
    const __m128i vz = _mm_loadu_si128(pz);
    auto row = [&](int k) {
      return _mm_add_epi16(_mm_add_epi16(Term16x8(vx, e[k]), Term16x8(vy, e[k + 3])),
                           Term16x8(vz, e[k + 6]));
    };
    _mm_storeu_si128(px, row(0));
    _mm_storeu_si128(py, row(1));
    _mm_storeu_si128(pz, row(2));
  }
}
#else
inline uint16_t Term16(int16_t c, int16_t e) {
  const int32_t product = int32_t{c} * int32_t{e};
  const auto high = static_cast<uint16_t>(product >> 16);
  const auto low = static_cast<uint16_t>(product);
  return static_cast<uint16_t>((high << 2) | (low >> 14));
}

// One block of kBatchBlock points; the three arrays never overlap, which lets the compiler use
// vector multiplies.
void RotateBlock(const std::array<int16_t, 9>& m, int16_t* __restrict x, int16_t* __restrict y,
                 int16_t* __restrict z) {
  for (int i = 0; i < kBatchBlock; ++i) {
    const int16_t px = x[i], py = y[i], pz = z[i];
    x[i] = Wrap16(Term16(px, m[0]) + Term16(py, m[3]) + Term16(pz, m[6]));
    y[i] = Wrap16(Term16(px, m[1]) + Term16(py, m[4]) + Term16(pz, m[7]));
    z[i] = Wrap16(Term16(px, m[2]) + Term16(py, m[5]) + Term16(pz, m[8]));
  }
}

#endif

void TranslateBlock(int16_t* __restrict x, int16_t* __restrict y, int16_t* __restrict z, int16_t dx,
                    int16_t dy, int16_t dz) {
  for (int i = 0; i < kBatchBlock; ++i) {
    x[i] = fixed::Add16(x[i], dx);
    y[i] = fixed::Add16(y[i], dy);
    z[i] = fixed::Add16(z[i], dz);
  }
}

}  // namespace

void RotateBatch(const RotationMatrix& rotation, int16_t* xs, int16_t* ys, int16_t* zs, int count) {
  const auto& m = rotation.m;
  // Built from the trigonometry tables every entry lies within +-32766; a matrix with a wider
  // entry goes point by point.
  const bool narrow =
      std::all_of(m.begin(), m.end(), [](int32_t e) { return e >= INT16_MIN && e <= INT16_MAX; });
  if (!narrow) {
    for (int k = 0; k < count; ++k) RotateOne(m, xs[k], ys[k], zs[k]);
    return;
  }
  std::array<int16_t, 9> m16{};
  for (int i = 0; i < 9; ++i) m16[i] = static_cast<int16_t>(m[i]);
  for (int b = 0; b < count; b += kBatchBlock) RotateBlock(m16, xs + b, ys + b, zs + b);
}

void TranslateBatch(int16_t* xs, int16_t* ys, int16_t* zs, int count, int16_t dx, int16_t dy,
                    int16_t dz) {
  for (int b = 0; b < count; b += kBatchBlock) TranslateBlock(xs + b, ys + b, zs + b, dx, dy, dz);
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
