// The 320 x 200 x 256 video mode as the machine offers it: the picture's size, the output a back
// end provides, and the widening of the 6-bit colour-register values to the 8 bits of a display.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kFrameBytes = kScreenWidth * kScreenHeight;  // 64000

// 256 x (red, green, blue): the colour registers the mode is loaded with.
using ColourRegisters = std::array<uint8_t, 768>;

// What the platform provides for the 320 x 200 x 256 mode.
class VideoOut {
 public:
  virtual ~VideoOut() = default;
  // Switch to the 256-colour mode and load the colour registers (low 6 bits used).
  virtual void SetGraphicsMode(const ColourRegisters& registers) = 0;
  virtual void ShowFrame(const uint8_t* pixels) = 0;  // 64000 bytes, row-major
  virtual void SetTextMode() = 0;
};

// A 6-bit colour-register value stretched to 8 bits, so 63 is full brightness.
constexpr uint8_t Widen6(uint8_t v) {
  v &= 63;
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

}  // namespace kelvo
