// Two's-complement arithmetic at fixed widths, without signed overflow: every stored word and
// every intermediate wraps exactly as the 16/32-bit integer code this renderer is built on.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvo::fixed {

// Low 16 bits, read back as signed.
constexpr int16_t Wrap16(int32_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(v));
}

constexpr int16_t Add16(int16_t a, int16_t b) {
  return static_cast<int16_t>(
      static_cast<uint16_t>(static_cast<uint16_t>(a) + static_cast<uint16_t>(b)));
}

constexpr int16_t Sub16(int16_t a, int16_t b) {
  return static_cast<int16_t>(
      static_cast<uint16_t>(static_cast<uint16_t>(a) - static_cast<uint16_t>(b)));
}

// (a + b) in 16 bits, then an arithmetic shift: the midpoint rule of the edge clips.
constexpr int16_t Mid16(int16_t a, int16_t b) {
  return static_cast<int16_t>(Add16(a, b) >> 1);
}

constexpr int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr int32_t Sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

constexpr int32_t Neg32(int32_t a) {
  return Sub32(0, a);
}

constexpr int32_t Mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Left shift keeping the low 32 bits; count 0..31.
constexpr int32_t Shl32(int32_t a, int count) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) << count);
}

// Signed division truncating toward zero. -2^31 / -1 wraps to -2^31 instead of trapping.
// Callers never divide by zero; should one slip through, the quotient is 0.
constexpr int32_t Div32(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return Neg32(a);
  return a / b;
}

// Div32 for a divisor that is not 0, through a double-precision quotient, which is faster where
// integer division is slow. Exact: the rounding error of the quotient of two 32-bit integers,
// |a / b| * 2^-53, stays below the distance 1 / |b| from a quotient that is not whole to the
// next integer, and a whole quotient is exact; so truncating it gives Div32's result (-2^31 / -1
// included, wrapped through 64 bits).
inline int32_t Div32NonZero(int32_t a, int32_t b) {
  return static_cast<int32_t>(
      static_cast<int64_t>(static_cast<double>(a) / static_cast<double>(b)));
}

// Div32NonZero of two numerators by one divisor. Where the processor has two-lane double
// arithmetic both quotients come from one division; converting a quotient to 32 bits gives the
// same word either way: the only one out of range, 2^31, becomes -2^31.
inline void Div32PairNonZero(int32_t a0, int32_t a1, int32_t b, int32_t& q0, int32_t& q1) {
#if defined(__SSE2__)
  const __m128d n = _mm_cvtepi32_pd(_mm_set_epi32(0, 0, a1, a0));
  const __m128i q = _mm_cvttpd_epi32(_mm_div_pd(n, _mm_set1_pd(static_cast<double>(b))));
  q0 = _mm_cvtsi128_si32(q);
  q1 = _mm_cvtsi128_si32(_mm_srli_si128(q, 4));
#else
  q0 = Div32NonZero(a0, b);
  q1 = Div32NonZero(a1, b);
#endif
}

}  // namespace kelvo::fixed
