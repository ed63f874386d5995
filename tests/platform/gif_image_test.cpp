#include "platform/gif_image.h"

#include <gtest/gtest.h>

#include <vector>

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

}  // namespace
}  // namespace kelvo
