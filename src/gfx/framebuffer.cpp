/*
 * Clears, plots into and fills the off-screen picture, turns a palette into colour registers, and
 * hands the picture to the video output. EnterGraphicsMode records the output and the buffer in
 * VideoState. PresentFrame and LeaveGraphicsMode act only once an output is recorded, so calling
 * them before entering does nothing.
 */
#include "gfx/framebuffer.h"

#include <algorithm>
#include <cstring>

namespace kelvo {

void FillWords(void* destination, int16_t count, uint16_t value) {
  auto* bytes = static_cast<unsigned char*>(destination);
  for (int16_t i = 0; i < count; ++i) std::memcpy(bytes + 2 * i, &value, 2);
}

void ClearFrameBuffer0(FrameBuffer& frame) {
  // 32000 two-byte words cover all 320 x 200 pixels, and 32000 still fits FillWords' int16_t
  // count.
  FillWords(frame.pixels.data(), 32000, 0x0000);
}

void ClearFrameBuffer255(FrameBuffer& frame) {
  // 0xFFFF sets every byte to 255, which is kBackgroundColour.
  FillWords(frame.pixels.data(), 32000, 0xFFFF);
}

void PutPixel(FrameBuffer& frame, ScreenPoint point, uint8_t colour) {
  if (point.x < 0 || point.x >= kScreenWidth || point.y < 0 || point.y >= kScreenHeight) return;
  frame.pixels[point.y * kScreenWidth + point.x] = colour;
}

void FillBox(FrameBuffer& frame, const ScreenBox& box, uint8_t colour) {
  const int left = std::max<int>(box.minX, 0);
  const int right = std::min<int>(box.maxX, kScreenWidth - 1);
  const int top = std::max<int>(box.minY, 0);
  const int bottom = std::min<int>(box.maxY, kScreenHeight - 1);
  // Only a box lying wholly left or right of the screen is caught here; an empty vertical range
  // simply skips the loop.
  if (left > right) return;
  for (int y = top; y <= bottom; ++y) {
    std::memset(frame.pixels.data() + y * kScreenWidth + left, colour,
                static_cast<size_t>(right - left + 1));
  }
}

ColourRegisters PaletteRegisters(const Palette& palette) {
  ColourRegisters registers{};
  for (int i = 0; i < 256; ++i) {
    // Colour i takes registers 3i, 3i + 1 and 3i + 2.
    registers[3 * i] = static_cast<uint8_t>(palette[i].red & 0xFF);
    registers[3 * i + 1] = static_cast<uint8_t>(palette[i].green & 0xFF);
    registers[3 * i + 2] = static_cast<uint8_t>(palette[i].blue & 0xFF);
  }
  return registers;
}

int EnterGraphicsMode(VideoState& video, VideoOut& out, const Palette& palette,
                      const FrameBuffer& buffer) {
  video.out = &out;
  video.presented = &buffer;
  out.SetGraphicsMode(PaletteRegisters(palette));
  return 1;
}

void PresentFrame(const VideoState& video) {
  if (video.out != nullptr && video.presented != nullptr) {
    video.out->ShowFrame(video.presented->pixels.data());
  }
}

void LeaveGraphicsMode(VideoState& video) {
  if (video.out != nullptr) video.out->SetTextMode();
}

}  // namespace kelvo
