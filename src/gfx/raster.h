// The rasterizer's inner steps, shared by the fills and exposed for the tests: edge clipping
// by halving, the outline clips, the edge walk into the per-row tables, and the row fills.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "gfx/gfx.h"

namespace kelvo::raster {

// A vertex of any stage: camera (x, y, z, extras) or screen (x, y, extras). At most 5 words.
constexpr int kMaxVertexWords = 5;
// Left uninitialised by default (the rasterizer fills every word it makes); Vertex{} is zero.
struct Vertex {
  std::array<int16_t, kMaxVertexWords> w;
};

constexpr int kAxisX = 0;
constexpr int kAxisY = 1;
constexpr int kAxisZ = 2;
constexpr int16_t kRightEdge = kScreenWidth - 1;    // 319
constexpr int16_t kBottomEdge = kScreenHeight - 1;  // 199

struct EdgeClip {
  bool rejected = false;   // the edge lies wholly outside: nothing to emit or record
  bool aReplaced = false;  // the first endpoint was replaced (at either bound)
};

// Clips the edge a-b to 0..upper on coordinate `axis` (x or y of a screen vertex). Replaced
// endpoints are overwritten in place with their clip points, every word halved along.
EdgeClip ClipEdgeToScreen(Vertex& a, Vertex& b, int axis, int16_t upper);
// Clips the edge a-b of camera vertices to z >= 10; only the nearer endpoint is replaced.
EdgeClip ClipEdgeToNearPlane(Vertex& a, Vertex& b);

// Clips a closed outline (edges + 1 vertices, the last closing it) edge by edge, emitting the
// replaced first endpoint (when it was) and then the second. The result is closed by a copy of
// its first vertex; returns its edge count. `out` needs room for 2 * edges + 1 vertices.
int ClipOutlineToNearPlane(const Vertex* in, int edges, Vertex* out);
int ClipOutlineInX(const Vertex* in, int edges, Vertex* out);

void ResetEdgeTables(EdgeTables& edges);
// Records one edge of screen vertices; attributes: how many words after x, y to carry (0..3).
void ScanEdge(EdgeTables& edges, Vertex a, Vertex b, int attributes);
// Reset, clip in x, and record every edge of the outline.
void ScanOutline(EdgeTables& edges, const Vertex* screen, int edgeCount, int attributes);

// With a coverage, the fills write only the pixels it does not hold and add the ones they write.
void FillFlat(const EdgeTables& edges, FrameBuffer& frame, uint8_t colour,
              Coverage* coverage = nullptr);
void FillShaded(const EdgeTables& edges, FrameBuffer& frame, Coverage* coverage = nullptr);

// Calls run(a, b) for every run a..b-1 of the pixels left..right of row y that `coverage` does
// not hold, from left to right.
template <typename Run>
void ForEachUncovered(const Coverage& coverage, int y, int left, int right, Run&& run) {
  const uint64_t* bits = coverage.rows[y].data();
  int x = left;
  while (x <= right) {
    int word = x >> 6;
    uint64_t open = ~bits[word] & (~uint64_t{0} << (x & 63));
    while (open == 0) {
      if (++word == Coverage::kWords) return;
      open = ~bits[word];
    }
    const int a = word * 64 + std::countr_zero(open);
    if (a > right) return;
    uint64_t held = bits[word] & (~uint64_t{0} << (a & 63));
    while (held == 0 && ++word < Coverage::kWords) held = bits[word];
    const int b = held == 0 ? right + 1 : std::min(word * 64 + std::countr_zero(held), right + 1);
    run(a, b);
    x = b;
  }
}

// Adds the pixels left..right of row y (left <= right) to the coverage.
inline void Cover(Coverage& coverage, int y, int left, int right) {
  uint64_t* bits = coverage.rows[y].data();
  const int first = left >> 6;
  const int last = right >> 6;
  const uint64_t from = ~uint64_t{0} << (left & 63);
  const uint64_t to = ~uint64_t{0} >> (63 - (right & 63));
  if (first == last) {
    bits[first] |= from & to;
  } else {
    bits[first] |= from;
    for (int w = first + 1; w < last; ++w) bits[w] = ~uint64_t{0};
    bits[last] |= to;
  }
  coverage.topRow = std::min(coverage.topRow, y);
  coverage.bottomRow = std::max(coverage.bottomRow, y);
}

// The plane a texture is laid on: origin (with its u, v offset) and the two axis vectors.
struct TexturePlane {
  int16_t x0 = 0, y0 = 0, z0 = 0;
  int16_t uOrigin = 0, vOrigin = 0;
  std::array<int16_t, 3> uAxis{};
  std::array<int16_t, 3> vAxis{};
};

// Texels are 2^sizeShift x 2^sizeShift, sizeShift 0..5 (callers check). The numerators are
// shifted left by coordShift + 10, taken modulo 32 like a 32-bit shift instruction does.
void FillTextured(EdgeTables& edges, FrameBuffer& frame, const Vertex* screen, int edgeCount,
                  const TexturePlane& plane, const uint8_t* texels, int sizeShift, int coordShift,
                  Coverage* coverage = nullptr);

// Outline capacities: a descriptor holds at most 15 entries (14 edges), each clip can double.
constexpr int kMaxEdges = 14;
constexpr int kMaxNearEdges = 2 * kMaxEdges;
constexpr int kMaxScreenEdges = 2 * kMaxNearEdges;

}  // namespace kelvo::raster
