/*
 * Resolves a texture reference to its bank's texels, giving nullptr for an index past the banks or
 * the bank kNone.
 */
#include "gfx/descriptor.h"

namespace kelvo {

const uint8_t* TexturePixels(const TextureBanks& banks, TextureRef ref) {
  if (ref.index >= kTextureCount) return nullptr;
  switch (ref.bank) {
    case TextureBank::kSmall:
      return banks.small[ref.index].data();
    case TextureBank::kLarge:
      return banks.large[ref.index].data();
    case TextureBank::kNone:
      break;
  }
  return nullptr;
}

}  // namespace kelvo
