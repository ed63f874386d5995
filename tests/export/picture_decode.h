// Reads the export's pictures back with the libraries that decode them for everyone else: indexed
// PNGs with libpng (through the tests' one PNG reader), animated GIFs with giflib.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../support/png_read.h"

namespace kelvo::testing {

using Rgb = std::array<uint8_t, 3>;

struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // row by row
  std::vector<Rgb> colours;
  std::vector<uint8_t> alpha;  // tRNS: the alpha of the first colours
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// An 8-bit palette PNG as it is stored: indices, not colours. False with `why` set otherwise.
inline bool ReadIndexedPng(const std::string& path, IndexedPicture& picture, std::string* why) {
  const PngPicture png = ReadPng(path);
  if (png.width == 0) {
    *why = path + ": cannot open, or not a readable PNG";
    return false;
  }
  if (png.indices.empty()) {
    *why = path + ": not an 8-bit indexed PNG";
    return false;
  }
  picture.width = png.width;
  picture.height = png.height;
  picture.pixels = png.indices;
  picture.colours.clear();
  for (const png_color& c : png.palette) picture.colours.push_back({c.red, c.green, c.blue});
  picture.alpha = png.alpha;
  return true;
}

struct GifAnimation {
  int width = 0;
  int height = 0;
  std::vector<Rgb> colours;  // the one colour table
  bool loopsForever = false;
  std::vector<std::vector<uint8_t>> frames;  // each the whole canvas, row by row
  std::vector<GraphicsControlBlock> controls;
};

// An uninterlaced GIF in one colour table, every frame shown on a clear canvas (each disposed
// to the background before the next): each frame as it is seen, the whole canvas, its pixels
// outside the stored part the transparent colour. False with `why` set otherwise.
inline bool ReadGif(const std::string& path, GifAnimation& animation, std::string* why) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) {
    *why = path + ": " + GifErrorString(error);
    return false;
  }
  auto fail = [&](const std::string& what) {
    DGifCloseFile(gif, &error);
    *why = path + ": " + what;
    return false;
  };
  if (DGifSlurp(gif) != GIF_OK) return fail(GifErrorString(gif->Error));
  animation = {};
  animation.width = gif->SWidth;
  animation.height = gif->SHeight;
  if (gif->SColorMap != nullptr) {
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType& c = gif->SColorMap->Colors[i];
      animation.colours.push_back({c.Red, c.Green, c.Blue});
    }
  }
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    if (d.Left < 0 || d.Top < 0 || d.Left + d.Width > gif->SWidth ||
        d.Top + d.Height > gif->SHeight || d.Interlace || d.ColorMap != nullptr) {
      return fail("frame " + std::to_string(i) + " is not within the canvas in the one colours");
    }
    GraphicsControlBlock control{};
    if (DGifSavedExtensionToGCB(gif, i, &control) != GIF_OK)
      return fail("frame " + std::to_string(i) + " has no graphics control");
    animation.controls.push_back(control);
    if (control.TransparentColor == NO_TRANSPARENT_COLOR &&
        (d.Width != gif->SWidth || d.Height != gif->SHeight)) {
      return fail("frame " + std::to_string(i) + " is part of an opaque canvas");
    }
    std::vector<uint8_t> seen(static_cast<size_t>(gif->SWidth) * gif->SHeight,
                              static_cast<uint8_t>(control.TransparentColor));
    for (int y = 0; y < d.Height; ++y) {
      std::copy_n(image.RasterBits + static_cast<size_t>(y) * d.Width, d.Width,
                  seen.begin() + static_cast<ptrdiff_t>(d.Top + y) * gif->SWidth + d.Left);
    }
    animation.frames.push_back(std::move(seen));
    // The loop is the application block "NETSCAPE2.0" and its sub-block 1, count (0: for ever).
    for (int b = 0; b + 1 < image.ExtensionBlockCount; ++b) {
      const ExtensionBlock& name = image.ExtensionBlocks[b];
      const ExtensionBlock& data = image.ExtensionBlocks[b + 1];
      if (name.Function == APPLICATION_EXT_FUNC_CODE && name.ByteCount == 11 &&
          std::memcmp(name.Bytes, "NETSCAPE2.0", 11) == 0 &&
          data.Function == CONTINUE_EXT_FUNC_CODE && data.ByteCount == 3 && data.Bytes[0] == 1 &&
          data.Bytes[1] == 0 && data.Bytes[2] == 0) {
        animation.loopsForever = true;
      }
    }
  }
  DGifCloseFile(gif, &error);
  return true;
}

}  // namespace kelvo::testing
