/*
 * Holds the built-in table of the seventeen Limbs and builds the two RenderDescriptor layouts a
 * polygon is stored with. Each table row gives the names, mesh file, parent chain and mirror Limb.
 */
#include "model/actor.h"

namespace kelvo {

const std::array<LimbInfo, kLimbCount> kLimbTable = {{
    {"Chest", "Chest", "body.dat", {0, 13, 0, 0, 0, 0}, 2, -1},
    {"Right Bicep", "R_Bicep", "uar.dat", {1, 0, 13, 0, 0, 0}, 3, 7},
    {"Right Forearm", "R_Arm", "lar.dat", {2, 1, 0, 13, 0, 0}, 4, 8},
    {"Right Hand", "R_Hand", "hr.dat", {3, 2, 1, 0, 13, 0}, 5, 9},
    {"Right Thigh", "R_Thigh", "ulr.dat", {4, 13, 0, 0, 0, 0}, 2, 10},
    {"Right Calf", "R_Calf", "llr.dat", {5, 4, 13, 0, 0, 0}, 3, 11},
    {"Right Foot", "R_Foot", "fr.dat", {6, 5, 4, 13, 0, 0}, 4, 12},
    {"Left Bicep", "L_Bicep", "ual.dat", {7, 0, 13, 0, 0, 0}, 3, 1},
    {"Left Forearm", "L_Arm", "lal.dat", {8, 7, 0, 13, 0, 0}, 4, 2},
    {"Left Hand", "L_Hand", "hl.dat", {9, 8, 7, 0, 13, 0}, 5, 3},
    {"Left Thigh", "L_Thigh", "ull.dat", {10, 13, 0, 0, 0, 0}, 2, 4},
    {"Left Calf", "L_Calf", "lll.dat", {11, 10, 13, 0, 0, 0}, 3, 5},
    {"Left Foot", "L_Foot", "fl.dat", {12, 11, 10, 13, 0, 0}, 4, 6},
    {"Waist", "Waist", "waist.dat", {13, 0, 0, 0, 0, 0}, 1, -1},
    {"Head", "Head", "head.dat", {14, 0, 13, 0, 0, 0}, 3, -1},
    {"Hair", "Hair", "hair.dat", {15, 14, 0, 13, 0, 0}, 4, -1},
    {"Gun", "Gun", "gun.dat", {16, 3, 2, 1, 0, 13}, 6, -1},
}};

RenderDescriptor ShadedDescriptor(int pointCount, const std::array<uint8_t, kMaxPoints>& colours) {
  RenderDescriptor d;
  d.kind = kShadedFill;
  d.vertexCount = static_cast<int16_t>(pointCount);
  // Each point gets the pair (3 * k, its colour), so three points give 0, c0, 3, c1, 6, c2.
  for (int k = 0; k < pointCount && k < kMaxPoints; ++k) {
    d.entries[2 * k] = static_cast<int16_t>(3 * k);
    d.entries[2 * k + 1] = colours[k];
  }
  // A closing pair repeats point 0 and its colour; counts of zero or above kMaxPoints get none.
  if (pointCount >= 1 && pointCount <= kMaxPoints) {
    d.entries[2 * pointCount] = 0;
    d.entries[2 * pointCount + 1] = colours[0];
  }
  return d;
}

RenderDescriptor TexturedDescriptor(PolygonKind kind, TextureRef texture) {
  RenderDescriptor d;
  d.kind = kTextureFill;
  d.texture = texture;
  // Shift 5 stands for the 32 kind and 4 for every other kind, since 2^5 = 32 and 2^4 = 16.
  d.sizeShift = kind == kTextured32 ? 5 : 4;
  d.coordShift = 4;
  d.uAxis = 0;
  d.vAxis = 3;
  d.vertexCount = 4;
  // Fixed four-vertex entries shared by every textured polygon; only the texture and sizeShift
  // differ.
  d.entries = {0, 0, 64, 3, 64, 64, 6, 64, 0, 9, 0, 0, 0, 0, 64};
  return d;
}

}  // namespace kelvo
