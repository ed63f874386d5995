/*
 * Encodes pictures of palette indices as PNG bytes in memory, either as an indexed PNG with the
 * palette and an optional transparent entry, or expanded to red, green, blue and alpha.
 * EncodeIndexedPng and EncodeIndexedPngRows both hand over to EncodePngRows, which asks a callback
 * for one row at a time. libpng's error and write hooks share one PngOutput: written bytes go into
 * the caller's string and the error text into its message. WriteIndexedPng encodes first and
 * passes the finished bytes to ReplaceFile, so a failed encoding never touches the file.
 */
#include "platform/png_image.h"

#include <png.h>
#include <zlib.h>

#include <vector>

#include "platform/file_replace.h"

namespace kelvo {

namespace {

// Registered with libpng both as the error pointer and as the io pointer; `bytes` is the caller's
// output string, `message` the text of the last libpng error.
struct PngOutput {
  std::string* bytes = nullptr;
  std::string message;
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* output = static_cast<PngOutput*>(png_get_error_ptr(png));
  // The message is kept before the longjmp, which returns control to the setjmp in EncodePngRows,
  // where it becomes the caller's error.
  output->message = message;
  png_longjmp(png, 1);
}

// Warnings are dropped; only errors stop the encoding.
void OnPngWarning(png_structp, png_const_charp) {}

void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
  output->bytes->append(reinterpret_cast<const char*>(data), size);
}

void OnPngFlush(png_structp) {}

}  // namespace

bool EncodeIndexedPng(int width, int height, const uint8_t* pixels,
                      const ColourRegisters& registers, int transparentIndex, std::string* png,
                      std::string* error) {
  return EncodeIndexedPngRows(
      width, height,
      [&](int y) { return pixels + static_cast<size_t>(y) * static_cast<size_t>(width); },
      registers, transparentIndex, png, error);
}

bool EncodeIndexedPngRows(int width, int height, const PngRow& row,
                          const ColourRegisters& registers, int transparentIndex, std::string* png,
                          std::string* error) {
  return EncodePngRows(width, height, row, registers, transparentIndex, PngPixels::kIndexed, png,
                       error);
}

bool EncodePngRows(int width, int height, const PngRow& row, const ColourRegisters& registers,
                   int transparentIndex, PngPixels pixels, std::string* png, std::string* error,
                   PngPacking packing) {
  // Bytes are only ever appended by OnPngWrite, so the output starts empty.
  png->clear();
  if (width <= 0 || height <= 0) {
    if (error) *error = "cannot write an empty picture";
    return false;
  }
  PngOutput output{png, {}};
  png_structp writer =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, OnPngError, OnPngWarning);
  png_infop info = writer ? png_create_info_struct(writer) : nullptr;
  if (writer == nullptr || info == nullptr) {
    // info is null or was never made here, so only the writer is freed.
    png_destroy_write_struct(&writer, nullptr);
    if (error) *error = "out of memory";
    return false;
  }
  std::vector<png_color> colours(256);
  for (int i = 0; i < 256; ++i) {
    colours[i] = {Widen6(registers[3 * i]), Widen6(registers[3 * i + 1]),
                  Widen6(registers[3 * i + 2])};
  }
  std::vector<png_byte> alpha;
  if (transparentIndex >= 0 && transparentIndex < 256) {
    // The transparency table only needs entries up to the transparent index; the earlier ones are
    // 255 (opaque). With transparentIndex 3 it is {255, 255, 255, 0}, and entries past its end
    // count as opaque in PNG. -1 or 256 gives no table.
    alpha.assign(static_cast<size_t>(transparentIndex) + 1, 255);
    alpha[static_cast<size_t>(transparentIndex)] = 0;
  }
  // volatile keeps the value reliable after a longjmp back to the setjmp below.
  volatile bool ok = false;
  // setjmp returns 0 on the first pass; a libpng error jumps back with non-zero, skipping to the
  // cleanup with ok still false.
  if (setjmp(png_jmpbuf(writer)) == 0) {
    png_set_write_fn(writer, &output, OnPngWrite, OnPngFlush);
    const bool rgba = pixels == PngPixels::kRgba;
    png_set_IHDR(writer, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!rgba) {
      png_set_PLTE(writer, info, colours.data(), 256);
      if (!alpha.empty()) {
        png_set_tRNS(writer, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
      }
    }
    if (packing == PngPacking::kFast) {
      // Run-length compression without row filters, as described for kFast.
      png_set_compression_strategy(writer, Z_RLE);
      png_set_filter(writer, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    }
    png_write_info(writer, info);
    // One row's worth of RGBA bytes (width * 4), reused for every row; it stays empty in indexed
    // mode.
    std::vector<png_byte> expanded(rgba ? static_cast<size_t>(width) * 4 : 0);
    for (int y = 0; y < height; ++y) {
      // The row pointer is used up before row(y + 1) is asked for, as PngRow allows.
      const uint8_t* indices = row(y);
      if (!rgba) {
        png_write_row(writer, indices);
        continue;
      }
      for (int x = 0; x < width; ++x) {
        png_byte* out = &expanded[static_cast<size_t>(x) * 4];
        // The byte index is compared with an int, so a transparentIndex outside 0..255 such as -1
        // never matches and every pixel stays opaque.
        if (indices[x] == transparentIndex) {
          out[0] = out[1] = out[2] = out[3] = 0;
        } else {
          const png_color& c = colours[indices[x]];
          out[0] = c.red;
          out[1] = c.green;
          out[2] = c.blue;
          out[3] = 255;
        }
      }
      png_write_row(writer, expanded.data());
    }
    png_write_end(writer, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&writer, &info);
  // The message is filled only by OnPngError, so it is empty unless libpng reported an error.
  if (!ok && error) *error = output.message;
  return ok;
}

bool WriteIndexedPng(const std::string& path, int width, int height, const uint8_t* pixels,
                     const ColourRegisters& registers, int transparentIndex, std::string* error) {
  std::string png;
  std::string why;
  if (!EncodeIndexedPng(width, height, pixels, registers, transparentIndex, &png, &why)) {
    // The encoder's reason is prefixed with the path, matching the errors ReplaceFile gives.
    if (error) *error = path + ": " + why;
    return false;
  }
  return ReplaceFile(path, png, error);
}

}  // namespace kelvo
