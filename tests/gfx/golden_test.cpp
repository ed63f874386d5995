// Whole pictures drawn through the public operations, compared with checked-in expected frames.
// Run with KELVO_UPDATE_GOLDEN=1 to rewrite them (then look at them before committing). The
// files are palette PNGs: the pixel values are the frame's own palette indices, and the PNG's
// palette is only there to make them viewable.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../support/png_read.h"
#include "gfx/gfx.h"
#include "gfx_test_util.h"

namespace kelvo {
namespace {

using testing::Axes;
using testing::Points;
using testing::Scene;

std::string GoldenPath(const std::string& name) {
  return std::string(KELVO_SOURCE_DIR) + "/tests/gfx/golden/" + name + ".png";
}

// Hue wheel for the indices, black for the background 255.
png_color ViewColour(int i) {
  if (i == 255) return {0, 0, 0};
  const double h = i / 255.0 * 6.0;
  const double f = h - std::floor(h);
  const int k = static_cast<int>(h) % 6;
  const double q = 1 - f;
  const double rgb[6][3] = {{1, f, 0}, {q, 1, 0}, {0, 1, f}, {0, q, 1}, {f, 0, 1}, {1, 0, q}};
  const double shade = 0.35 + 0.65 * ((i % 16) / 15.0);
  auto c = [&](double v) { return static_cast<png_byte>(std::lround(255 * v * shade)); };
  return {c(rgb[k][0]), c(rgb[k][1]), c(rgb[k][2])};
}

bool WritePng(const std::string& path, const FrameBuffer& frame) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::array<png_color, 256> palette;
  for (int i = 0; i < 256; ++i) palette[i] = ViewColour(i);
  png_set_PLTE(png, info, palette.data(), 256);
  png_write_info(png, info);
  for (int y = 0; y < kScreenHeight; ++y) {
    png_write_row(png, frame.pixels.data() + y * kScreenWidth);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

void ExpectMatchesGolden(const std::string& name, const FrameBuffer& frame) {
  const std::string path = GoldenPath(name);
  const char* update = std::getenv("KELVO_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    ASSERT_TRUE(WritePng(path, frame)) << path;
    return;
  }
  const testing::PngPicture png = testing::ReadPng(path);
  const std::vector<uint8_t>& expected = png.indices;
  ASSERT_TRUE(png.width == kScreenWidth && expected.size() == static_cast<size_t>(kFrameBytes))
      << "cannot read " << path;
  int differing = 0;
  int first = -1;
  for (int i = 0; i < kFrameBytes; ++i) {
    if (expected[i] != frame.pixels[i]) {
      if (first < 0) first = i;
      ++differing;
    }
  }
  if (differing > 0) {
    const std::string actual = std::string(KELVO_BINARY_DIR) + "/" + name + ".actual.png";
    WritePng(actual, frame);
    ADD_FAILURE() << name << ": " << differing << " pixels differ, first at (" << first % 320
                  << ", " << first / 320 << "); this run's picture: " << actual;
  }
}

// Poses model points (and axes) the way the actor renderer does: rotate, then move.
void Pose(Gfx& gfx, Points& points, Axes& axes, uint8_t alp, uint8_t bet, uint8_t gam, int16_t dx,
          int16_t dy, int16_t dz) {
  SetRotation(gfx, alp, bet, gam);
  RotatePoints(gfx, points.data(), points.data(), 4);
  RotatePoints(gfx, axes.data(), axes.data(), 2);
  TranslatePoints(points.data(), points.data(), 4, dx, dy, dz);
}

// A 32 x 32 test card: two-tone checks, a bright border on two sides and an "F" that shows
// which way u and v run.
void MakeTestCard(TextureBanks& textures) {
  auto& t = textures.large[3];
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      uint8_t c = ((x / 8 + y / 8) % 2 == 0) ? 150 : 175;
      if (x == 0 || y == 0) c = 40;
      const bool stem = x >= 8 && x <= 11 && y >= 6 && y <= 25;
      const bool top = y >= 6 && y <= 9 && x >= 8 && x <= 23;
      const bool bar = y >= 14 && y <= 17 && x >= 8 && x <= 19;
      if (stem || top || bar) c = 95;
      t[y * 32 + x] = c;
    }
  }
}

TEST(Golden, ShadedQuad) {
  Scene s;
  Points points = {-120, -90, 0, 120, -90, 0, 120, 90, 0, -120, 90, 0};
  Axes axes{};
  Pose(s.gfx, points, axes, 20, 30, 10, 10, 0, 520);
  s.Draw(testing::ShadedDescriptorOf({16, 80, 140, 200}), points);
  ExpectMatchesGolden("shaded_quad", s.frame);
}

TEST(Golden, TexturedQuadAtASteepAngle) {
  Scene s;
  MakeTestCard(s.textures);
  Points points = {-150, -100, 0, 150, -100, 0, 150, 100, 0, -150, 100, 0};
  Axes axes = {100, 0, 0, 0, 100, 0};  // a 32-texel card repeats every 200 units
  Pose(s.gfx, points, axes, 0, 6, 52, 0, 0, 480);
  s.Draw(testing::TexturedDescriptorOf(TextureBank::kLarge, 3), points, axes);
  ExpectMatchesGolden("textured_steep", s.frame);
}

TEST(Golden, ThroughTheNearPlaneAndPastTheScreenEdges) {
  Scene s;
  MakeTestCard(s.textures);
  // A floor running from behind the viewer into the distance, wider than the view...
  Points floor = {-900, 0, -300, 900, 0, -300, 900, 0, 1600, -900, 0, 1600};
  Axes floorAxes = {60, 0, 0, 0, 0, 60};
  Pose(s.gfx, floor, floorAxes, 8, 0, 20, 0, 70, 0);
  s.Draw(testing::TexturedDescriptorOf(TextureBank::kLarge, 3), floor, floorAxes);
  // ...and a shaded wall leaning through the near plane across the whole width.
  Points wall = {-700, -160, 2, 700, -160, 2, 700, -20, 400, -700, -20, 400};
  Axes none{};
  Pose(s.gfx, wall, none, 250, 0, 0, 0, 0, 0);
  s.Draw(testing::ShadedDescriptorOf({20, 60, 230, 120}), wall);
  ExpectMatchesGolden("near_and_edges", s.frame);
}

}  // namespace
}  // namespace kelvo
