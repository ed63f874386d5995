// Writes a palette-indexed picture as an 8-bit indexed PNG.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kelvo {

// A 6-bit colour-register value (low 6 bits used) stretched to 8 bits: 63 becomes 255.
constexpr uint8_t ExpandSixBit(uint8_t v) {
  v &= 0x3F;
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// `registers`: 256 x (red, green, blue) 6-bit values. Written to a temporary file and renamed
// into place, so a failed write never destroys an existing picture. False with `error` naming
// the file and the reason.
bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                     const std::array<uint8_t, 768>& registers, std::string* error);

}  // namespace kelvo
