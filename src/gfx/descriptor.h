// How a polygon is drawn: its RenderDescriptor and the texture banks a descriptor's texture
// reference names. Shared by the rasterizer and the Actor's tables.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo {

enum DescriptorKind : int16_t { kFlatFill = 3, kShadedFill = 4, kTextureFill = 5 };

// Which texture a TextureFill descriptor uses: a bank and an entry, so the number saved
// in a mesh file is always the one that was loaded.
enum class TextureBank : uint8_t { kNone = 0, kSmall = 1, kLarge = 2 };
struct TextureRef {
  TextureBank bank = TextureBank::kNone;
  uint8_t index = 0;  // 0..9
  bool operator==(const TextureRef&) const = default;
};

struct RenderDescriptor {
  int16_t kind = 0;  // DescriptorKind
  int16_t flatColour = 0;
  TextureRef texture;
  int16_t sizeShift = 0;   // 4: 16 x 16, 5: 32 x 32
  int16_t coordShift = 0;  // 4 for every textured Polygon
  int16_t uAxis = 0;       // word position of U in the TextureAxes list
  int16_t vAxis = 0;       // word position of V
  int16_t vertexCount = 0;
  // n + 1 entries (the last repeats the first) of kind - 2 words each.
  std::array<int16_t, 15> entries{};
  bool operator==(const RenderDescriptor&) const = default;
};

constexpr int kTextureCount = 10;
struct TextureBanks {
  // Row by row: pixel (x, y) at y * size + x.
  std::array<std::array<uint8_t, 16 * 16>, kTextureCount> small{};
  std::array<std::array<uint8_t, 32 * 32>, kTextureCount> large{};
};

// The texels a descriptor's texture reference names, or nullptr for none.
const uint8_t* TexturePixels(const TextureBanks& banks, TextureRef ref);

}  // namespace kelvo
