// Placeholders until the model files land; deleted by their implementation.
#include "model/files.h"

namespace kelvo {
bool LoadActor(Actor&, const TextureBanks&, const std::string&, std::string*) {
  return true;
}
bool SaveActor(const Actor&, const TextureBanks&, const std::string&, std::string*) {
  return true;
}
int LoadTextures(TextureBanks&, const std::string&) {
  return 0;
}
bool ReadPalette(Palette&, const std::string&, std::string*) {
  return true;
}
}  // namespace kelvo
