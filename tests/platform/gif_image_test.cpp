#include "platform/gif_image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "../export/picture_decode.h"
#include "../support/temp_folder.h"

namespace kelvo {
namespace {

// Pictures a GIF cannot hold are refused with the reason, never handed to the library.
TEST(GifImage, RefusesWhatAGifCannotHold) {
  struct Case {
    int width, height, frames, delay;
    const char* says;
  };
  const Case cases[] = {
      {0, 4, 1, 10, "cannot write a picture of 0 x 4"},
      {4, -1, 1, 10, "cannot write a picture of 4 x -1"},
      {70000, 4, 1, 10, "cannot write a picture of 70000 x 4"},
      {4, 4, 0, 10, "cannot write an animation without frames"},
      {4, 4, 1, 70000, "frame delay out of range"},
  };
  const std::vector<uint8_t> row(8, 3);
  const ColourRegisters registers{};
  for (const Case& c : cases) {
    std::string gif = "stale", error;
    EXPECT_FALSE(EncodeAnimatedGif(
        c.width, c.height, c.frames, [&](int, int) { return row.data(); }, registers, 255, c.delay,
        &gif, &error));
    EXPECT_EQ(error, c.says);
    EXPECT_EQ(gif, "");
  }
  std::string gif, error;
  ASSERT_TRUE(EncodeAnimatedGif(
      4, 4, 2, [&](int, int) { return row.data(); }, registers, 255, 10, &gif, &error))
      << error;
  EXPECT_EQ(gif.substr(0, 6), "GIF89a");
  EXPECT_EQ(gif.back(), ';');  // the trailer: the file is complete
}

// Frames stored as their boxes alone are seen as the whole pictures on a clear canvas; a box
// that is empty or reaches outside the canvas is stored as one transparent pixel.
TEST(GifImage, FramesStoredAsTheirBoxesAreSeenWhole) {
  constexpr int kWidth = 6, kHeight = 4;
  // Frame f: colour f + 1 on the box's pixels, 255 elsewhere.
  const GifBox boxes[] = {{1, 1, 3, 2}, {0, 0, kWidth, kHeight}, {}, {4, 2, 3, 1}};
  std::vector<std::vector<uint8_t>> pictures;
  for (int f = 0; f < 4; ++f) {
    const GifBox& b = boxes[f];
    const bool inside = b.width > 0 && b.left + b.width <= kWidth;
    std::vector<uint8_t> picture(kWidth * kHeight, 255);
    for (int y = b.top; inside && y < b.top + b.height; ++y) {
      for (int x = b.left; x < b.left + b.width; ++x) picture[y * kWidth + x] = f + 1;
    }
    pictures.push_back(picture);
  }
  std::string gif, error;
  ASSERT_TRUE(EncodeAnimatedGif(
      kWidth, kHeight, 4, [&](int f, int y) { return pictures[f].data() + y * kWidth; },
      ColourRegisters{}, 255, 10, &gif, &error, [&](int f) { return boxes[f]; }))
      << error;
  const testing::TempFolder temp("gif-boxes");
  const std::string path = (temp.path() / "boxes.gif").string();
  std::ofstream(path, std::ios::binary) << gif;
  testing::GifAnimation read;
  ASSERT_TRUE(testing::ReadGif(path, read, &error)) << error;
  ASSERT_EQ(read.frames.size(), 4u);
  EXPECT_EQ(read.frames[0], pictures[0]);
  EXPECT_EQ(read.frames[1], pictures[1]);
  EXPECT_EQ(read.frames[2], std::vector<uint8_t>(kWidth * kHeight, 255));
  EXPECT_EQ(read.frames[3], std::vector<uint8_t>(kWidth * kHeight, 255));
}

}  // namespace
}  // namespace kelvo
