/*
 * Tests the frame buffer operations: both clears, the bounds check in PutPixel, the count rule of
 * FillWords, and the graphics mode sequence. RecordingVideo keeps whatever each VideoOut override
 * receives, so the last test can check which palette bytes reach the registers and which buffer
 * PresentFrame passes on.
 */
#include "gfx/framebuffer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvo {
namespace {

TEST(FrameBuffer, ClearsSetEveryByte) {
  FrameBuffer frame;
  // A non-default byte shows the clear overwriting earlier content.
  frame.pixels[123] = 7;
  ClearFrameBuffer255(frame);
  EXPECT_TRUE(
      std::all_of(frame.pixels.begin(), frame.pixels.end(), [](uint8_t p) { return p == 255; }));
  ClearFrameBuffer0(frame);
  EXPECT_TRUE(
      std::all_of(frame.pixels.begin(), frame.pixels.end(), [](uint8_t p) { return p == 0; }));
}

TEST(FrameBuffer, PutPixelWritesOnlyInsideTheScreen) {
  FrameBuffer frame;
  PutPixel(frame, {319, 199}, 9);
  // 63999 = 199 * 320 + 319, the last byte of the buffer.
  EXPECT_EQ(frame.pixels[63999], 9);
  struct Case {
    int16_t x, y;
  };
  // Each case lies one step past an edge. The all-zero check relies on a fresh FrameBuffer being
  // zero, as the assertion itself expects.
  for (Case c : {Case{320, 0}, Case{0, 200}, Case{-1, 5}, Case{5, -1}}) {
    FrameBuffer untouched;
    PutPixel(untouched, {c.x, c.y}, 9);
    EXPECT_TRUE(std::all_of(untouched.pixels.begin(), untouched.pixels.end(),
                            [](uint8_t p) { return p == 0; }))
        << c.x << "," << c.y;
  }
}

TEST(FrameBuffer, FillWordsStoresExactlyCountWords) {
  std::array<uint16_t, 6> words{};
  FillWords(words.data(), 0, 0xABCD);
  // Zero and negative counts must write nothing.
  FillWords(words.data(), -3, 0xABCD);
  EXPECT_EQ(words, (std::array<uint16_t, 6>{}));
  // Starting at words[1] with a count of 3 may touch only indices 1 to 3.
  FillWords(words.data() + 1, 3, 0xABCD);
  EXPECT_EQ(words, (std::array<uint16_t, 6>{0, 0xABCD, 0xABCD, 0xABCD, 0, 0}));
}

class RecordingVideo : public VideoOut {
 public:
  // 768 bytes = 256 colours times 3 components.
  void SetGraphicsMode(const std::array<uint8_t, 768>& r) override { registers = r; }
  void ShowFrame(const uint8_t* pixels) override { shown = pixels; }
  void SetTextMode() override { text = true; }
  std::array<uint8_t, 768> registers{};
  const uint8_t* shown = nullptr;
  bool text = false;
};

TEST(FrameBuffer, GraphicsModeLoadsLowBytesAndPresentsTheRememberedBuffer) {
  Palette palette{};
  // Only the low byte of each 16-bit component is expected: 0x013F gives 0x3F, 0x0200 gives 0x00
  // and 0x7F01 gives 0x01.
  palette[0] = {0x013F, 0x0200, 0x7F01};
  palette[255] = {1, 2, 3};
  FrameBuffer frame;
  RecordingVideo out;
  VideoState video;
  EXPECT_EQ(EnterGraphicsMode(video, out, palette, frame), 1);
  EXPECT_EQ(out.registers[0], 0x3F);
  EXPECT_EQ(out.registers[1], 0x00);
  EXPECT_EQ(out.registers[2], 0x01);
  // Entry 255 starts at 255 * 3 = 765.
  EXPECT_EQ(out.registers[765], 1);
  EXPECT_EQ(out.registers[767], 3);
  PresentFrame(video);
  // Compared by address: PresentFrame must show the very buffer given to EnterGraphicsMode.
  EXPECT_EQ(out.shown, frame.pixels.data());
  LeaveGraphicsMode(video);
  EXPECT_TRUE(out.text);
}

}  // namespace
}  // namespace kelvo
