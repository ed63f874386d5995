/*
 * Writes a picture of palette indices to a PNG file without ever leaving a half-written file at
 * the target path. WriteIndexedPng turns 256 six-bit register triples into 8-bit colours and has
 * WritePngStream encode into a temporary file beside the target. It then flushes and closes that
 * file and renames it over the path; on any failure it removes the temporary and reports the path
 * with a reason. WritePngStream holds only C objects because libpng, without its own handlers,
 * reports errors by a longjmp back to the setjmp.
 */
#include "platform/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kelvo {

namespace {

// Kept free of C++ objects with destructors: libpng reports errors by longjmp.
bool WritePngStream(std::FILE* file, const uint8_t* pixels, int width, int height,
                    const png_color* colours) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp returns non-zero when libpng jumps back after an error, so a missing info struct and
  // any later libpng error both end here, freeing the structs and returning false.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // Bit depth 8 with a palette means one byte per pixel, so each row is exactly `width` bytes of
  // `pixels`.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // The row offset is computed in size_t, so y * width cannot overflow int on a large picture.
    png_write_row(png, pixels + static_cast<size_t>(y) * static_cast<size_t>(width));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                     const std::array<uint8_t, 768>& registers, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = path + ": " + why;
    return false;
  };
  if (width <= 0 || height <= 0) return fail("empty picture");
  png_color colours[256];
  for (int i = 0; i < 256; ++i) {
    // Entry i takes register bytes 3i, 3i+1 and 3i+2 (entry 2 uses bytes 6, 7 and 8); ExpandSixBit
    // maps 63 to 255 and 32 to 130.
    colours[i].red = ExpandSixBit(registers[3 * i]);
    colours[i].green = ExpandSixBit(registers[3 * i + 1]);
    colours[i].blue = ExpandSixBit(registers[3 * i + 2]);
  }
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return fail(std::strerror(errno));
  bool written = WritePngStream(file, pixels, width, height, colours);
  // errno is read straight after fflush, before fclose can change it.
  int flushError = std::fflush(file) != 0 ? errno : 0;
  bool closed = std::fclose(file) == 0;
  if (!written || flushError != 0 || !closed) {
    std::remove(temporary.c_str());
    // The reason is the flush error when there was one; an encoding or close failure gets the
    // generic text.
    return fail(flushError != 0 ? std::strerror(flushError) : "cannot write the picture");
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    // errno is saved before remove, which can overwrite it.
    int renameError = errno;
    std::remove(temporary.c_str());
    return fail(std::strerror(renameError));
  }
  return true;
}

}  // namespace kelvo
