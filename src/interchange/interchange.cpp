#include "interchange/interchange.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "gfx/fixed.h"
#include "platform/video.h"

namespace kelvo {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Texel coordinates of point k of a textured Polygon, as the texture fill lays the texture: one
// TextureScale length (in render units) along each axis spans 16 texels, from point 0, on the
// plane of the two axes (the Polygon's own x, y before its rotation).
std::array<float, 2> TexelUv(const Polygon& polygon, int k, int side) {
  if (polygon.textureScale == 0) return {0.0f, 0.0f};
  const double perLength = 16.0 / polygon.textureScale;
  const double du = (polygon.points[k][0] - polygon.points[0][0]) * kPointScale * perLength;
  const double dv = (polygon.points[k][1] - polygon.points[0][1]) * kPointScale * perLength;
  return {static_cast<float>(du / side), static_cast<float>(dv / side)};
}

}  // namespace

int LimbNamed(std::string_view name) {
  for (int limb = 0; limb < kLimbCount; ++limb) {
    const LimbInfo& info = kLimbTable[limb];
    std::string_view mesh = info.meshFile;
    if (SameIgnoringCase(name, info.displayName) || SameIgnoringCase(name, info.fileLabel) ||
        SameIgnoringCase(name, mesh) || SameIgnoringCase(name, mesh.substr(0, mesh.size() - 4))) {
      return limb;
    }
  }
  return -1;
}

double LinearFromSrgb(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double SrgbFromLinear(double c) {
  c = std::clamp(c, 0.0, 1.0);
  return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

int NearestPaletteEntry(const Palette& palette, int red, int green, int blue, double* distance) {
  int best = 0;
  long bestSquare = -1;
  for (int i = 0; i < 255; ++i) {
    const long dr = Widen6(static_cast<uint8_t>(palette[i].red)) - red;
    const long dg = Widen6(static_cast<uint8_t>(palette[i].green)) - green;
    const long db = Widen6(static_cast<uint8_t>(palette[i].blue)) - blue;
    const long square = dr * dr + dg * dg + db * db;
    if (bestSquare < 0 || square < bestSquare) {
      bestSquare = square;
      best = i;
    }
  }
  if (distance != nullptr) *distance = std::sqrt(static_cast<double>(bestSquare));
  return best;
}

std::vector<MeshPart> BuildLimbMesh(Gfx& gfx, const Actor& actor, const Palette& palette,
                                    int limb) {
  std::vector<MeshPart> parts;
  auto partFor = [&](int kind, int texture) -> MeshPart& {
    for (MeshPart& part : parts) {
      if (part.kind == kind && part.texture == texture) return part;
    }
    MeshPart& part = parts.emplace_back();
    part.kind = kind;
    part.texture = texture;
    return part;
  };
  for (int p = 0; p < actor.polygonCount[limb] && p < kMaxPolygons; ++p) {
    const Polygon& polygon = actor.polygons[limb][p];
    const RenderDescriptor& look = actor.descriptors[limb][p];
    const int count = std::min<int>(polygon.pointCount, kMaxPoints);
    if (count < 3) continue;  // a point or a line: nothing to fill
    const bool textured = look.kind == kTextureFill && look.texture.bank != TextureBank::kNone;
    MeshPart& part = textured ? partFor(static_cast<int>(look.texture.bank), look.texture.index)
                              : partFor(kShaded, 0);
    if (part.positions.size() / 3 + count > 65535) continue;  // beyond 16-bit indices
    // The renderer's own rotation, on the points scaled as the renderer scales them.
    std::array<int16_t, 12> turned{};
    for (int k = 0; k < kMaxPoints; ++k) {
      for (int c = 0; c < 3; ++c) {
        turned[3 * k + c] = fixed::Wrap16(polygon.points[k][c] * kPointScale);
      }
    }
    SetRotation(gfx, polygon.alp, polygon.bet, polygon.gam);
    RotatePoints(gfx, turned.data(), turned.data(), static_cast<int16_t>(count));
    const auto first = static_cast<uint16_t>(part.positions.size() / 3);
    const int side = look.sizeShift == 5 ? 32 : 16;
    for (int k = 0; k < count; ++k) {
      part.positions.push_back(static_cast<float>(turned[3 * k] * kMetresPerRenderUnit));
      part.positions.push_back(static_cast<float>(-turned[3 * k + 1] * kMetresPerRenderUnit));
      part.positions.push_back(static_cast<float>(-turned[3 * k + 2] * kMetresPerRenderUnit));
      if (textured) {
        const std::array<float, 2> uv = TexelUv(polygon, k, side);
        part.uvs.push_back(uv[0]);
        part.uvs.push_back(uv[1]);
      } else {
        const PaletteEntry& colour = palette[static_cast<uint8_t>(look.entries[2 * k + 1])];
        for (int16_t c : {colour.red, colour.green, colour.blue}) {
          part.colours.push_back(
              static_cast<float>(LinearFromSrgb(Widen6(static_cast<uint8_t>(c)) / 255.0)));
        }
      }
    }
    // A fan: (0 1 2), and (0 2 3) for a four-point Polygon.
    for (int k = 1; k + 1 < count; ++k) {
      for (int corner : {0, k, k + 1})
        part.indices.push_back(static_cast<uint16_t>(first + corner));
    }
  }
  return parts;
}

}  // namespace kelvo
