// Perspective-correct texture fill: each pixel's ray is intersected with the polygon's plane,
// and the texture repeats over that plane in both directions.
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gfx/fixed.h"
#include "gfx/raster.h"

namespace kelvo::raster {

using fixed::Add32;
using fixed::Div32;
using fixed::Mul32;
using fixed::Shl32;
using fixed::Sub32;

namespace {

struct Vec32 {
  int32_t x = 0, y = 0, z = 0;
};

// ((k * c) >> 8) with a 32-bit product: one term of the ray's dot products.
int32_t Term(int32_t k, int32_t c) {
  return Mul32(k, c) >> 8;
}

// What a row's pixels are worked out from: the row's parts of the three dot products and
// their steps per column, the shift and the origin's offset.
struct RowRay {
  int32_t pu, pv, pn;
  int32_t ku, kv, kn;
  int shift;
  int32_t u0, v0;
};

// Writes screen columns a..b-1 of `row` from the coordinates u, v at column a; each next pixel
// takes the ones exact at its column, or keeps the ones before where its ray runs parallel to the
// plane. Leaves u, v as they are at column b. The texture's size is a constant here, so the
// texel address costs no variable shifts.
template <int SizeShift>
void WriteTexelRun(uint8_t* row, int a, int b, const uint8_t* texels, const RowRay& ray,
                   int32_t& uIo, int32_t& vIo) {
  constexpr int32_t kMask = (1 << (kAttributeFractionBits + SizeShift)) - 1;
  int32_t u = uIo;
  int32_t v = vIo;
  int c = a;
#if defined(__SSE2__)
  // Four pixels at a time: the coordinates at the next four columns in vector lanes, two
  // divisions to a lane pair. A group with a parallel ray, and the last few pixels, go one by one.
  if (b - c >= 4) {
    auto columnProducts = [&](int32_t k) {
      const int32_t t = Mul32(k, c + 1 - kScreenCentreX);
      return _mm_setr_epi32(t, Add32(t, k), Add32(t, Mul32(k, 2)), Add32(t, Mul32(k, 3)));
    };
    __m128i tu4 = columnProducts(ray.ku);
    __m128i tv4 = columnProducts(ray.kv);
    __m128i tn4 = columnProducts(ray.kn);
    const __m128i stepU = _mm_set1_epi32(Mul32(ray.ku, 4));
    const __m128i stepV = _mm_set1_epi32(Mul32(ray.kv, 4));
    const __m128i stepN = _mm_set1_epi32(Mul32(ray.kn, 4));
    const __m128i pu = _mm_set1_epi32(ray.pu);
    const __m128i pv = _mm_set1_epi32(ray.pv);
    const __m128i pn = _mm_set1_epi32(ray.pn);
    const __m128i u0 = _mm_set1_epi32(ray.u0);
    const __m128i v0 = _mm_set1_epi32(ray.v0);
    const __m128i mask = _mm_set1_epi32(kMask);
    const __m128i count = _mm_cvtsi32_si128(ray.shift);
    auto quotients = [](__m128i n, __m128d dLow, __m128d dHigh) {
      const __m128i low = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(n), dLow));
      const __m128i high =
          _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(n, 0xEE)), dHigh));
      return _mm_unpacklo_epi64(low, high);
    };
    for (; b - c >= 4; c += 4) {
      const __m128i d = _mm_add_epi32(_mm_srai_epi32(tn4, 8), pn);
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(d, _mm_setzero_si128())) != 0) break;
      const __m128i nu = _mm_sll_epi32(_mm_add_epi32(_mm_srai_epi32(tu4, 8), pu), count);
      const __m128i nv = _mm_sll_epi32(_mm_add_epi32(_mm_srai_epi32(tv4, 8), pv), count);
      const __m128d dLow = _mm_cvtepi32_pd(d);
      const __m128d dHigh = _mm_cvtepi32_pd(_mm_shuffle_epi32(d, 0xEE));
      const __m128i qu = _mm_add_epi32(quotients(nu, dLow, dHigh), u0);
      const __m128i qv = _mm_add_epi32(quotients(nv, dLow, dHigh), v0);
      // Pixel c has the coordinates carried in; the next three the first three worked out.
      const __m128i pixelU = _mm_or_si128(_mm_slli_si128(qu, 4), _mm_cvtsi32_si128(u));
      const __m128i pixelV = _mm_or_si128(_mm_slli_si128(qv, 4), _mm_cvtsi32_si128(v));
      const __m128i index = _mm_add_epi32(
          _mm_slli_epi32(_mm_srli_epi32(_mm_and_si128(pixelV, mask), kAttributeFractionBits),
                         SizeShift),
          _mm_srli_epi32(_mm_and_si128(pixelU, mask), kAttributeFractionBits));
      row[c] = texels[_mm_cvtsi128_si32(index)];
      row[c + 1] = texels[_mm_cvtsi128_si32(_mm_srli_si128(index, 4))];
      row[c + 2] = texels[_mm_cvtsi128_si32(_mm_srli_si128(index, 8))];
      row[c + 3] = texels[_mm_cvtsi128_si32(_mm_srli_si128(index, 12))];
      u = _mm_cvtsi128_si32(_mm_srli_si128(qu, 12));
      v = _mm_cvtsi128_si32(_mm_srli_si128(qv, 12));
      tu4 = _mm_add_epi32(tu4, stepU);
      tv4 = _mm_add_epi32(tv4, stepV);
      tn4 = _mm_add_epi32(tn4, stepN);
    }
  }
#endif
  // The products k * column, wrapping as the multiplications do, one step per column.
  const int32_t first = c + 1 - kScreenCentreX;
  int32_t tu = Mul32(ray.ku, first);
  int32_t tv = Mul32(ray.kv, first);
  int32_t tn = Mul32(ray.kn, first);
  for (; c < b; ++c) {
    row[c] = texels[(((v & kMask) >> kAttributeFractionBits) << SizeShift) +
                    ((u & kMask) >> kAttributeFractionBits)];
    const int32_t d = Add32(tn >> 8, ray.pn);
    if (d != 0) {
      int32_t qu = 0;
      int32_t qv = 0;
      fixed::Div32PairNonZero(Shl32(Add32(tu >> 8, ray.pu), ray.shift),
                              Shl32(Add32(tv >> 8, ray.pv), ray.shift), d, qu, qv);
      u = Add32(qu, ray.u0);
      v = Add32(qv, ray.v0);
    }
    tu = Add32(tu, ray.ku);
    tv = Add32(tv, ray.kv);
    tn = Add32(tn, ray.kn);
  }
  uIo = u;
  vIo = v;
}

using TexelRunWriter = void (*)(uint8_t*, int, int, const uint8_t*, const RowRay&, int32_t&,
                                int32_t&);
constexpr std::array<TexelRunWriter, 6> kTexelRunWriters = {WriteTexelRun<0>, WriteTexelRun<1>,
                                                            WriteTexelRun<2>, WriteTexelRun<3>,
                                                            WriteTexelRun<4>, WriteTexelRun<5>};

}  // namespace

void FillTextured(EdgeTables& edges, FrameBuffer& frame, const Vertex* screen, int edgeCount,
                  const TexturePlane& plane, const uint8_t* texels, int sizeShift, int coordShift,
                  Coverage* coverage) {
  if (sizeShift < 0 || sizeShift >= static_cast<int>(kTexelRunWriters.size())) return;
  const TexelRunWriter writeTexels = kTexelRunWriters[sizeShift];
  const int shift = (coordShift + kAttributeFractionBits) & 31;

  ScanOutline(edges, screen, edgeCount, 0);
  if (edges.topRow > edges.bottomRow) return;

  // The origin's offset, scaled in 16 bits (so only its value modulo the texture size counts).
  const int32_t u0 = fixed::Wrap16(plane.uOrigin * 1024);
  const int32_t v0 = fixed::Wrap16(plane.vOrigin * 1024);

  const int32_t x0 = plane.x0, y0 = plane.y0, z0 = plane.z0;
  const int32_t ax = plane.uAxis[0], ay = plane.uAxis[1], az = plane.uAxis[2];
  const int32_t bx = plane.vAxis[0], by = plane.vAxis[1], bz = plane.vAxis[2];
  // Mu = O x B, Mv = A x O, N = B x A: the ray (X, Y, 256) meets the plane O + a A + b B at
  // a = Mu.ray / N.ray, b = Mv.ray / N.ray.
  const Vec32 mu{Sub32(Mul32(y0, bz), Mul32(z0, by)), Sub32(Mul32(z0, bx), Mul32(x0, bz)),
                 Sub32(Mul32(x0, by), Mul32(y0, bx))};
  const Vec32 mv{Sub32(Mul32(z0, ay), Mul32(y0, az)), Sub32(Mul32(x0, az), Mul32(z0, ax)),
                 Sub32(Mul32(y0, ax), Mul32(x0, ay))};
  const Vec32 nn{Sub32(Mul32(az, by), Mul32(ay, bz)), Sub32(Mul32(ax, bz), Mul32(az, bx)),
                 Sub32(Mul32(ay, bx), Mul32(ax, by))};

  // Kept across rows: a row whose first ray runs parallel to the plane reuses them.
  int32_t u = 0;
  int32_t v = 0;
  // The coordinates at a column of a row (row parts pu, pv, pn); false when its ray runs parallel
  // to the plane, and they stay as they were.
  auto exactWith = [&](int32_t column, int32_t pu, int32_t pv, int32_t pn) {
    const int32_t d = Add32(Term(nn.x, column), pn);
    if (d == 0) return false;
    int32_t qu = 0;
    int32_t qv = 0;
    fixed::Div32PairNonZero(Shl32(Add32(Term(mu.x, column), pu), shift),
                            Shl32(Add32(Term(mv.x, column), pv), shift), d, qu, qv);
    u = Add32(qu, u0);
    v = Add32(qv, v0);
    return true;
  };
  // Drawing nearest first, the rows with nothing to write since the coordinates were last worked
  // out: they are worked out only when a later row needs them, from the latest of these rows
  // with a ray that is not parallel, at its rightmost such column, as the walk would leave them.
  struct PendingRow {
    int32_t pu, pv, pn;
    int left, right;
  };
  std::array<PendingRow, kScreenHeight> pending;
  int pendingCount = 0;
  auto settlePending = [&] {
    for (int i = pendingCount - 1; i >= 0; --i) {
      const PendingRow& p = pending[i];
      for (int c = p.right; c >= p.left; --c) {
        if (exactWith(c - kScreenCentreX, p.pu, p.pv, p.pn)) {
          pendingCount = 0;
          return;
        }
      }
    }
    pendingCount = 0;
  };
  for (int y = edges.topRow; y <= edges.bottomRow; ++y) {
    const int left = edges.rowLeftX[y];
    const int right = edges.rowRightX[y];
    if (left > right || left < 0 || right >= kScreenWidth) continue;  // never reached: see fills
    const int32_t row = y - kScreenCentreY;

    const int32_t pu = Add32(Term(mu.y, row), mu.z);
    const int32_t pv = Add32(Term(mv.y, row), mv.z);
    const int32_t pn = Add32(Term(nn.y, row), nn.z);
    // A parallel ray keeps the previous coordinates.
    auto exactAt = [&](int32_t column) { exactWith(column, pu, pv, pn); };

    uint8_t* const rowPixels = frame.pixels.data() + y * kScreenWidth;
    const RowRay ray{pu, pv, pn, mu.x, mv.x, nn.x, shift, u0, v0};
    auto writeRun = [&](int a, int b) { writeTexels(rowPixels, a, b, texels, ray, u, v); };

    // Exact at every pixel; the rightmost pixel of the row is never written.
    if (coverage == nullptr) {
      exactAt(left - kScreenCentreX);
      writeRun(left, right);
      continue;
    }

    // Drawing nearest first: only the pixels not held yet, each with the coordinates the walk
    // along the whole row has there. Those are exact at the pixel's column, or, where its ray
    // runs parallel to the plane, at the nearest column before it whose ray does not (the
    // coordinates carried from the row before when there is none).
    int known = left - 1;  // the coordinates hold for this screen column
    auto seek = [&](int target) {
      for (int c = target; c > known; --c) {
        if (exactWith(c - kScreenCentreX, pu, pv, pn)) {
          pendingCount = 0;
          known = target;
          return;
        }
      }
      if (known < left) settlePending();  // nothing of this row yet: the carried ones count
      known = target;
    };
    if (right > left) {
      ForEachUncovered(*coverage, y, left, right - 1, [&](int a, int b) {
        seek(a);
        writeRun(a, b);
        known = b;
      });
      Cover(*coverage, y, left, right - 1);
    }
    if (known >= left) {
      seek(right);  // what the next row starts from
    } else {
      pending[pendingCount++] = {pu, pv, pn, left, right};
    }
  }
}

}  // namespace kelvo::raster
