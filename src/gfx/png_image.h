// Indexed PNG output for screenshots, exported tiles and contact sheets.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kelvo {

// Writes a width x height picture of palette indices (row-major) as an 8-bit indexed PNG.
// `registers` are 256 x (red, green, blue) 6-bit colour-register values, widened to 8 bits as
// (v << 2) | (v >> 4). With transparentIndex in 0..255 that colour is fully transparent.
bool WriteIndexedPng(const std::string& path, int width, int height, const uint8_t* pixels,
                     const std::array<uint8_t, 768>& registers, int transparentIndex,
                     std::string* error);

// 6-bit colour register value widened to 8 bits.
inline uint8_t Widen6(uint8_t v) {
  v &= 63;
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

}  // namespace kelvo
