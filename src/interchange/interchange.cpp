/*
 * Converts an actor's limbs into mesh parts for export. BuildLimbMesh rotates each Polygon's
 * points as the renderer does, sorts the Polygons into MeshParts by texture or by flat shading,
 * and appends positions, one flat normal per Polygon, UVs or linear colours, and fan indices.
 * DrawnTextureUvs finds UVs by posing a Polygon over every frame and several turns, solving where
 * the texture fill's plane puts each point, and averaging the views that face the camera.
 * BuildLimbMesh receives those UVs through uvSource, or falls back to TexelUv without one.
 * LimbNamed, the sRGB conversions and NearestPaletteEntry match names and colours in files to the
 * actor's tables.
 */
#include "interchange/interchange.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "gfx/fixed.h"
#include "platform/video.h"

namespace kelvo {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // Each char is cast to unsigned char before tolower, because a negative char value is undefined
  // for tolower.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Texel coordinates of point k of a textured Polygon, as the texture fill lays the texture: one
// TextureScale length (in render units) along each axis spans 16 texels, from point 0, on the
// plane of the two axes (the Polygon's own x, y before its rotation).
std::array<float, 2> TexelUv(const Polygon& polygon, int k, int side) {
  // A scale of 0 would divide by zero below, so every point gets (0, 0).
  if (polygon.textureScale == 0) return {0.0f, 0.0f};
  // Example: textureScale 32 and a point 32 render units from point 0 along x give du = 16 texels,
  // which is u = 1.0 on a 16-texel side.
  const double perLength = 16.0 / polygon.textureScale;
  const double du = (polygon.points[k][0] - polygon.points[0][0]) * kPointScale * perLength;
  const double dv = (polygon.points[k][1] - polygon.points[0][1]) * kPointScale * perLength;
  return {static_cast<float>(du / side), static_cast<float>(dv / side)};
}

int TextureSide(const RenderDescriptor& look) {
  // Only sizeShift 5 gives a 32-texel side; every other value gives 16.
  return look.sizeShift == 5 ? 32 : 16;
}

using Vector = std::array<double, 3>;

Vector Cross(const Vector& a, const Vector& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double Dot(const Vector& a, const Vector& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Newell's normal of `count` points, x y z side by side; not normalised.
template <typename T>
Vector NewellNormal(const T* points, int count) {
  Vector normal{};
  for (int i = 0; i < count; ++i) {
    const T* a = points + 3 * i;
    // The modulo wraps the last point back to point 0, closing the loop. Each sum is twice the
    // projected area on a plane, so the result follows the winding order.
    const T* b = points + 3 * ((i + 1) % count);
    normal[0] += (static_cast<double>(a[1]) - b[1]) * (static_cast<double>(a[2]) + b[2]);
    normal[1] += (static_cast<double>(a[2]) - b[2]) * (static_cast<double>(a[0]) + b[0]);
    normal[2] += (static_cast<double>(a[0]) - b[0]) * (static_cast<double>(a[1]) + b[1]);
  }
  return normal;
}

}  // namespace

PolygonUvs DrawnTextureUvs(Gfx& gfx, RenderWork& work, const Actor& actor, int limb, int p) {
  const Polygon& polygon = actor.polygons[limb][p];
  // Clamped so the fixed-size arrays below are never overrun.
  const int count = std::min<int>(polygon.pointCount, kMaxPoints);
  const int side = TextureSide(actor.descriptors[limb][p]);
  std::array<std::array<double, 2>, kMaxPoints> sum{};
  int samples = 0;
  View view{0, 0, 0, {0, actor.settings.modelViewY, actor.settings.modelViewZ}};
  // With fewer than 3 points nothing is sampled, and the TexelUv fallback below is used.
  for (int frame = 0; frame < kFrameCount && count >= 3; ++frame) {
    for (int turn = 0; turn < kUvViews; ++turn) {
      // The turns spread evenly over the 256 steps of the uint8 angle.
      view.gam = static_cast<uint8_t>(turn * 256 / kUvViews);
      PosePolygon(gfx, work, actor, limb, p, frame, view);
      std::array<Vector, kMaxPoints> at{};
      Vector centre{};
      bool inFront = true;
      for (int k = 0; k < count; ++k) {
        for (size_t c = 0; c < 3; ++c) {
          at[k][c] = work.points[3 * static_cast<size_t>(k) + c];
          centre[c] += at[k][c] / count;
        }
        // All points must lie in front of the eye (z > 0), or the projection is skipped.
        inFront = inFront && at[k][2] > 0;
      }
      const Vector normal = NewellNormal(work.points.data(), count);
      // across is |normal|·|centre|, so the test below skips degenerate views and views where the
      // Polygon is nearly edge-on to the ray through its centre.
      const double across = std::sqrt(Dot(normal, normal) * Dot(centre, centre));
      if (!inFront || across == 0 || std::abs(Dot(normal, centre)) < kUvFacing * across) continue;
      // Where the ray through each point meets the plane of point 0 and the posed axes A, B, as
      // the texture fill finds every pixel's texel: O + a A + b B.
      const Vector a{static_cast<double>(work.axes[0]), static_cast<double>(work.axes[1]),
                     static_cast<double>(work.axes[2])};
      const Vector b{static_cast<double>(work.axes[3]), static_cast<double>(work.axes[4]),
                     static_cast<double>(work.axes[5])};
      // Solving t·P = O + uA + vB by Cramer's rule gives u and v as triple-product ratios. d = n·P
      // is 0 when the ray through P runs parallel to the plane.
      const Vector mu = Cross(at[0], b), mv = Cross(a, at[0]), n = Cross(b, a);
      std::array<std::array<double, 2>, kMaxPoints> uv{};
      bool meets = true;
      for (int k = 0; k < count && meets; ++k) {
        const double d = Dot(n, at[k]);
        meets = d != 0;
        // 16 texels per axis length, divided by side, gives coordinates in texture widths.
        if (meets) uv[k] = {16.0 * Dot(mu, at[k]) / d / side, 16.0 * Dot(mv, at[k]) / d / side};
      }
      // One parallel ray drops the whole view, so every sum holds only complete samples.
      if (!meets) continue;
      for (int k = 0; k < count; ++k) {
        sum[k][0] += uv[k][0];
        sum[k][1] += uv[k][1];
      }
      ++samples;
    }
  }
  PolygonUvs out{};
  for (int k = 0; k < count; ++k) {
    // Averaged over the views that qualified. If none did, UVs come from the Polygon's own layout.
    out[k] = samples > 0 ? std::array<float, 2>{static_cast<float>(sum[k][0] / samples),
                                                static_cast<float>(sum[k][1] / samples)}
                         : TexelUv(polygon, k, side);
  }
  return out;
}

namespace {}  // namespace

// Also matches the mesh file name without its last four characters. The first limb that matches
// wins, and -1 means none matched.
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

// Standard sRGB decoding of a channel in 0..1.
double LinearFromSrgb(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double SrgbFromLinear(double c) {
  // The clamp keeps pow from getting a negative base.
  c = std::clamp(c, 0.0, 1.0);
  return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

// Only entries 0 to 254 are searched. Comparing squared distances avoids a root per entry, and the
// strict < keeps the lowest index on a tie. The -1 sentinel takes the first entry.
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

std::vector<MeshPart> BuildLimbMesh(Gfx& gfx, const Actor& actor, const Palette& palette, int limb,
                                    const TextureUvSource& uvSource) {
  std::vector<MeshPart> parts;
  // Parts are keyed by (kind, texture). Every untextured Polygon uses (kShaded, 0) and so lands in
  // one shared part.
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
    // A Polygon that would push the part past 65535 vertices is dropped whole, so first + corner
    // always fits in uint16_t.
    if (part.positions.size() / 3 + count > 65535) continue;  // beyond 16-bit indices
    // The renderer's own rotation, on the points scaled as the renderer scales them.
    std::array<int16_t, 12> turned{};
    for (int k = 0; k < kMaxPoints; ++k) {
      for (int c = 0; c < 3; ++c) {
        turned[3 * k + c] = fixed::Wrap16(polygon.points[k][c] * kPointScale);
      }
    }
    // The rotation must be set before RotatePoints, which rotates in place.
    SetRotation(gfx, polygon.alp, polygon.bet, polygon.gam);
    RotatePoints(gfx, turned.data(), turned.data(), static_cast<int16_t>(count));
    // The index of this Polygon's first vertex within the part.
    const auto first = static_cast<uint16_t>(part.positions.size() / 3);
    PolygonUvs uvs{};
    if (textured && uvSource) {
      uvs = uvSource(p);
    } else if (textured) {
      for (int k = 0; k < count; ++k) uvs[k] = TexelUv(polygon, k, TextureSide(look));
    }
    // One flat normal per Polygon, in glTF's axes; a Polygon of no area gets +Y rather than none.
    Vector normal = NewellNormal(turned.data(), count);
    // Negating y and z, as the positions are negated below, is a half turn about x. It keeps
    // handedness, so the normal still agrees with the winding.
    normal = {normal[0], -normal[1], -normal[2]};
    const double length = std::sqrt(Dot(normal, normal));
    normal = length > 0 ? Vector{normal[0] / length, normal[1] / length, normal[2] / length}
                        : Vector{0, 1, 0};
    for (int k = 0; k < count; ++k) {
      for (double c : normal) part.normals.push_back(static_cast<float>(c));
      part.positions.push_back(static_cast<float>(turned[3 * k] * kMetresPerRenderUnit));
      part.positions.push_back(static_cast<float>(-turned[3 * k + 1] * kMetresPerRenderUnit));
      part.positions.push_back(static_cast<float>(-turned[3 * k + 2] * kMetresPerRenderUnit));
      if (textured) {
        part.uvs.push_back(uvs[k][0]);
        part.uvs.push_back(uvs[k][1]);
      } else {
        // Each corner's colour comes from its odd entry in look.entries.
        const PaletteEntry& colour = palette[static_cast<uint8_t>(look.entries[2 * k + 1])];
        for (int16_t c : {colour.red, colour.green, colour.blue}) {
          // Scaled to 0..1 and made linear, since glTF vertex colours are linear.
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
