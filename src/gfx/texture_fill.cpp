// Perspective-correct texture fill: each pixel's ray is intersected with the polygon's plane,
// and the texture repeats over that plane in both directions.
#include <array>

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

}  // namespace

void FillTextured(EdgeTables& edges, FrameBuffer& frame, const Vertex* screen, int edgeCount,
                  const TexturePlane& plane, const uint8_t* texels, int sizeShift, int coordShift,
                  Coverage* coverage) {
  const int32_t mask = (1 << (kAttributeFractionBits + sizeShift)) - 1;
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
    int32_t x = left - kScreenCentreX;
    const int32_t xEnd = right - kScreenCentreX;
    const int32_t row = y - kScreenCentreY;
    uint8_t* pixel = frame.pixels.data() + y * kScreenWidth + left;

    const int32_t pu = Add32(Term(mu.y, row), mu.z);
    const int32_t pv = Add32(Term(mv.y, row), mv.z);
    const int32_t pn = Add32(Term(nn.y, row), nn.z);
    // A parallel ray keeps the previous coordinates.
    auto exactAt = [&](int32_t column) { exactWith(column, pu, pv, pn); };

    auto texel = [&] {
      return texels[(((v & mask) >> kAttributeFractionBits) << sizeShift) +
                    ((u & mask) >> kAttributeFractionBits)];
    };

    // Exact at every pixel; the rightmost pixel of the row is never written.
    if (coverage == nullptr) {
      exactAt(x);
      for (; x < xEnd; ++x) {
        *pixel++ = texel();
        exactAt(x + 1);
      }
      continue;
    }

    // Drawing nearest first: only the pixels not held yet, each with the coordinates the walk
    // along the whole row has there. Those are exact at the pixel's column, or, where its ray
    // runs parallel to the plane, at the nearest column before it whose ray does not (the
    // coordinates carried from the row before when there is none).
    uint8_t* const rowPixels = pixel - left;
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
        for (int c = a; c < b; ++c) {
          rowPixels[c] = texel();
          exactAt(c + 1 - kScreenCentreX);
        }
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
