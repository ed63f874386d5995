// Fixed-point trigonometry, point transforms and the polygon rasterizer: the graphics
// library's working state and the operations the renderer chains together.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/descriptor.h"
#include "gfx/framebuffer.h"

namespace kelvo {

// 14 fraction bits; 1.0 is 16383.
struct TrigTables {
  std::array<int32_t, 256> sine{};
  std::array<int32_t, 256> cosine{};
};

struct RotationMatrix {
  std::array<int32_t, 9> m{};
};

constexpr int kAttributeFractionBits = 10;
constexpr int16_t kNearPlane = 10;

// Per-row tables filled by ScanEdge and read by the fills; reset for every polygon.
struct EdgeTables {
  std::array<int16_t, kScreenHeight> rowLeftX{};
  std::array<int16_t, kScreenHeight> rowRightX{};
  std::array<std::array<int32_t, kScreenHeight>, 3> rowLeftAttr{};
  std::array<std::array<int32_t, kScreenHeight>, 3> rowRightAttr{};
  int16_t topRow = 32767;
  int16_t bottomRow = -32768;
  // Every row outside topRow..bottomRow holds its reset values, so the next reset need only
  // touch the rows in between. Set by ResetEdgeTables; the edge walk keeps it true.
  bool rowsClean = false;
};

// Which pixels of a picture drawn nearest first are drawn already, one bit each: a polygon drawn
// behind them writes only the others, which gives the pixels drawing from the farthest would.
// Every row with a bit set lies in topRow..bottomRow.
struct Coverage {
  static constexpr int kWords = kScreenWidth / 64;
  std::array<std::array<uint64_t, kWords>, kScreenHeight> rows{};
  int topRow = kScreenHeight;
  int bottomRow = -1;
};

// The graphics library's one working set: drawing target, tables, the current rotation
// and the rasterizer's edge tables. One per context; nothing is allocated per polygon.
struct Gfx {
  FrameBuffer* target = nullptr;
  TrigTables trig;
  RotationMatrix rotation;
  EdgeTables edges;
  // Grows to hold every pixel DrawPolygon writes; callers empty it when they clear the picture.
  ScreenBox drawn;
  Coverage coverage;
};

int32_t FixFromFloat(float v);
void BuildTrigTables(TrigTables& tables);

// Point lists are plain arrays of 16-bit words, three per point (x, y, z).
RotationMatrix MakeRotation(const TrigTables& trig, uint8_t alp, uint8_t bet, uint8_t gam);
void SetRotation(Gfx& gfx, uint8_t alp, uint8_t bet, uint8_t gam);
void RotatePoints(const Gfx& gfx, const int16_t* source, int16_t* destination, int16_t count);
void TranslatePoints(const int16_t* source, int16_t* destination, int16_t count, int16_t dx,
                     int16_t dy, int16_t dz);
// Points side by side, one array per coordinate, so that one transform runs over many points at
// once; the words are exactly what RotatePoints and TranslatePoints give point by point. They
// work a whole block of kBatchBlock points at a time, so the words after the last point up to
// the end of its block change too: callers leave that room and keep nothing there.
constexpr int kBatchBlock = 16;
void RotateBatch(const RotationMatrix& rotation, int16_t* x, int16_t* y, int16_t* z, int count);
void TranslateBatch(int16_t* x, int16_t* y, int16_t* z, int count, int16_t dx, int16_t dy,
                    int16_t dz);

// n words per source vertex (x, y, z, extras); writes n - 1 words per vertex.
void ProjectPoints(const int16_t* source, int16_t* destination, int16_t n, int16_t count);

// Draws one polygon into gfx.target. points: posed camera-space points addressed by the
// descriptor's word positions; axes: the TextureAxes (U at word uAxis, V at word vAxis).
void DrawPolygon(Gfx& gfx, const RenderDescriptor& descriptor, const int16_t* points,
                 const int16_t* axes, const TextureBanks& textures);

// Drawing nearest first: ClearCoverage starts a picture, and DrawPolygonBehind draws a polygon
// behind everything drawn so far in it, writing only pixels gfx.coverage does not hold yet and
// adding those it writes. The pixels end as drawing the same polygons farthest first would make
// them, with the work for hidden parts left out.
void ClearCoverage(Coverage& coverage);
void DrawPolygonBehind(Gfx& gfx, const RenderDescriptor& descriptor, const int16_t* points,
                       const int16_t* axes, const TextureBanks& textures);

// Built-in 8 x 6 font; transparent; no clipping (callers keep text on screen).
void DrawText(FrameBuffer& frame, int16_t x, int16_t y, const char* text, uint8_t colour);
// The same font with lower case and every printable character of its own (the key help needs
// `a` apart from `A`, and `{ | } ~`); clipped to the screen.
void DrawCasedText(FrameBuffer& frame, int16_t x, int16_t y, const char* text, uint8_t colour);

}  // namespace kelvo
