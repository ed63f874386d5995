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
};

// The graphics library's one working set: drawing target, tables, the current rotation
// and the rasterizer's edge tables. One per context; nothing is allocated per polygon.
struct Gfx {
  FrameBuffer* target = nullptr;
  TrigTables trig;
  RotationMatrix rotation;
  EdgeTables edges;
};

int32_t FixFromFloat(float v);
void BuildTrigTables(TrigTables& tables);

// Point lists are plain arrays of 16-bit words, three per point (x, y, z).
void SetRotation(Gfx& gfx, uint8_t alp, uint8_t bet, uint8_t gam);
void RotatePoints(const Gfx& gfx, const int16_t* source, int16_t* destination, int16_t count);
void TranslatePoints(const int16_t* source, int16_t* destination, int16_t count, int16_t dx,
                     int16_t dy, int16_t dz);
// n words per source vertex (x, y, z, extras); writes n - 1 words per vertex.
void ProjectPoints(const int16_t* source, int16_t* destination, int16_t n, int16_t count);

// Draws one polygon into gfx.target. points: posed camera-space points addressed by the
// descriptor's word positions; axes: the TextureAxes (U at word uAxis, V at word vAxis).
void DrawPolygon(Gfx& gfx, const RenderDescriptor& descriptor, const int16_t* points,
                 const int16_t* axes, const TextureBanks& textures);

// Built-in 8 x 6 font; transparent; no clipping (callers keep text on screen).
void DrawText(FrameBuffer& frame, int16_t x, int16_t y, const char* text, uint8_t colour);
// The same font with lower case and every printable character of its own (the key help needs
// `a` apart from `A`, and `{ | } ~`); clipped to the screen.
void DrawCasedText(FrameBuffer& frame, int16_t x, int16_t y, const char* text, uint8_t colour);

}  // namespace kelvo
