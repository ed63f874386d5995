// The Actor: every table of the one humanoid being edited, sized as the files and the
// renderer expect. Plain fixed-size data; loading overwrites it in place.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/descriptor.h"

namespace kelvo {

constexpr int kLimbCount = 17;
constexpr int kMaxPolygons = 127;
constexpr int kMaxPoints = 4;
constexpr int kFrameCount = 52;
constexpr int kPointScale = 5;
constexpr int kWaist = 13;

struct LimbInfo {
  const char* displayName;       // "Right Bicep"
  const char* fileLabel;         // "R_Bicep", starts the Limb's lines in defines.dat / animat.dat
  const char* meshFile;          // "uar.dat"
  std::array<uint8_t, 6> chain;  // the Limb, its parent, ... up to the Waist; 0 behind
  uint8_t chainLength;
  int8_t mirror;  // the same Limb on the body's other side; -1 for the Limbs of its middle
};

// Built into the program; never changed.
extern const std::array<LimbInfo, kLimbCount> kLimbTable;

enum PolygonKind : uint8_t { kShaded = 0, kTextured16 = 1, kTextured32 = 2 };

struct Polygon {
  uint8_t textureScale = 0;
  int8_t pointCount = 0;
  std::array<std::array<int16_t, 3>, kMaxPoints> points{};  // model units
  uint8_t alp = 0;
  uint8_t bet = 0;
  uint8_t gam = 0;
  bool operator==(const Polygon&) const = default;
};

struct Vec3 {
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
  bool operator==(const Vec3&) const = default;
};

struct Angles {
  uint8_t alp = 0;
  uint8_t bet = 0;
  uint8_t gam = 0;
  bool operator==(const Angles&) const = default;
};

struct LimbDefinition {
  Vec3 joint;                        // pivot in the parent's frame, render units
  std::array<uint8_t, 3> carried{};  // kept for a faithful save, used for nothing else
  bool operator==(const LimbDefinition&) const = default;
};

constexpr int kOutputNameMax = 13;

struct ActorSettings {
  int16_t modelViewZ = 4700;
  int16_t modelViewY = -220;
  int16_t firstExportFrame = 0;  // only the low 8 bits are used
  int16_t endExportFrame = 38;   // exclusive
  int16_t firstTileNumber = 5120;
  int16_t firstTileSlot = 0;
  std::array<char, kOutputNameMax + 1> outputName{"tiles020.art"};
  bool operator==(const ActorSettings&) const = default;
};

struct Actor {
  ActorSettings settings;
  std::array<LimbDefinition, kLimbCount> limbs{};
  std::array<uint8_t, kLimbCount> polygonCount{};
  std::array<std::array<uint8_t, kMaxPolygons>, kLimbCount> kinds{};
  std::array<std::array<Polygon, kMaxPolygons>, kLimbCount> polygons{};
  std::array<std::array<RenderDescriptor, kMaxPolygons>, kLimbCount> descriptors{};
  std::array<std::array<Angles, kFrameCount>, kLimbCount> pose{};  // [limb][frame]
  std::array<Vec3, kFrameCount> frameOffset{};
  bool operator==(const Actor&) const = default;
};

// The two stored RenderDescriptor layouts.
RenderDescriptor ShadedDescriptor(int pointCount, const std::array<uint8_t, kMaxPoints>& colours);
RenderDescriptor TexturedDescriptor(PolygonKind kind, TextureRef texture);

}  // namespace kelvo
