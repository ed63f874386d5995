// The one off-screen picture everything is drawn into, and its video output.
#pragma once

#include <array>
#include <cstdint>

#include "platform/video.h"

namespace kelvo {

constexpr uint8_t kBackgroundColour = 255;
// The picture's centre: where the projection puts the view's axis and the export anchors a tile.
constexpr int16_t kScreenCentreX = kScreenWidth / 2;   // 160
constexpr int16_t kScreenCentreY = kScreenHeight / 2;  // 100

// Red, green, blue as 16-bit words; only the low byte (a 6-bit DAC value) is used.
struct PaletteEntry {
  int16_t red = 0;
  int16_t green = 0;
  int16_t blue = 0;
};
using Palette = std::array<PaletteEntry, 256>;

struct ScreenPoint {
  int16_t x = 0;
  int16_t y = 0;
};

// A box of pixels, bounds inclusive; empty while minX > maxX.
struct ScreenBox {
  int16_t minX = kScreenWidth;
  int16_t minY = kScreenHeight;
  int16_t maxX = -1;
  int16_t maxY = -1;
  bool Empty() const { return minX > maxX || minY > maxY; }
  void Add(const ScreenBox& other) {
    if (other.Empty()) return;
    if (other.minX < minX) minX = other.minX;
    if (other.minY < minY) minY = other.minY;
    if (other.maxX > maxX) maxX = other.maxX;
    if (other.maxY > maxY) maxY = other.maxY;
  }
  bool operator==(const ScreenBox&) const = default;
};

// Row-major, pixel (x, y) at y * 320 + x.
struct FrameBuffer {
  std::array<uint8_t, kFrameBytes> pixels{};
};

// The colour registers a palette loads: the low byte of each word, red, green, blue per colour.
ColourRegisters PaletteRegisters(const Palette& palette);

// Stores value into count consecutive 16-bit words (native order); count <= 0 stores nothing.
void FillWords(void* destination, int16_t count, uint16_t value);
void ClearFrameBuffer0(FrameBuffer& frame);
void ClearFrameBuffer255(FrameBuffer& frame);
void PutPixel(FrameBuffer& frame, ScreenPoint point, uint8_t colour);
// Sets every pixel of the box (clamped to the screen) to colour.
void FillBox(FrameBuffer& frame, const ScreenBox& box, uint8_t colour);

// The video part remembers the buffer it was given; PresentFrame shows that one.
struct VideoState {
  VideoOut* out = nullptr;
  const FrameBuffer* presented = nullptr;
};

int EnterGraphicsMode(VideoState& video, VideoOut& out, const Palette& palette,
                      const FrameBuffer& buffer);
void PresentFrame(const VideoState& video);
void LeaveGraphicsMode(VideoState& video);

}  // namespace kelvo
