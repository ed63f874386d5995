// Indexed PNG output for screenshots, exported tiles and contact sheets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/video.h"

namespace kelvo {

// A width x height picture of palette indices (row-major) as the bytes of an 8-bit indexed PNG.
// `registers` are the 6-bit colour-register values, widened with Widen6. With transparentIndex in
// 0..255 that colour is fully transparent. False with `error` saying why.
bool EncodeIndexedPng(int width, int height, const uint8_t* pixels,
                      const ColourRegisters& registers, int transparentIndex, std::string* png,
                      std::string* error);

// Row y of a picture: `width` palette indices, read before the next call.
using PngRow = std::function<const uint8_t*(int y)>;

// The same, with the picture handed over a row at a time, so a large one never needs to be held
// whole.
bool EncodeIndexedPngRows(int width, int height, const PngRow& row,
                          const ColourRegisters& registers, int transparentIndex, std::string* png,
                          std::string* error);

// How EncodePngRows stores the palette indices it is handed: as they are, with the palette
// (transparentIndex transparent), or as red, green, blue and alpha bytes (transparentIndex fully
// transparent black, every other colour opaque).
enum class PngPixels { kIndexed, kRgba };
// kSmall packs as tightly as zlib's default does; kFast runs of one colour only, several times
// quicker and nearly as small for pictures of flat colours (the atlases, zoomed or not).
enum class PngPacking { kSmall, kFast };
bool EncodePngRows(int width, int height, const PngRow& row, const ColourRegisters& registers,
                   int transparentIndex, PngPixels pixels, std::string* png, std::string* error,
                   PngPacking packing = PngPacking::kSmall);

// The same picture replacing the file at `path` (see ReplaceFile); errors name the path.
bool WriteIndexedPng(const std::string& path, int width, int height, const uint8_t* pixels,
                     const ColourRegisters& registers, int transparentIndex, std::string* error);

}  // namespace kelvo
