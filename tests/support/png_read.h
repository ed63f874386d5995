// Reads a PNG back the way the tests look at one: size, colour type, palette and, for an 8-bit
// palette picture, the raw palette indices row by row.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kelvo::testing {

struct PngPicture {
  int width = 0;
  int height = 0;
  int colourType = -1;
  int bitDepth = 0;
  std::vector<png_color> palette;
  std::vector<uint8_t> alpha;    // tRNS: the alpha of the first colours
  std::vector<uint8_t> indices;  // empty unless an 8-bit palette picture
  std::vector<uint8_t> rgba;     // empty unless an 8-bit RGBA picture: 4 bytes a pixel
};

// Reads from an open file; the file is closed by the caller, outside the reach of libpng's
// error jump.
inline PngPicture ReadPngFrom(std::FILE* file) {
  PngPicture picture;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return PngPicture{};
  }
  png_init_io(png, file);
  png_read_info(png, info);
  picture.width = static_cast<int>(png_get_image_width(png, info));
  picture.height = static_cast<int>(png_get_image_height(png, info));
  picture.colourType = png_get_color_type(png, info);
  picture.bitDepth = png_get_bit_depth(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colours, &count) != 0) {
    picture.palette.assign(colours, colours + count);
  }
  png_bytep alpha = nullptr;
  int alphaCount = 0;
  if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) != 0) {
    picture.alpha.assign(alpha, alpha + alphaCount);
  }
  if (picture.colourType == PNG_COLOR_TYPE_PALETTE && picture.bitDepth == 8) {
    picture.indices.resize(static_cast<size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
      png_read_row(png, picture.indices.data() + static_cast<size_t>(y) * picture.width, nullptr);
    }
  } else if (picture.colourType == PNG_COLOR_TYPE_RGB_ALPHA && picture.bitDepth == 8) {
    picture.rgba.resize(static_cast<size_t>(picture.width) * picture.height * 4);
    for (int y = 0; y < picture.height; ++y) {
      png_read_row(png, picture.rgba.data() + static_cast<size_t>(y) * picture.width * 4, nullptr);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return picture;
}

// An empty picture (width 0) when the file cannot be opened or is not a PNG.
inline PngPicture ReadPng(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return PngPicture{};
  PngPicture picture = ReadPngFrom(file);
  std::fclose(file);
  return picture;
}

}  // namespace kelvo::testing
