// Helpers shared by the model tests: whole-file access and a rich Actor that exercises every
// field the files carry.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "../support/temp_folder.h"
#include "model/actor.h"

namespace kelvo::test {

// Truncates and writes in binary, so the bytes land as given with no newline translation; the
// ASSERT inside this void helper ends only the helper, not the calling test.
inline void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadFile(const std::string& path) {
  return testing::ReadWholeFile(path);
}

// Deterministic values that reach the ends of every field's range.
class Sequence {
 public:
  // The same seed always gives the same values, so a RichActor seed names one fixed Actor.
  explicit Sequence(uint32_t seed) : state_(seed) {}
  uint32_t Next() {
    // Unsigned arithmetic wraps modulo 2^32, so this multiply-add step is defined for every state.
    state_ = state_ * 1664525u + 1013904223u;
    // The low 8 bits are dropped, leaving 24-bit values, since the low bits of such a step repeat
    // with short periods.
    return state_ >> 8;
  }
  int16_t Word() {
    static constexpr int16_t kEdges[] = {-32768, 32767, -1, 0, 9999, -9999};
    const uint32_t r = Next();
    // About one value in five picks an edge value: r = 10 gives 10 % 5 == 0 and index (10 / 5) % 6
    // = 2, so -1; other values keep the low 16 bits of r.
    return r % 5 == 0 ? kEdges[(r / 5) % 6] : static_cast<int16_t>(r);
  }
  // The low 8 bits, so every value from 0 to 255 can come out.
  uint8_t Byte() { return static_cast<uint8_t>(Next()); }

 private:
  uint32_t state_;
};

// An Actor with every table filled: full and empty Limbs, every polygon kind (including 3 and
// 255), 1 to 4 points, textures from both banks, and angles over the whole 0..255.
inline std::unique_ptr<Actor> RichActor(uint32_t seed = 1) {
  auto actor = std::make_unique<Actor>();
  Sequence r(seed);
  actor->settings.modelViewZ = 3100;
  actor->settings.modelViewY = -0x1F;
  actor->settings.firstExportFrame = 14;
  actor->settings.endExportFrame = 52;
  actor->settings.firstTileNumber = 3584;
  actor->settings.firstTileSlot = 7;
  for (LimbDefinition& limb : actor->limbs) {
    limb.joint = {r.Word(), r.Word(), r.Word()};
    limb.carried = {r.Byte(), r.Byte(), r.Byte()};
  }
  for (int frame = 0; frame < kFrameCount; ++frame) {
    actor->frameOffset[frame] = {r.Word(), r.Word(), r.Word()};
    for (int limb = 0; limb < kLimbCount; ++limb) {
      actor->pose[limb][frame] = {r.Byte(), r.Byte(), r.Byte()};
    }
  }
  static constexpr uint8_t kKinds[] = {kShaded, kTextured16, kTextured32, 3, 255};
  for (int limb = 0; limb < kLimbCount; ++limb) {
    // Limb 0 is full, limb 5 has none, and every other limb has 1 + 3 × limb polygons: limb 2 has
    // 7.
    const int count = limb == 0 ? kMaxPolygons : limb == 5 ? 0 : 1 + limb * 3;
    actor->polygonCount[limb] = static_cast<uint8_t>(count);
    for (int j = 0; j < count; ++j) {
      // (limb + j) % 5 steps through the five kinds, starting at a different one in each limb.
      const uint8_t kind = kKinds[(limb + j) % 5];
      // 1 to 4 points, the range a mesh file accepts.
      const int points = 1 + static_cast<int>(r.Next() % 4);
      Polygon& p = actor->polygons[limb][j];
      p.textureScale = r.Byte();
      p.pointCount = static_cast<int8_t>(points);
      // Only the used points are set; the rest keep their defaults, which FirstDifference ignores.
      for (int k = 0; k < points; ++k) p.points[k] = {r.Word(), r.Word(), r.Word()};
      p.alp = r.Byte();
      p.bet = r.Byte();
      p.gam = r.Byte();
      actor->kinds[limb][j] = kind;
      if (kind == kTextured16 || kind == kTextured32) {
        // Texture numbers 0..9, the range the mesh loader accepts; the bank follows the kind.
        const TextureRef ref{kind == kTextured16 ? TextureBank::kSmall : TextureBank::kLarge,
                             static_cast<uint8_t>(r.Next() % 10)};
        actor->descriptors[limb][j] = TexturedDescriptor(static_cast<PolygonKind>(kind), ref);
      } else {
        // Every other kind, 3 and 255 included, gets a shaded descriptor, as the mesh loader gives
        // them.
        actor->descriptors[limb][j] =
            ShadedDescriptor(points, {r.Byte(), r.Byte(), r.Byte(), r.Byte()});
      }
    }
  }
  return actor;
}

// Compares everything the files carry; returns the first difference, or "" when equal.
inline std::string FirstDifference(const Actor& a, const Actor& b) {
  // The checks go in a fixed order, so the name returned is the first differing field in that
  // order.
  if (!(a.settings == b.settings)) return "settings";
  for (int limb = 0; limb < kLimbCount; ++limb) {
    const std::string at = " of limb " + std::to_string(limb);
    if (!(a.limbs[limb] == b.limbs[limb])) return "definition" + at;
    if (a.pose[limb] != b.pose[limb]) return "pose" + at;
    if (a.polygonCount[limb] != b.polygonCount[limb]) return "polygon count" + at;
    // Only polygon slots below the count are compared; slots past it are not stored in the files.
    for (int j = 0; j < a.polygonCount[limb]; ++j) {
      const std::string slot = " of polygon " + std::to_string(j) + at;
      if (a.kinds[limb][j] != b.kinds[limb][j]) return "kind" + slot;
      if (!(a.descriptors[limb][j] == b.descriptors[limb][j])) return "descriptor" + slot;
      Polygon pa = a.polygons[limb][j];
      Polygon pb = b.polygons[limb][j];
      // Points past the count are not stored in a mesh file, so both copies clear them before
      // comparing.
      for (int k = pa.pointCount; k < kMaxPoints; ++k) pa.points[k] = pb.points[k] = {};
      if (!(pa == pb)) return "polygon" + slot;
    }
  }
  if (a.frameOffset != b.frameOffset) return "frame offsets";
  return "";
}

inline std::string ActorFileText(const char* outputName = "tiles020.art") {
  return std::string("ViewZ\t4700\nViewY\t-220\nFirst\t0\nEnd\t38\nTile\t5120\nSlot\t0\nOutput\t") +
         outputName + "\n";
}

}  // namespace kelvo::test
