/*
 * Writes an 8-bit palette PNG with libpng, turning libpng's errors into a message and a false
 * result. OnPngError stores the message in the PngFailure passed as the error pointer, then jumps
 * back to the setjmp in WriteIndexedPng; warnings are dropped. On any failure after the file is
 * opened, including a failed fclose, the partly written file is removed.
 */
#include "gfx/png_image.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kelvo {

namespace {

struct PngFailure {
  std::string message;
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  failure->message = message;
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace

bool WriteIndexedPng(const std::string& path, int width, int height, const uint8_t* pixels,
                     const std::array<uint8_t, 768>& registers, int transparentIndex,
                     std::string* error) {
  // Checked before fopen, so an empty picture leaves no file behind.
  if (width <= 0 || height <= 0) {
    if (error) *error = path + ": cannot write an empty picture";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  PngFailure failure;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    if (error) *error = path + ": out of memory";
    return false;
  }
  std::vector<png_color> colours(256);
  for (int i = 0; i < 256; ++i) {
    colours[i] = {Widen6(registers[3 * i]), Widen6(registers[3 * i + 1]),
                  Widen6(registers[3 * i + 2])};
  }
  std::vector<png_byte> alpha;
  if (transparentIndex >= 0 && transparentIndex < 256) {
    // The tRNS entries run only up to the transparent index. Colours after it stay opaque by PNG's
    // rule, and every earlier one gets 255. For example, index 255 gives 256 entries with only the
    // last set to 0.
    alpha.assign(static_cast<size_t>(transparentIndex) + 1, 255);
    alpha[static_cast<size_t>(transparentIndex)] = 0;
  }
  // This is volatile so that a value set before a longjmp is still reliable once setjmp has
  // returned.
  volatile bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours.data(), 256);
    if (!alpha.empty()) {
      png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      png_write_row(png, pixels + static_cast<size_t>(y) * static_cast<size_t>(width));
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // A close error counts only when writing succeeded, so an earlier libpng message is not
  // overwritten.
  if (std::fclose(file) != 0 && ok) {
    failure.message = std::strerror(errno);
    ok = false;
  }
  if (!ok && error) *error = path + ": " + failure.message;
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace kelvo
