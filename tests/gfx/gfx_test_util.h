// Small helpers shared by the graphics tests: a drawing scene and descriptor builders.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

#include "gfx/framebuffer.h"
#include "gfx/gfx.h"
#include "model/actor.h"

namespace kelvo::testing {

using Points = std::array<int16_t, 12>;
using Axes = std::array<int16_t, 6>;

struct Scene {
  Scene() {
    gfx.target = &frame;
    BuildTrigTables(gfx.trig);
    ClearFrameBuffer255(frame);
  }
  uint8_t At(int x, int y) const { return frame.pixels[y * kScreenWidth + x]; }
  int Count(uint8_t colour) const {
    return static_cast<int>(std::count(frame.pixels.begin(), frame.pixels.end(), colour));
  }
  int Drawn() const { return kFrameBytes - Count(kBackgroundColour); }
  void Draw(const RenderDescriptor& d, const Points& points, const Axes& axes = {}) {
    DrawPolygon(gfx, d, points.data(), axes.data(), textures);
  }
  Gfx gfx;
  FrameBuffer frame;
  TextureBanks textures;
};

// n points 0..n-1 in order, closed by point 0.
inline RenderDescriptor FlatDescriptor(uint8_t colour, int n) {
  RenderDescriptor d;
  d.kind = kFlatFill;
  d.flatColour = colour;
  d.vertexCount = static_cast<int16_t>(n);
  for (int k = 0; k < n; ++k) d.entries[k] = static_cast<int16_t>(3 * k);
  d.entries[n] = 0;
  return d;
}

// The stored shaded layout for up to 4 points.
inline RenderDescriptor ShadedDescriptorOf(std::initializer_list<uint8_t> colours) {
  std::array<uint8_t, kMaxPoints> c{};
  std::copy(colours.begin(), colours.end(), c.begin());
  return ShadedDescriptor(static_cast<int>(colours.size()), c);
}

// The stored textured layout: 4 points, origin offset (0, 64) at point 0.
inline RenderDescriptor TexturedDescriptorOf(TextureBank bank, uint8_t index) {
  return TexturedDescriptor(bank == TextureBank::kLarge ? kTextured32 : kTextured16, {bank, index});
}

}  // namespace kelvo::testing
