// Animated GIF output for the export's previews.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/video.h"

namespace kelvo {

// Row y of frame `frame`: `width` palette indices, read before the next call.
using GifRow = std::function<const uint8_t*(int frame, int y)>;

// A looping animation of frameCount pictures of width x height palette indices, handed over a row
// at a time, each shown for delayCentiseconds, as the bytes of a GIF89a file. `registers` are the
// 6-bit colour-register values, widened with Widen6, as the one colour table. With
// transparentIndex in 0..255 that colour is transparent, and each frame is cleared before the
// next is drawn, so no frame shows through the next one's transparent pixels. False with `error`
// saying why.
// With `box`, each frame is stored as the part of the canvas the box gives for it (every pixel
// outside it being transparentIndex): the same animation in fewer pixels. A box outside the
// canvas or empty is stored as one transparent pixel in the corner.
struct GifBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};
using GifFrameBox = std::function<GifBox(int frame)>;
bool EncodeAnimatedGif(int width, int height, int frameCount, const GifRow& row,
                       const ColourRegisters& registers, int transparentIndex,
                       int delayCentiseconds, std::string* gif, std::string* error,
                       const GifFrameBox& box = nullptr);

}  // namespace kelvo
