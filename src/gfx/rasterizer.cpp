// Polygon rasterizer: cull, clip against the near plane, project, clip to the screen, walk the
// edges into per-row tables and fill the rows.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gfx/fixed.h"
#include "gfx/gfx.h"
#include "gfx/raster.h"

namespace kelvo {
namespace raster {

using fixed::Add32;
using fixed::Div32;
using fixed::Mid16;
using fixed::Shl32;
using fixed::Sub16;
using fixed::Sub32;

namespace {

Vertex Midpoint(const Vertex& a, const Vertex& b) {
  Vertex m;
  for (int i = 0; i < kMaxVertexWords; ++i) m.w[i] = Mid16(a.w[i], b.w[i]);
  return m;
}

// Halving toward a lower bound: the search starts from the inside end; a midpoint below the
// bound is outside. Ends at a point exactly on the bound.
Vertex HalveToLower(Vertex outside, Vertex inside, int axis, int16_t bound) {
  Vertex candidate = inside;
  while (candidate.w[axis] != bound) {
    candidate = Midpoint(outside, inside);
    if (candidate.w[axis] < bound) {
      outside = candidate;
    } else {
      inside = candidate;
    }
  }
  return candidate;
}

// Halving toward an upper bound: the search starts from the outside end; a midpoint at or
// beyond the bound is outside.
Vertex HalveToUpper(Vertex outside, Vertex inside, int axis, int16_t bound) {
  Vertex candidate = outside;
  while (candidate.w[axis] != bound) {
    candidate = Midpoint(outside, inside);
    if (candidate.w[axis] >= bound) {
      outside = candidate;
    } else {
      inside = candidate;
    }
  }
  return candidate;
}

template <typename Clip>
int ClipOutline(const Vertex* in, int edges, Vertex* out, Clip clip) {
  int emitted = 0;
  for (int i = 0; i < edges; ++i) {
    Vertex a = in[i];
    Vertex b = in[i + 1];
    const EdgeClip result = clip(a, b);
    if (result.rejected) continue;
    if (result.aReplaced) out[emitted++] = a;
    out[emitted++] = b;
  }
  if (emitted > 0) out[emitted] = out[0];
  return emitted;
}

}  // namespace

EdgeClip ClipEdgeToScreen(Vertex& a, Vertex& b, int axis, int16_t upper) {
  // L has the smaller coordinate; on a tie it is the second endpoint.
  const bool aIsLow = a.w[axis] < b.w[axis];
  Vertex& low = aIsLow ? a : b;
  Vertex& high = aIsLow ? b : a;
  EdgeClip result;
  if (low.w[axis] > upper || high.w[axis] < 0) {
    result.rejected = true;
    return result;
  }
  if (low.w[axis] <= 0) {
    low = HalveToLower(low, high, axis, 0);
    if (aIsLow) result.aReplaced = true;
  }
  // The upper clip halves toward the already clipped low end.
  if (high.w[axis] >= upper) {
    high = HalveToUpper(high, low, axis, upper);
    if (!aIsLow) result.aReplaced = true;
  }
  return result;
}

EdgeClip ClipEdgeToNearPlane(Vertex& a, Vertex& b) {
  const bool aIsNear = a.w[kAxisZ] < b.w[kAxisZ];
  Vertex& nearEnd = aIsNear ? a : b;
  const Vertex& farEnd = aIsNear ? b : a;
  EdgeClip result;
  if (farEnd.w[kAxisZ] < kNearPlane) {
    result.rejected = true;
    return result;
  }
  if (nearEnd.w[kAxisZ] <= kNearPlane) {
    nearEnd = HalveToLower(nearEnd, farEnd, kAxisZ, kNearPlane);
    result.aReplaced = aIsNear;
  }
  return result;
}

int ClipOutlineToNearPlane(const Vertex* in, int edges, Vertex* out) {
  return ClipOutline(in, edges, out,
                     [](Vertex& a, Vertex& b) { return ClipEdgeToNearPlane(a, b); });
}

int ClipOutlineInX(const Vertex* in, int edges, Vertex* out) {
  return ClipOutline(in, edges, out, [](Vertex& a, Vertex& b) {
    return ClipEdgeToScreen(a, b, kAxisX, kRightEdge);
  });
}

void ResetEdgeTables(EdgeTables& edges) {
  edges.rowLeftX.fill(32767);
  edges.rowRightX.fill(-32768);
  edges.topRow = 32767;
  edges.bottomRow = -32768;
  edges.rowsClean = true;
}

namespace {

// Resets the tables, touching only the rows the last outline recorded when the rest is clean.
void ResetUsedRows(EdgeTables& edges) {
  if (!edges.rowsClean) {
    ResetEdgeTables(edges);
    return;
  }
  if (edges.topRow <= edges.bottomRow) {
    const int top = std::max<int>(edges.topRow, 0);
    const int bottom = std::min<int>(edges.bottomRow, kScreenHeight - 1);
    for (int y = top; y <= bottom; ++y) {
      edges.rowLeftX[y] = 32767;
      edges.rowRightX[y] = -32768;
    }
  }
  edges.topRow = 32767;
  edges.bottomRow = -32768;
}

// Both ends strictly inside 1..upper-1: the clip would replace neither, so it can be skipped.
bool Inside(int16_t v, int16_t upper) {
  return v > 0 && v < upper;
}

// Records the points of one row that an edge passes through: `first` and `last` in walk order,
// x moving by `stepX` from one to the next. What a point-by-point record leaves: the left end is
// the smallest x with its value where that x is left of the row's left end, the right end
// likewise.
template <int Attributes>
void RecordRun(EdgeTables& edges, int y, int firstX, int lastX, int stepX,
               const std::array<int32_t, 3>& firstValue, const std::array<int32_t, 3>& lastValue) {
  const bool rising = stepX > 0;
  const int lowX = rising ? firstX : lastX;
  const int highX = rising ? lastX : firstX;
  int16_t& left = edges.rowLeftX[y];
  int16_t& right = edges.rowRightX[y];
  if (lowX < left) {
    left = static_cast<int16_t>(lowX);
    for (int k = 0; k < Attributes; ++k)
      edges.rowLeftAttr[k][y] = rising ? firstValue[k] : lastValue[k];
  }
  if (highX > right) {
    right = static_cast<int16_t>(highX);
    for (int k = 0; k < Attributes; ++k)
      edges.rowRightAttr[k][y] = rising ? lastValue[k] : firstValue[k];
  }
}

// The walk of one edge whose ends lie on the screen, recording `Attributes` extra words. Each step
// moves along the major axis, and along the minor one too when the error term is not negative.
// A steep edge meets every row once; a flat one is taken a row at a time, its points on a row
// counted from the error term.
template <int Attributes>
void WalkEdge(EdgeTables& edges, const Vertex& a, const Vertex& b) {
  int x = a.w[kAxisX];
  int y = a.w[kAxisY];
  edges.topRow = std::min<int16_t>(edges.topRow, a.w[kAxisY]);
  edges.bottomRow = std::max<int16_t>(edges.bottomRow, a.w[kAxisY]);
  edges.topRow = std::min<int16_t>(edges.topRow, b.w[kAxisY]);
  edges.bottomRow = std::max<int16_t>(edges.bottomRow, b.w[kAxisY]);

  const int dx = b.w[kAxisX] - x;
  const int dy = b.w[kAxisY] - y;
  const int stepX = dx < 0 ? -1 : 1;
  const int stepY = dy < 0 ? -1 : 1;
  const bool xMajor = std::abs(dx) > std::abs(dy);  // ties walk along y
  const int major = xMajor ? std::abs(dx) : std::abs(dy);
  const int minor = xMajor ? std::abs(dy) : std::abs(dx);
  int error = 2 * minor - major;

  std::array<int32_t, 3> value{};
  std::array<int32_t, 3> delta{};
  for (int k = 0; k < Attributes; ++k) {
    value[k] = Shl32(a.w[2 + k], kAttributeFractionBits);
    if (major != 0) {
      delta[k] = Div32(Shl32(Sub16(b.w[2 + k], a.w[2 + k]), kAttributeFractionBits), major);
    }
  }

  if (!xMajor) {
    int16_t* left = edges.rowLeftX.data();
    int16_t* right = edges.rowRightX.data();
    for (int i = 0; i <= major; ++i) {
      if constexpr (Attributes == 0) {
        left[y] = static_cast<int16_t>(std::min<int>(left[y], x));
        right[y] = static_cast<int16_t>(std::max<int>(right[y], x));
      } else {
        RecordRun<Attributes>(edges, y, x, x, stepX, value, value);
      }
      const int diagonal = -static_cast<int>(error >= 0);  // all ones or zero
      x += stepX & diagonal;
      y += stepY;
      error += 2 * minor - ((2 * major) & diagonal);
      for (int k = 0; k < Attributes; ++k) value[k] = Add32(value[k], delta[k]);
    }
    return;
  }

  // A flat edge: from a point with a negative error term, the steps that stay on its row are
  // the ones it takes to bring the term to 0 or above, 2 * minor at a time.
  for (int i = 0;;) {
    int along = major - i;  // points after this one on the row
    if (error >= 0) {
      along = 0;
    } else if (minor > 0) {
      along = std::min(along, (-error + 2 * minor - 1) / (2 * minor));
    }
    std::array<int32_t, 3> last = value;
    for (int k = 0; k < Attributes; ++k) last[k] = Add32(value[k], fixed::Mul32(delta[k], along));
    RecordRun<Attributes>(edges, y, x, x + stepX * along, stepX, value, last);
    i += along;
    if (i >= major) return;
    // The steps along the row, then the diagonal one to the next row.
    x += stepX * (along + 1);
    y += stepY;
    error += 2 * minor * (along + 1) - 2 * major;
    for (int k = 0; k < Attributes; ++k) value[k] = Add32(last[k], delta[k]);
    ++i;
  }
}

void WalkEdge(EdgeTables& edges, const Vertex& a, const Vertex& b, int attributes) {
  switch (attributes) {
    case 0:
      WalkEdge<0>(edges, a, b);
      break;
    case 1:
      WalkEdge<1>(edges, a, b);
      break;
    case 2:
      WalkEdge<2>(edges, a, b);
      break;
    default:
      WalkEdge<3>(edges, a, b);
      break;
  }
}

}  // namespace

void ScanEdge(EdgeTables& edges, Vertex a, Vertex b, int attributes) {
  if (!Inside(a.w[kAxisY], kBottomEdge) || !Inside(b.w[kAxisY], kBottomEdge)) {
    if (ClipEdgeToScreen(a, b, kAxisY, kBottomEdge).rejected) return;
  }
  // After both screen clips every coordinate lies on the screen, so the walk stays inside the
  // tables.
  WalkEdge(edges, a, b, std::clamp(attributes, 0, 3));
}

void ScanOutline(EdgeTables& edges, const Vertex* screen, int edgeCount, int attributes) {
  ResetUsedRows(edges);
  bool inside = true;
  for (int i = 0; i <= edgeCount && inside; ++i) inside = Inside(screen[i].w[kAxisX], kRightEdge);
  if (inside) {
    // Clipping in x would replace nothing and emit the second end of every edge: the outline
    // from its second vertex on, closed by that vertex.
    if (edgeCount > 0) {
      for (int i = 1; i < edgeCount; ++i) ScanEdge(edges, screen[i], screen[i + 1], attributes);
      ScanEdge(edges, screen[edgeCount], screen[1], attributes);
    }
    return;
  }
  std::array<Vertex, kMaxScreenEdges + 1> clipped;
  const int count = ClipOutlineInX(screen, edgeCount, clipped.data());
  for (int i = 0; i < count; ++i) ScanEdge(edges, clipped[i], clipped[i + 1], attributes);
}

namespace {
// Rows between the top and bottom row are always reached by the closed outline; a row that was
// not (left > right) is skipped rather than written through its reset values.
bool RowSpan(const EdgeTables& edges, int y, int& left, int& right) {
  left = edges.rowLeftX[y];
  right = edges.rowRightX[y];
  return left <= right && left >= 0 && right < kScreenWidth;
}
}  // namespace

namespace {

constexpr int kShadeBlock = 16;

void ShadeBlock(uint8_t* __restrict pixels, int32_t colour, const int32_t* __restrict offset) {
  for (int i = 0; i < kShadeBlock; ++i) {
    pixels[i] = static_cast<uint8_t>(Add32(colour, offset[i]) >> kAttributeFractionBits);
  }
}

// Every pixel left..right of row y held by the coverage.
bool Covered(const Coverage& coverage, int y, int left, int right) {
  bool open = false;
  ForEachUncovered(coverage, y, left, right, [&](int, int) { open = true; });
  return !open;
}

}  // namespace

void FillFlat(const EdgeTables& edges, FrameBuffer& frame, uint8_t colour, Coverage* coverage) {
  for (int y = edges.topRow; y <= edges.bottomRow; ++y) {
    int left = 0;
    int right = 0;
    if (!RowSpan(edges, y, left, right)) continue;
    uint8_t* row = frame.pixels.data() + y * kScreenWidth;
    if (coverage == nullptr) {
      std::memset(row + left, colour, static_cast<size_t>(right - left + 1));
      continue;
    }
    ForEachUncovered(*coverage, y, left, right, [&](int a, int b) {
      std::memset(row + a, colour, static_cast<size_t>(b - a));
    });
    Cover(*coverage, y, left, right);
  }
}

void FillShaded(const EdgeTables& edges, FrameBuffer& frame, Coverage* coverage) {
  std::array<int32_t, kShadeBlock> offset{};
  for (int y = edges.topRow; y <= edges.bottomRow; ++y) {
    int left = 0;
    int right = 0;
    if (!RowSpan(edges, y, left, right)) continue;
    const int32_t start = edges.rowLeftAttr[0][y];
    uint8_t* row = frame.pixels.data() + y * kScreenWidth;
    // Worked out only for rows with pixels to write: the step, and the offsets of a block.
    int32_t step = 0;
    bool stepKnown = false;
    bool offsetKnown = false;
    // The colour at x is the left one plus x - left steps, wrapping as the running sum does;
    // whole blocks of pixels at a time, each pixel from the block's start.
    auto run = [&](int a, int b) {
      if (!stepKnown) {
        step = Sub32(edges.rowRightAttr[0][y], start);
        // Both ends count, so the right end falls one step short of its own colour.
        if (right > left) step = Div32(step, right - left + 1);
        stepKnown = true;
      }
      int32_t colour = Add32(start, fixed::Mul32(step, a - left));
      int x = a;
      if (b - a >= kShadeBlock && !offsetKnown) {
        for (int i = 0; i < kShadeBlock; ++i) offset[i] = fixed::Mul32(step, i);
        offsetKnown = true;
      }
      const int32_t blockStep = fixed::Mul32(step, kShadeBlock);
      for (; x + kShadeBlock <= b; x += kShadeBlock) {
        ShadeBlock(row + x, colour, offset.data());
        colour = Add32(colour, blockStep);
      }
      for (; x < b; ++x) {
        row[x] = static_cast<uint8_t>(colour >> kAttributeFractionBits);
        colour = Add32(colour, step);
      }
    };
    if (coverage == nullptr) {
      run(left, right + 1);
      continue;
    }
    ForEachUncovered(*coverage, y, left, right, run);
    Cover(*coverage, y, left, right);
  }
}

}  // namespace raster

namespace {

using raster::Vertex;

constexpr int kPolygonPointWords = 12;  // 4 posed points
constexpr int kTextureAxisWords = 6;    // U then V

// A descriptor's entries must fit their 15 words and address the 4 posed points.
bool EntriesUsable(const RenderDescriptor& d) {
  const int entryWords = d.kind - 2;
  const int n = d.vertexCount;
  if (n < 1 || (n + 1) * entryWords > static_cast<int>(d.entries.size())) return false;
  for (int i = 0; i <= n; ++i) {
    const int position = d.entries[i * entryWords];
    if (position < 0 || position + 3 > kPolygonPointWords) return false;
  }
  return true;
}

bool AxisUsable(int16_t position) {
  return position >= 0 && position + 3 <= kTextureAxisWords;
}

// Grows the box by the rows the fills just wrote (a row whose ends cross is skipped by them).
void AddFilledRows(const EdgeTables& edges, ScreenBox& box) {
  ScreenBox rows;
  for (int y = std::max<int>(edges.topRow, 0);
       y <= std::min<int>(edges.bottomRow, kScreenHeight - 1); ++y) {
    const int left = edges.rowLeftX[y];
    const int right = edges.rowRightX[y];
    if (left > right || left < 0 || right >= kScreenWidth) continue;
    rows.minX = static_cast<int16_t>(std::min<int>(rows.minX, left));
    rows.maxX = static_cast<int16_t>(std::max<int>(rows.maxX, right));
    rows.minY = std::min<int16_t>(rows.minY, static_cast<int16_t>(y));
    rows.maxY = static_cast<int16_t>(y);
  }
  box.Add(rows);
}

// Whether every pixel an outline of screen vertices can reach is held already. Only for outlines
// wholly inside the screen, which no clip changes: their pixels lie in the vertices' box.
bool OutlineHidden(const Coverage& coverage, const Vertex* screen, int edgeCount) {
  int minX = kScreenWidth, minY = kScreenHeight, maxX = -1, maxY = -1;
  for (int i = 0; i <= edgeCount; ++i) {
    const int x = screen[i].w[0];
    const int y = screen[i].w[1];
    if (x <= 0 || x >= raster::kRightEdge || y <= 0 || y >= raster::kBottomEdge) return false;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  for (int y = minY; y <= maxY; ++y) {
    if (!raster::Covered(coverage, y, minX, maxX)) return false;
  }
  return true;
}

void DrawPolygonOver(Gfx& gfx, const RenderDescriptor& descriptor, const int16_t* points,
                     const int16_t* axes, const TextureBanks& textures, Coverage* coverage) {
  const int kind = descriptor.kind;
  if (kind != kFlatFill && kind != kShadedFill && kind != kTextureFill) return;
  if (gfx.target == nullptr || !EntriesUsable(descriptor)) return;
  const uint8_t* texels = nullptr;
  if (kind == kTextureFill) {
    texels = TexturePixels(textures, descriptor.texture);
    const int bankShift = descriptor.texture.bank == TextureBank::kLarge ? 5 : 4;
    if (texels == nullptr || descriptor.sizeShift < 0 || descriptor.sizeShift > bankShift ||
        !AxisUsable(descriptor.uAxis) || !AxisUsable(descriptor.vAxis)) {
      return;
    }
  }

  // Gather the camera vertices and their bounds (the closing entry included).
  const int n = descriptor.vertexCount;
  const int entryWords = kind - 2;
  std::array<Vertex, raster::kMaxEdges + 1> gathered;
  int minX = 32767, minY = 32767, minZ = 32767;
  int maxX = -32768, maxY = -32768, maxZ = -32768;
  for (int i = 0; i <= n; ++i) {
    const int16_t* entry = descriptor.entries.data() + i * entryWords;
    const int16_t* point = points + entry[0];
    Vertex& v = gathered[i];
    v.w[0] = point[0];
    v.w[1] = point[1];
    v.w[2] = point[2];
    for (int k = 1; k < entryWords; ++k) v.w[2 + k] = entry[k];
    for (int k = kind; k < raster::kMaxVertexWords; ++k) v.w[k] = 0;
    minX = std::min<int>(minX, v.w[0]);
    maxX = std::max<int>(maxX, v.w[0]);
    minY = std::min<int>(minY, v.w[1]);
    maxY = std::max<int>(maxY, v.w[1]);
    minZ = std::min<int>(minZ, v.w[2]);
    maxZ = std::max<int>(maxZ, v.w[2]);
  }
  // Wholly outside the 90-degree view pyramid, or wholly at or before the near plane.
  if (maxZ < minX || maxZ < minY || -maxX > maxZ || -maxY > maxZ || maxZ <= kNearPlane) return;

  const Vertex* camera = gathered.data();
  int edgeCount = n;
  std::array<Vertex, raster::kMaxNearEdges + 1> nearClipped;
  if (minZ < kNearPlane) {
    edgeCount = raster::ClipOutlineToNearPlane(gathered.data(), n, nearClipped.data());
    camera = nearClipped.data();
  }
  if (edgeCount == 0) return;

  // ProjectPoints, vertex by vertex: every z is at least 10 here.
  std::array<Vertex, raster::kMaxNearEdges + 1> screen;
  for (int i = 0; i <= edgeCount; ++i) {
    const Vertex& c = camera[i];
    Vertex& v = screen[i];
    if (i == edgeCount && c.w == camera[0].w) {
      v = screen[0];  // the closing copy of the first vertex
      break;
    }
    int32_t qx = 0;
    int32_t qy = 0;
    fixed::Div32PairNonZero(int32_t{c.w[0]} * 256, int32_t{c.w[1]} * 256, c.w[2], qx, qy);
    v.w[0] = fixed::Add16(fixed::Wrap16(qx), kScreenCentreX);
    v.w[1] = fixed::Add16(fixed::Wrap16(qy), kScreenCentreY);
    for (int j = 3; j < kind; ++j) v.w[j - 1] = c.w[j];
    for (int j = kind - 1; j < raster::kMaxVertexWords; ++j) v.w[j] = 0;
  }

  if (coverage != nullptr && OutlineHidden(*coverage, screen.data(), edgeCount)) return;

  FrameBuffer& frame = *gfx.target;
  switch (kind) {
    case kFlatFill:
      raster::ScanOutline(gfx.edges, screen.data(), edgeCount, 0);
      raster::FillFlat(gfx.edges, frame, static_cast<uint8_t>(descriptor.flatColour), coverage);
      break;
    case kShadedFill:
      raster::ScanOutline(gfx.edges, screen.data(), edgeCount, 1);
      raster::FillShaded(gfx.edges, frame, coverage);
      break;
    default: {
      raster::TexturePlane plane;
      plane.x0 = camera[0].w[0];
      plane.y0 = camera[0].w[1];
      plane.z0 = camera[0].w[2];
      plane.uOrigin = camera[0].w[3];
      plane.vOrigin = camera[0].w[4];
      std::copy_n(axes + descriptor.uAxis, 3, plane.uAxis.data());
      std::copy_n(axes + descriptor.vAxis, 3, plane.vAxis.data());
      raster::FillTextured(gfx.edges, frame, screen.data(), edgeCount, plane, texels,
                           descriptor.sizeShift, descriptor.coordShift, coverage);
      break;
    }
  }
  AddFilledRows(gfx.edges, gfx.drawn);
}

}  // namespace

void DrawPolygon(Gfx& gfx, const RenderDescriptor& descriptor, const int16_t* points,
                 const int16_t* axes, const TextureBanks& textures) {
  DrawPolygonOver(gfx, descriptor, points, axes, textures, nullptr);
}

void DrawPolygonBehind(Gfx& gfx, const RenderDescriptor& descriptor, const int16_t* points,
                       const int16_t* axes, const TextureBanks& textures) {
  DrawPolygonOver(gfx, descriptor, points, axes, textures, &gfx.coverage);
}

void ClearCoverage(Coverage& coverage) {
  for (int y = std::max(coverage.topRow, 0); y <= std::min(coverage.bottomRow, kScreenHeight - 1);
       ++y) {
    coverage.rows[y].fill(0);
  }
  coverage.topRow = kScreenHeight;
  coverage.bottomRow = -1;
}

}  // namespace kelvo
