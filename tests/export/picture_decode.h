// Reads the export's pictures back with the libraries that decode them for everyone else: indexed
// PNGs with libpng, animated GIFs with giflib.
#pragma once

#include <gif_lib.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *why = path + ": cannot open";
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    *why = path + ": not a readable PNG";
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
      png_get_bit_depth(png, info) != 8) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    *why = path + ": not an 8-bit indexed PNG";
    return false;
  }
  picture.width = static_cast<int>(png_get_image_width(png, info));
  picture.height = static_cast<int>(png_get_image_height(png, info));
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  picture.colours.clear();
  for (int i = 0; i < count; ++i)
    picture.colours.push_back({colours[i].red, colours[i].green, colours[i].blue});
  png_bytep alpha = nullptr;
  int alphaCount = 0;
  picture.alpha.clear();
  if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) != 0)
    picture.alpha.assign(alpha, alpha + alphaCount);
  picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, 0);
  for (int y = 0; y < picture.height; ++y)
    png_read_row(png, picture.pixels.data() + static_cast<size_t>(y) * picture.width, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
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

// A GIF whose every frame covers the whole canvas, uninterlaced. False with `why` set otherwise.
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
    if (d.Left != 0 || d.Top != 0 || d.Width != gif->SWidth || d.Height != gif->SHeight ||
        d.Interlace || d.ColorMap != nullptr) {
      return fail("frame " + std::to_string(i) + " is not the whole canvas in the one colours");
    }
    animation.frames.emplace_back(image.RasterBits,
                                  image.RasterBits + static_cast<size_t>(d.Width) * d.Height);
    GraphicsControlBlock control{};
    if (DGifSavedExtensionToGCB(gif, i, &control) != GIF_OK)
      return fail("frame " + std::to_string(i) + " has no graphics control");
    animation.controls.push_back(control);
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
