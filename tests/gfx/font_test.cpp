#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "gfx/gfx.h"

namespace kelvo {
namespace {

FrameBuffer Blank() {
  FrameBuffer f;
  ClearFrameBuffer255(f);
  return f;
}

FrameBuffer Text(int16_t x, int16_t y, const char* text, uint8_t colour = 7) {
  FrameBuffer f = Blank();
  DrawText(f, x, y, text, colour);
  return f;
}

// The set pixels of a glyph's rows, as "#" and "." from its top-left corner (8 x 6).
std::string Cell(const FrameBuffer& f, int x, int y) {
  std::string s;
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 8; ++c) s += f.pixels[(y + r) * 320 + x + c] == 255 ? '.' : '#';
    s += '\n';
  }
  return s;
}

TEST(DrawText, GlyphBitsMostSignificantFirst) {
  const FrameBuffer f = Text(40, 30, "AM");
  EXPECT_EQ(Cell(f, 40, 30),
            "..##....\n"
            ".#..#...\n"
            "#....#..\n"
            "######..\n"
            "#....#..\n"
            "........\n");
  EXPECT_EQ(Cell(f, 48, 30),
            "#.....#.\n"
            "##...##.\n"
            "#.#.#.#.\n"
            "#..#..#.\n"
            "#.....#.\n"
            "........\n");
}

TEST(DrawText, ZeroAtTheBottomRowsFitsTheBuffer) {
  const FrameBuffer f = Text(0, 195, "0", 254);
  // 78 84 84 84 78: 14 pixels in rows 195..199, nothing else.
  EXPECT_EQ(std::count(f.pixels.begin(), f.pixels.end(), 254), 14);
  EXPECT_EQ(f.pixels[195 * 320 + 1], 254);
  EXPECT_EQ(f.pixels[196 * 320 + 0], 254);
  EXPECT_EQ(f.pixels[199 * 320 + 4], 254);
  EXPECT_EQ(f.pixels[199 * 320 + 0], 255);
}

TEST(DrawText, CharacterMapping) {
  struct Case {
    const char* text;
    const char* same;
  };
  const Case cases[] = {
      {"hello world", "HELLO WORLD"},
      {"[\\]^_`", ";<=>?@"},
      {"a\x01z", "A Z"},      // no glyph below 32, still one cell
      {"{|}~\x7f", "     "},  // nothing above 122
      {"\xc8\xff.", "  ."},   // nor for 8-bit codes
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(8, 20, c.text).pixels, Text(8, 20, c.same).pixels) << c.text;
}

TEST(DrawText, TransparentAndEmpty) {
  EXPECT_EQ(Text(10, 10, "").pixels, Blank().pixels);
  EXPECT_EQ(Text(10, 10, "    ").pixels, Blank().pixels);
  FrameBuffer f;
  ClearFrameBuffer0(f);
  f.pixels[10 * 320 + 10] = 99;  // under the gap at the top-left of "A"
  DrawText(f, 10, 10, "A", 7);
  EXPECT_EQ(f.pixels[10 * 320 + 10], 99);
  EXPECT_EQ(f.pixels[10 * 320 + 12], 7);
}

TEST(DrawText, SpaceAdvancesOneCell) {
  const FrameBuffer spaced = Text(0, 0, " I");
  const FrameBuffer plain = Text(8, 0, "I");
  EXPECT_EQ(spaced.pixels, plain.pixels);
}

TEST(DrawText, NoClippingButNeverOutsideTheBuffer) {
  // Past the right edge a glyph continues on the next row, as linear writes do.
  const FrameBuffer wrapped = Text(316, 10, "I");  // column 3 of "I" is x = 319
  EXPECT_EQ(wrapped.pixels[10 * 320 + 319], 7);
  const FrameBuffer over = Text(318, 10, "I");  // column 3 lands at x = 1 of the next row
  EXPECT_EQ(over.pixels[11 * 320 + 1], 7);
  // Whole glyphs above, below or beyond the last byte write nothing and do not fault.
  EXPECT_EQ(Text(0, -6, "W").pixels, Blank().pixels);
  EXPECT_EQ(Text(0, 200, "W").pixels, Blank().pixels);
  const FrameBuffer bottom = Text(312, 199, "MM");
  EXPECT_EQ(std::count(bottom.pixels.begin(), bottom.pixels.end(), 7),
            2);  // top row of the first M
}

}  // namespace
}  // namespace kelvo
