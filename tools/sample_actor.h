// The bundled sample: a soldier figure with its animation, palette and textures, built from
// code so the data files can be regenerated and checked. Everything here is deterministic:
// the only floating point used is IEEE arithmetic and square roots (the sines come from a
// series below, not from the C library), so every machine writes the same bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/actor.h"
#include "model/files.h"
#include "platform/file_replace.h"

namespace kelvo::sample {

using ColourRegisters = std::array<uint8_t, 768>;

// ---------------------------------------------------------------------------------------------
// Deterministic helpers.

constexpr double kPi = 3.14159265358979323846;

// Sine by range reduction and a Taylor series: same bits everywhere, unlike libm.
inline double Sin(double a) {
  double turns = a / (2 * kPi);
  double whole = static_cast<double>(static_cast<long long>(turns < 0 ? turns - 1 : turns));
  double r = a - whole * 2 * kPi;  // 0 .. 2 pi
  if (r > kPi) r -= 2 * kPi;       // -pi .. pi
  if (r > kPi / 2) r = kPi - r;
  if (r < -kPi / 2) r = -kPi - r;  // -pi/2 .. pi/2
  double term = r, sum = r, r2 = r * r;
  for (int k = 1; k < 12; ++k) {
    term = -term * r2 / ((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}
inline double Cos(double a) {
  return Sin(a + kPi / 2);
}
inline double CosDeg(double d) {
  return Cos(d * kPi / 180);
}

inline int RoundToInt(double v) {
  return static_cast<int>(v < 0 ? -static_cast<long long>(-v + 0.5)
                                : static_cast<long long>(v + 0.5));
}

// Degrees to the 8-bit angle (256 to the turn).
inline uint8_t Angle(double degrees) {
  return static_cast<uint8_t>(RoundToInt(degrees * 256.0 / 360.0) & 255);
}

// A small linear congruential generator for texture noise.
struct Random {
  uint32_t state;
  explicit Random(uint32_t seed) : state(seed) {}
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

struct V3 {
  double x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 operator-(V3 a, V3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3 operator*(V3 a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
inline double Dot(V3 a, V3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline V3 Cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline V3 Normalised(V3 a) {
  double l = std::sqrt(Dot(a, a));
  return l > 0 ? a * (1 / l) : V3{0, 0, 1};
}

// ---------------------------------------------------------------------------------------------
// Palette: 8 bands of 32. Each band is one ramp from dark to light, or two related ramps of
// 16, so the band keys move a colour to the same shade of a neighbouring ramp and the
// intensity keys step along one ramp.

// Palette layout, used by the figure and the textures.
constexpr int kGrey = 0;         // 0..31 black to white
constexpr int kSkin = 32;        // 32..63 dark to light skin
constexpr int kCursor = 64;      // 64..79 orange to pale yellow: the editor's cursor
constexpr int kRed = 80;         // 80..95 reds
constexpr int kOlive = 96;       // 96..127 olive drab cloth
constexpr int kBlue = 128;       // 128..159 navy to steel blue
constexpr int kLeather = 160;    // 160..191 browns
constexpr int kForest = 192;     // 192..207 forest greens (camouflage)
constexpr int kReference = 208;  // 208..223 teal to pale cyan: the editor's reference mark
constexpr int kBrass = 224;      // 224..239 brass and gold
constexpr int kInterface = 240;  // 240..254 light interface colours, 255 the background

inline void Ramp(ColourRegisters& p, int first, int count, V3 dark, V3 light) {
  for (int i = 0; i < count; ++i) {
    double t = count > 1 ? static_cast<double>(i) / (count - 1) : 0;
    V3 c = dark + (light - dark) * t;
    p[3 * (first + i)] = static_cast<uint8_t>(std::clamp(RoundToInt(c.x), 0, 63));
    p[3 * (first + i) + 1] = static_cast<uint8_t>(std::clamp(RoundToInt(c.y), 0, 63));
    p[3 * (first + i) + 2] = static_cast<uint8_t>(std::clamp(RoundToInt(c.z), 0, 63));
  }
}

inline ColourRegisters BuildPalette() {
  ColourRegisters p{};
  Ramp(p, kGrey, 32, {0, 0, 0}, {63, 63, 63});
  Ramp(p, kSkin, 32, {14, 7, 4}, {63, 54, 46});
  Ramp(p, kCursor, 16, {52, 26, 0}, {63, 63, 44});
  Ramp(p, kRed, 16, {14, 1, 1}, {63, 28, 20});
  Ramp(p, kOlive, 32, {6, 8, 2}, {50, 53, 30});
  Ramp(p, kBlue, 32, {2, 4, 12}, {38, 48, 63});
  Ramp(p, kLeather, 32, {7, 3, 1}, {57, 41, 24});
  Ramp(p, kForest, 16, {2, 8, 2}, {24, 46, 18});
  Ramp(p, kReference, 16, {0, 26, 34}, {44, 63, 63});
  Ramp(p, kBrass, 16, {16, 9, 0}, {63, 57, 24});
  Ramp(p, kInterface, 15, {34, 34, 38}, {63, 63, 63});
  // The editor's texts: status line, selected cell, data and labels.
  auto set = [&p](int i, int r, int g, int b) {
    p[3 * i] = static_cast<uint8_t>(r);
    p[3 * i + 1] = static_cast<uint8_t>(g);
    p[3 * i + 2] = static_cast<uint8_t>(b);
  };
  set(242, 63, 61, 22);  // status message: yellow
  set(248, 52, 54, 56);  // editing data: light grey
  set(251, 26, 63, 30);  // selected cell: green
  set(254, 63, 63, 63);  // labels: white
  set(255, 34, 0, 34);   // background: muted magenta, used by no figure polygon
  return p;
}

// ---------------------------------------------------------------------------------------------
// Textures: ten 16 x 16 and ten 32 x 32, row by row.

enum SmallTexture : uint8_t {
  kClothSmall = 0,
  kCamoSmall,
  kLeatherSmall,
  kMetalSmall,
  kDenimSmall,
  kSkinSmall,
  kTreadSmall,
  kKnitSmall,
  kHairSmall,
  kBrassSmall
};
enum LargeTexture : uint8_t {
  kFaceLarge = 0,
  kCamoLarge,
  kVestLarge,
  kBootLarge,
  kGunLarge,
  kHairLarge,
  kVestBackLarge,
  kBeltLarge,
  kDenimLarge,
  kWoodLarge
};

// Fills a texture of side n through a per-texel colour rule.
template <typename Rule>
inline void Paint(uint8_t* texels, int n, Rule rule) {
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) texels[y * n + x] = static_cast<uint8_t>(rule(x, y));
}

inline int Shade(int ramp, int length, int level) {
  return ramp + std::clamp(level, 0, length - 1);
}

// A blobby camouflage field: a few random discs of three colours over a base, wrapping so the
// texture tiles without seams.
inline void Camouflage(uint8_t* texels, int n, uint32_t seed) {
  Random r(seed);
  std::vector<int> field(static_cast<size_t>(n * n), 0);
  const int blobs = n * n / 24;
  for (int b = 0; b < blobs; ++b) {
    int cx = r.Below(n), cy = r.Below(n), rad = 2 + r.Below(n / 6 + 1), kind = 1 + r.Below(3);
    for (int y = -rad; y <= rad; ++y)
      for (int x = -rad; x <= rad; ++x)
        if (x * x + y * y <= rad * rad + 1)
          field[static_cast<size_t>(((cy + y + n) % n) * n + (cx + x + n) % n)] = kind;
  }
  Paint(texels, n, [&](int x, int y) {
    int k = field[static_cast<size_t>(y * n + x)], grain = r.Below(3);
    switch (k) {
      case 1:
        return kForest + 3 + grain;
      case 2:
        return kLeather + 8 + grain;
      case 3:
        return kOlive + 6 + grain;
      default:
        return kOlive + 16 + grain;
    }
  });
}

inline TextureBanks BuildTextures() {
  TextureBanks t;
  Random r(20261212u);
  // Small textures.
  Paint(t.small[kClothSmall].data(), 16, [&](int x, int y) {
    bool warp = ((x + y) & 3) < 2;  // a twill weave
    return Shade(kOlive, 32, 14 + (warp ? 4 : 0) + r.Below(3));
  });
  Camouflage(t.small[kCamoSmall].data(), 16, 7u);
  Paint(t.small[kLeatherSmall].data(), 16, [&](int, int) {
    return Shade(kLeather, 32, 10 + r.Below(5) + (r.Below(7) == 0 ? -4 : 0));
  });
  Paint(t.small[kMetalSmall].data(), 16,
        [&](int, int y) { return Shade(kGrey, 32, 12 + ((y * 5) % 4) + r.Below(2)); });
  Paint(t.small[kDenimSmall].data(), 16, [&](int x, int y) {
    return Shade(kBlue, 32, 10 + (((x + 2 * y) & 3) == 0 ? 5 : 0) + r.Below(3));
  });
  Paint(t.small[kSkinSmall].data(), 16,
        [&](int, int) { return Shade(kSkin, 32, 19 + r.Below(3)); });
  Paint(t.small[kTreadSmall].data(), 16, [&](int x, int y) {
    bool ridge = ((x + y) % 8 < 2) || ((x - y + 16) % 8 < 2);
    return Shade(kGrey, 32, ridge ? 20 : 9 + r.Below(2));
  });
  Paint(t.small[kKnitSmall].data(), 16, [&](int x, int y) {
    return Shade(kRed, 16, 6 + ((x % 4 == 0) ? -3 : 0) + ((y % 2) ? 2 : 0) + r.Below(2));
  });
  Paint(t.small[kHairSmall].data(), 16,
        [&](int x, int) { return Shade(kLeather, 32, 3 + ((x * 7) % 5) + r.Below(2)); });
  Paint(t.small[kBrassSmall].data(), 16,
        [&](int x, int y) { return Shade(kBrass, 16, 6 + ((x + y) % 6) + r.Below(2)); });

  // Large textures.
  // The face: a skin field with brows, eyes, nose and mouth drawn large, since the whole face
  // is only a few pixels across in the exported pictures.
  Paint(t.large[kFaceLarge].data(), 32, [&](int x, int y) {
    const bool leftEye = x >= 4 && x <= 12, rightEye = x >= 19 && x <= 27;
    if (y >= 5 && y <= 7 && (leftEye || rightEye)) return kLeather + 3;  // brows
    if (y >= 9 && y <= 14 && (leftEye || rightEye)) {
      const bool pupil = (x >= 7 && x <= 10) || (x >= 21 && x <= 24);
      return pupil ? kBlue + 3 : kGrey + 27;
    }
    if (y >= 12 && y <= 19 && x >= 14 && x <= 17) return Shade(kSkin, 32, y == 19 ? 10 : 25);
    if (y >= 22 && y <= 26 && x >= 8 && x <= 23) return kRed + (y <= 23 ? 4 : 7);
    return Shade(kSkin, 32, 20 + r.Below(2) - (x < 3 || x > 28 ? 3 : 0));
  });
  Camouflage(t.large[kCamoLarge].data(), 32, 11u);
  // The vest: olive cloth with two breast pockets, a zip down the middle and shoulder straps.
  auto vest = [&](int x, int y, bool back) {
    int level = 13 + ((x + y) % 3 == 0 ? 2 : 0) + r.Below(2);
    if (!back && (x == 15 || x == 16)) return Shade(kGrey, 32, 8 + (y % 2) * 6);
    if (!back && y >= 8 && y <= 15 && ((x >= 4 && x <= 12) || (x >= 19 && x <= 27))) {
      if (y == 8 || x == 4 || x == 12 || x == 19 || x == 27) return Shade(kOlive, 32, 6);
      return Shade(kOlive, 32, level + 4);
    }
    if (x >= 6 && x <= 9) return Shade(kLeather, 32, 9 + r.Below(2));
    if (x >= 22 && x <= 25) return Shade(kLeather, 32, 9 + r.Below(2));
    return Shade(kOlive, 32, level);
  };
  Paint(t.large[kVestLarge].data(), 32, [&](int x, int y) { return vest(x, y, false); });
  // Boot: leather with laces across the front.
  Paint(t.large[kBootLarge].data(), 32, [&](int x, int y) {
    bool lace = (y % 6 == 2) && x >= 10 && x <= 21;
    bool eyelet = (y % 6 == 2) && (x == 9 || x == 22);
    if (lace) return Shade(kGrey, 32, 22);
    if (eyelet) return Shade(kBrass, 16, 12);
    return Shade(kLeather, 32, 6 + r.Below(4) + (x > 8 && x < 23 ? 2 : 0));
  });
  // Gun metal: dark steel with a row of serrations and a few rivets.
  Paint(t.large[kGunLarge].data(), 32, [&](int x, int y) {
    if (y >= 4 && y <= 10 && x % 3 == 0) return Shade(kGrey, 32, 4);
    if ((x == 6 || x == 25) && (y == 20 || y == 27)) return Shade(kGrey, 32, 22);
    return Shade(kGrey, 32, 8 + r.Below(3) + (y < 14 ? 2 : 0));
  });
  Paint(t.large[kHairLarge].data(), 32,
        [&](int x, int y) { return Shade(kLeather, 32, 2 + ((x * 5 + y / 3) % 6) + r.Below(2)); });
  Paint(t.large[kVestBackLarge].data(), 32, [&](int x, int y) { return vest(x, y, true); });
  // Belt: leather with a brass buckle in the middle of its top third, which is all a belt
  // shows at the scale the figure uses it.
  Paint(t.large[kBeltLarge].data(), 32, [&](int x, int y) {
    if (x >= 12 && x <= 19 && y >= 1 && y <= 9) {
      bool rim = x == 12 || x == 19 || y == 1 || y == 9;
      return Shade(kBrass, 16, rim ? 14 : 7 + r.Below(2));
    }
    return Shade(kLeather, 32, 6 + ((y % 4 == 0) ? 3 : 0) + r.Below(2));
  });
  Paint(t.large[kDenimLarge].data(), 32, [&](int x, int y) {
    return Shade(kBlue, 32, 9 + (((x + 2 * y) & 3) == 0 ? 5 : 0) + r.Below(3));
  });
  Paint(t.large[kWoodLarge].data(), 32, [&](int x, int y) {
    int ring = (x * 3 + (y * y) / 40 + (y % 7)) % 9;
    return Shade(kLeather, 32, 12 + ring + r.Below(2));
  });
  return t;
}

// The tile file of the textures: 256 tiles, 0..9 small, 10..19 large, the rest empty.
inline std::vector<uint8_t> ArtFileBytes(const TextureBanks& t) {
  std::vector<uint8_t> out;
  auto put32 = [&out](int32_t v) {
    for (int k = 0; k < 4; ++k)
      out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
  };
  auto put16 = [&out](int16_t v) {
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) & 255));
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  };
  const int firstTile = 3584;  // any first tile will do; only last - first = 255 matters
  put32(1);
  put32(255);
  put32(firstTile);
  put32(firstTile + 255);
  auto side = [](int i) -> int16_t { return i < 10 ? 16 : (i < 20 ? 32 : 0); };
  for (int i = 0; i < 256; ++i) put16(side(i));
  for (int i = 0; i < 256; ++i) put16(side(i));
  for (int i = 0; i < 256; ++i) put32(0);
  for (int i = 0; i < 20; ++i) {
    int n = side(i);
    const uint8_t* texels = i < 10 ? t.small[static_cast<size_t>(i)].data()
                                   : t.large[static_cast<size_t>(i - 10)].data();
    for (int x = 0; x < n; ++x)  // column by column
      for (int y = 0; y < n; ++y) out.push_back(texels[y * n + x]);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Meshes. Geometry is written in render units in each Limb's own frame (pivot at the origin,
// y down, the figure facing -z, its right side at -x) and stored in model units.

// Every length below is multiplied by this when stored, so the figure can be sized as a whole.
constexpr double kFigureScale = 1.1;

// Light falls from above, in front and to the figure's left; shading is baked into the
// point colours.
inline V3 LightDirection() {
  return Normalised({0.35, -1.0, -0.55});
}

struct Material {
  PolygonKind kind = kShaded;
  uint8_t ramp = kOlive;  // shaded: first colour of the ramp
  uint8_t length = 32;    // shaded: ramp length, 16 or 32
  uint8_t dark = 5;       // shaded: ramp levels of the unlit and the fully lit side
  uint8_t light = 28;
  uint8_t texture = 0;  // textured: bank entry
  uint8_t scale = 100;  // textured: TextureScale
  bool skip = false;    // leaves the face open
};
inline Material Open() {
  Material m;
  m.skip = true;
  return m;
}

inline Material Shaded(int ramp, int length, int dark, int light) {
  Material m;
  m.ramp = static_cast<uint8_t>(ramp);
  m.length = static_cast<uint8_t>(length);
  m.dark = static_cast<uint8_t>(dark);
  m.light = static_cast<uint8_t>(light);
  return m;
}
inline Material Textured(PolygonKind kind, int texture, int scale) {
  Material m;
  m.kind = kind;
  m.texture = static_cast<uint8_t>(texture);
  m.scale = static_cast<uint8_t>(RoundToInt(scale * kFigureScale));
  return m;
}

// The float rotation of SetRotation, rows being the output coordinates.
struct Matrix {
  double m[3][3];
  V3 Apply(V3 p) const {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z,
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z};
  }
  V3 ApplyTransposed(V3 p) const {
    return {m[0][0] * p.x + m[1][0] * p.y + m[2][0] * p.z,
            m[0][1] * p.x + m[1][1] * p.y + m[2][1] * p.z,
            m[0][2] * p.x + m[1][2] * p.y + m[2][2] * p.z};
  }
};

inline Matrix RotationOf(int alp, int bet, int gam) {
  auto s = [](int a) { return Sin(a * 2 * kPi / 256); };
  auto c = [](int a) { return Cos(a * 2 * kPi / 256); };
  double sa = s(alp), ca = c(alp), sb = s(bet), cb = c(bet), sc = s(gam), cc = c(gam);
  double m0 = ca * cc - sa * sb * sc, m1 = -sa * cb, m2 = -ca * sc - sa * sb * cc;
  double m3 = sa * cc + ca * sb * sc, m4 = ca * cb, m5 = ca * sb * cc - sa * sc;
  double m6 = cb * sc, m7 = -sb, m8 = cb * cc;
  return {{{m0, m3, m6}, {m1, m4, m7}, {m2, m5, m8}}};
}

class MeshBuilder {
 public:
  MeshBuilder(Actor& actor, int limb, bool mirror) : actor_(actor), limb_(limb), mirror_(mirror) {}

  // A shaded polygon, one normal per point for the baked light.
  void ShadedPolygon(const std::vector<V3>& points, const std::vector<V3>& normals, Material m) {
    int j = Claim();
    if (j < 0) return;
    Polygon& poly = actor_.polygons[static_cast<size_t>(limb_)][static_cast<size_t>(j)];
    poly.textureScale = 50;
    poly.pointCount = static_cast<int8_t>(points.size());
    std::array<uint8_t, kMaxPoints> colours{};
    for (size_t k = 0; k < points.size(); ++k) {
      poly.points[k] = Store(Mirrored(points[k]));
      V3 n = Normalised(Mirrored(normals[k]));
      double lit = 0.5 + 0.5 * Dot(n, LightDirection());
      colours[k] = static_cast<uint8_t>(
          Shade(m.ramp, m.length, RoundToInt(m.dark + (m.light - m.dark) * lit)));
    }
    actor_.kinds[static_cast<size_t>(limb_)][static_cast<size_t>(j)] = kShaded;
    actor_.descriptors[static_cast<size_t>(limb_)][static_cast<size_t>(j)] =
        ShadedDescriptor(static_cast<int>(points.size()), colours);
  }

  // A textured quad. The texture lies in the polygon's own x-y plane, so the points are stored
  // turned back by the polygon's own rotation, chosen so that its z axis points into the body
  // (the texture then reads unmirrored from outside) and its x axis stays level. Point 0 is the
  // texture's origin.
  void TexturedQuad(const std::array<V3, 4>& given, V3 inward, Material m) {
    std::array<V3, 4> points;
    for (int k = 0; k < 4; ++k)
      points[static_cast<size_t>(k)] = Mirrored(given[static_cast<size_t>(k)]);
    V3 n = Normalised(Cross(points[1] - points[0], points[3] - points[0]));
    if (Dot(n, Mirrored(inward)) < 0) n = n * -1;
    int bestBet = 0, bestGam = 0;
    double best = 1e9;
    for (int bet = -64; bet <= 64; ++bet)
      for (int gam = 0; gam < 256; ++gam) {
        V3 z = RotationOf(0, bet & 255, gam).Apply({0, 0, 1});
        V3 d = z - n;
        double e = Dot(d, d);
        if (e < best - 1e-12) {
          best = e;
          bestBet = bet & 255;
          bestGam = gam;
        }
      }
    Matrix r = RotationOf(0, bestBet, bestGam);
    // Start the outline at the corner that is top-left in the texture's own axes.
    std::array<V3, 4> local;
    for (int k = 0; k < 4; ++k)
      local[static_cast<size_t>(k)] = r.ApplyTransposed(points[static_cast<size_t>(k)]);
    int start = 0;
    for (int k = 1; k < 4; ++k) {
      const V3 &a = local[static_cast<size_t>(k)], &b = local[static_cast<size_t>(start)];
      if (a.x + a.y < b.x + b.y - 1e-9) start = k;
    }
    int j = Claim();
    if (j < 0) return;
    Polygon& poly = actor_.polygons[static_cast<size_t>(limb_)][static_cast<size_t>(j)];
    poly.textureScale = m.scale;
    poly.pointCount = 4;
    for (int k = 0; k < 4; ++k)
      poly.points[static_cast<size_t>(k)] = Store(local[static_cast<size_t>((start + k) % 4)]);
    poly.alp = 0;
    poly.bet = static_cast<uint8_t>(bestBet);
    poly.gam = static_cast<uint8_t>(bestGam);
    actor_.kinds[static_cast<size_t>(limb_)][static_cast<size_t>(j)] = m.kind;
    TextureRef ref{m.kind == kTextured32 ? TextureBank::kLarge : TextureBank::kSmall, m.texture};
    actor_.descriptors[static_cast<size_t>(limb_)][static_cast<size_t>(j)] =
        TexturedDescriptor(m.kind, ref);
  }

  void Quad(const std::array<V3, 4>& p, const std::array<V3, 4>& normals, V3 inward, Material m) {
    if (m.kind == kShaded)
      ShadedPolygon({p[0], p[1], p[2], p[3]}, {normals[0], normals[1], normals[2], normals[3]}, m);
    else
      TexturedQuad(p, inward, m);
  }

 private:
  int Claim() {
    int j = actor_.polygonCount[static_cast<size_t>(limb_)];
    if (j >= kMaxPolygons) return -1;
    actor_.polygonCount[static_cast<size_t>(limb_)] = static_cast<uint8_t>(j + 1);
    return j;
  }
  V3 Mirrored(V3 p) const { return mirror_ ? V3{-p.x, p.y, p.z} : p; }
  static std::array<int16_t, 3> Store(V3 p) {
    const double s = kFigureScale / kPointScale;
    return {static_cast<int16_t>(RoundToInt(p.x * s)), static_cast<int16_t>(RoundToInt(p.y * s)),
            static_cast<int16_t>(RoundToInt(p.z * s))};
  }

  Actor& actor_;
  int limb_;
  bool mirror_;
};

// One cross-section of a loft: a box of half-width hw (across) and half-depth hd with its
// corners cut by c, centred at (cu, cw) across the loft's axis at distance t along it.
struct Ring {
  double t, hw, hd, c, cu = 0, cw = 0;
};

// The frame a loft is laid out in: its axis and the two directions across it.
struct LoftFrame {
  V3 origin{0, 0, 0};
  V3 axis{0, 1, 0};    // t runs along this
  V3 across{1, 0, 0};  // u
  V3 depth{0, 0, 1};   // w
};

// Names a loft face for a special material: side face `face` between rings `section` and
// `section` + 1. Face k runs from corner k to corner k + 1 around the ring, so with cut corners
// face 1 faces +u, 3 faces +w, 5 faces -u and 7 faces -w; on a plain box 0, 1, 2 and 3 do.
// The caps are -1 (first ring) and -2 (last ring).
inline int SideCode(int section, int face) {
  return section * 16 + face;
}

// A closed loft through a list of rings: the side quads first, then the two end caps, so
// that where a cap and a side tie in depth the side is drawn on top.
inline void Loft(MeshBuilder& mesh, const LoftFrame& f, const std::vector<Ring>& rings,
                 Material base, const std::vector<std::pair<int, Material>>& special = {},
                 bool capFirst = true, bool capLast = true) {
  auto ringPoints = [&](const Ring& r, std::vector<V3>& pts, std::vector<V3>& normals) {
    std::vector<std::pair<double, double>> uw;
    if (r.c <= 0) {
      uw = {{r.hw, -r.hd}, {r.hw, r.hd}, {-r.hw, r.hd}, {-r.hw, -r.hd}};
    } else {
      uw = {{r.hw - r.c, -r.hd}, {r.hw, -r.hd + r.c}, {r.hw, r.hd - r.c},   {r.hw - r.c, r.hd},
            {-r.hw + r.c, r.hd}, {-r.hw, r.hd - r.c}, {-r.hw, -r.hd + r.c}, {-r.hw + r.c, -r.hd}};
    }
    for (auto [u, w] : uw) {
      pts.push_back(f.origin + f.axis * r.t + f.across * (r.cu + u) + f.depth * (r.cw + w));
      normals.push_back(Normalised(f.across * (u / r.hw) + f.depth * (w / r.hd)));
    }
  };
  std::vector<std::vector<V3>> pts(rings.size()), nrm(rings.size());
  for (size_t s = 0; s < rings.size(); ++s) ringPoints(rings[s], pts[s], nrm[s]);
  const int n = static_cast<int>(pts[0].size());
  auto materialOf = [&](int code) {
    for (auto& [c, m] : special)
      if (c == code) return m;
    return base;
  };
  for (size_t s = 0; s + 1 < rings.size(); ++s) {
    V3 centre = f.origin + f.axis * ((rings[s].t + rings[s + 1].t) / 2) + f.across * rings[s].cu +
                f.depth * rings[s].cw;
    for (int k = 0; k < n; ++k) {
      int k1 = (k + 1) % n;
      std::array<V3, 4> q = {pts[s][static_cast<size_t>(k)], pts[s][static_cast<size_t>(k1)],
                             pts[s + 1][static_cast<size_t>(k1)],
                             pts[s + 1][static_cast<size_t>(k)]};
      std::array<V3, 4> qn = {nrm[s][static_cast<size_t>(k)], nrm[s][static_cast<size_t>(k1)],
                              nrm[s + 1][static_cast<size_t>(k1)],
                              nrm[s + 1][static_cast<size_t>(k)]};
      Material m = materialOf(SideCode(static_cast<int>(s), k));
      if (!m.skip) mesh.Quad(q, qn, centre - q[0], m);
    }
  }
  auto cap = [&](const std::vector<V3>& p, V3 outward, V3 centre, Material m) {
    std::array<V3, 4> nn = {outward, outward, outward, outward};
    std::vector<std::array<int, 4>> quads;
    if (n == 4)
      quads = {{0, 1, 2, 3}};
    else
      quads = {{0, 1, 2, 3}, {0, 3, 4, 7}, {4, 5, 6, 7}};
    for (auto& qi : quads) {
      std::array<V3, 4> q = {p[static_cast<size_t>(qi[0])], p[static_cast<size_t>(qi[1])],
                             p[static_cast<size_t>(qi[2])], p[static_cast<size_t>(qi[3])]};
      if (!m.skip) mesh.Quad(q, nn, centre - q[0], m);
    }
  };
  V3 mid = f.origin + f.axis * ((rings.front().t + rings.back().t) / 2);
  if (capFirst) cap(pts.front(), f.axis * -1, mid, materialOf(-1));
  if (capLast) cap(pts.back(), f.axis, mid, materialOf(-2));
}

// ---------------------------------------------------------------------------------------------
// The figure. Limb numbers follow the fixed skeleton.

enum Limb : int {
  kChest = 0,
  kRightBicep,
  kRightForearm,
  kRightHand,
  kRightThigh,
  kRightCalf,
  kRightFoot,
  kLeftBicep,
  kLeftForearm,
  kLeftHand,
  kLeftThigh,
  kLeftCalf,
  kLeftFoot,
  kWaistLimb,
  kHead,
  kHair,
  kGun
};

// Every length of the figure, in render units.
struct Dimensions {
  double chestJoint = -110;  // waist pivot to chest pivot
  double chestHeight = 520;  // chest pivot to the base of the neck
  double shoulderX = 235, shoulderY = -455;
  double upperArm = 320, forearm = 290, hand = 130;
  double hipX = 95, hipY = 80;
  double thigh = 440, calf = 430, ankleToSole = 90;
};

inline const LoftFrame kDown{};  // axis +y, across +x, depth +z
inline const LoftFrame kUp{{0, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}};

inline void BuildWaist(Actor& a) {
  MeshBuilder m(a, kWaistLimb, false);
  Material trousers = Shaded(kOlive, 32, 4, 20);
  Material belt = Shaded(kLeather, 32, 3, 14);
  // Belt from -110 to -40, then hips down to the crotch.
  Loft(m, kDown, {{-110, 150, 95, 30}, {-40, 156, 98, 32}}, belt,
       {{SideCode(0, 7), Textured(kTextured32, kBeltLarge, 120)}}, false, false);
  Loft(m, kDown, {{-40, 156, 98, 32}, {30, 160, 100, 35}, {115, 138, 92, 40}}, trousers,
       {{SideCode(0, 7), Textured(kTextured32, kCamoLarge, 150)},
        {SideCode(0, 3), Textured(kTextured32, kCamoLarge, 150)}},
       false, true);
}

inline void BuildChest(Actor& a, const Dimensions& d) {
  MeshBuilder m(a, kChest, false);
  Material shirt = Shaded(kOlive, 32, 6, 24);
  Material vest = Textured(kTextured32, kVestLarge, 150);
  Material back = Textured(kTextured32, kVestBackLarge, 150);
  double h = d.chestHeight;
  Loft(m, kUp,
       {{0, 150, 95, 30},
        {0.3 * h, 172, 108, 34},
        {0.65 * h, 198, 114, 40},
        {0.9 * h, 190, 102, 48},
        {h, 95, 72, 28}},
       shirt,
       {{SideCode(0, 7), vest},
        {SideCode(1, 7), vest},
        {SideCode(0, 3), back},
        {SideCode(1, 3), back},
        {SideCode(2, 7), Textured(kTextured16, kCamoSmall, 90)},
        {SideCode(2, 3), Textured(kTextured16, kCamoSmall, 90)}},
       false, true);
}

inline void BuildHead(Actor& a) {
  MeshBuilder m(a, kHead, false);
  Material skin = Shaded(kSkin, 32, 9, 28);
  // Neck, then the head from the jaw to the crown; the face is one textured quad.
  Loft(m, kUp, {{-20, 52, 52, 16}, {70, 52, 54, 16}}, skin, {}, false, false);
  Loft(m, kUp,
       {{40, 70, 84, 24, 0, -6},
        {90, 88, 100, 28},
        {255, 98, 108, 28},
        {330, 94, 104, 36},
        {368, 64, 74, 28}},
       skin, {{SideCode(1, 7), Textured(kTextured32, kFaceLarge, 70)}}, true, true);
}

inline void BuildHair(Actor& a) {
  MeshBuilder m(a, kHair, false);
  Material hair = Shaded(kLeather, 32, 1, 10);
  Material strands = Textured(kTextured16, kHairSmall, 60);
  Loft(m, kUp,
       {{150, 110, 120, 34, 0, 4}, {262, 110, 120, 34}, {338, 104, 114, 40}, {395, 66, 78, 30}},
       hair,
       {{SideCode(0, 7), Open()},
        {SideCode(0, 6), Open()},
        {SideCode(0, 0), Open()},
        {SideCode(0, 3), strands},
        {SideCode(1, 3), strands},
        {SideCode(1, 1), strands},
        {SideCode(1, 5), strands},
        {-2, strands}},
       false, true);
}

inline void BuildArm(Actor& a, const Dimensions& d, bool left) {
  Material sleeve = Shaded(kOlive, 32, 6, 24);
  Material camo = Textured(kTextured16, kCamoSmall, 90);
  Material skin = Shaded(kSkin, 32, 9, 28);
  Material glove = Shaded(kLeather, 32, 2, 12);
  {
    MeshBuilder m(a, left ? kLeftBicep : kRightBicep, left);
    Loft(m, kDown, {{-45, 60, 62, 20}, {60, 72, 70, 22}, {d.upperArm, 54, 56, 16}}, sleeve,
         {{SideCode(0, 5), camo}, {SideCode(1, 5), camo}}, true, true);
  }
  {
    MeshBuilder m(a, left ? kLeftForearm : kRightForearm, left);
    Loft(m, kDown, {{-15, 54, 56, 16}, {130, 56, 58, 17}}, sleeve, {{SideCode(0, 5), camo}}, true,
         false);
    Loft(m, kDown, {{130, 46, 48, 14}, {d.forearm, 38, 40, 12}}, skin, {}, false, true);
  }
  {
    MeshBuilder m(a, left ? kLeftHand : kRightHand, left);
    Loft(m, kDown, {{-5, 40, 44, 12}, {60, 46, 58, 15}, {d.hand, 40, 50, 15}}, glove, {}, true,
         true);
  }
}

inline void BuildLeg(Actor& a, const Dimensions& d, bool left) {
  Material cloth = Shaded(kOlive, 32, 4, 20);
  Material camo = Textured(kTextured32, kCamoLarge, 150);
  Material leather = Shaded(kLeather, 32, 3, 16);
  {
    MeshBuilder m(a, left ? kLeftThigh : kRightThigh, left);
    Loft(m, kDown, {{-40, 84, 92, 26}, {120, 88, 92, 28}, {d.thigh, 62, 68, 20}}, cloth,
         {{SideCode(0, 7), camo},
          {SideCode(1, 7), camo},
          {SideCode(0, 5), camo},
          {SideCode(1, 5), camo},
          {SideCode(0, 3), camo},
          {SideCode(1, 3), camo}},
         false, true);
  }
  {
    MeshBuilder m(a, left ? kLeftCalf : kRightCalf, left);
    Loft(m, kDown, {{-25, 62, 68, 20}, {120, 64, 72, 22, 0, 8}, {d.calf - 110, 50, 56, 16}}, cloth,
         {{SideCode(0, 7), camo}, {SideCode(0, 5), camo}, {SideCode(1, 5), camo}}, true, false);
    Loft(m, kDown, {{d.calf - 110, 57, 61, 16}, {d.calf, 55, 60, 16}}, leather,
         {{SideCode(0, 7), Textured(kTextured32, kBootLarge, 60)}}, true, false);
  }
  {
    MeshBuilder m(a, left ? kLeftFoot : kRightFoot, left);
    LoftFrame forward{{0, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}};
    double s = d.ankleToSole;
    Loft(m, forward,
         {{-75, 50, s / 2, 12, 0, s / 2},
          {60, 54, s / 2, 12, 0, s / 2},
          {205, 46, s / 3, 12, 0, s * 2 / 3}},
         leather,
         {{SideCode(0, 3), Textured(kTextured16, kTreadSmall, 70)},
          {SideCode(1, 3), Textured(kTextured16, kTreadSmall, 70)},
          {SideCode(0, 7), Textured(kTextured32, kBootLarge, 60)}},
         true, true);
  }
}

inline void BuildGun(Actor& a) {
  MeshBuilder m(a, kGun, false);
  Material steel = Shaded(kGrey, 32, 5, 17);
  Material metal = Textured(kTextured32, kGunLarge, 100);
  Material wood = Textured(kTextured32, kWoodLarge, 120);
  // Laid along the hand's axis (+y), the top of the gun toward -z, the grip toward +z.
  auto along = [](double w) { return LoftFrame{{0, 0, w}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}}; };
  Loft(m, along(-70), {{-60, 28, 42, 0}, {230, 28, 42, 0}}, steel,
       {{SideCode(0, 0), metal}, {SideCode(0, 2), metal}}, true, true);
  Loft(m, along(-88), {{230, 12, 12, 0}, {440, 12, 12, 0}}, steel, {}, false, true);
  Loft(m, along(-40), {{-230, 22, 34, 0}, {-60, 24, 40, 0}}, steel,
       {{SideCode(0, 0), wood}, {SideCode(0, 2), wood}, {-1, wood}}, true, false);
  LoftFrame grip{{0, 20, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
  Loft(m, grip, {{-30, 20, 22, 0}, {80, 20, 22, 0}}, steel, {}, false, true);
  LoftFrame magazine{{0, 140, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
  Loft(m, magazine, {{-30, 16, 26, 0}, {120, 16, 30, 0}}, Shaded(kGrey, 32, 3, 10), {}, false,
       true);
}

// ---------------------------------------------------------------------------------------------
// Animation.

struct Pose {
  double alp = 0, bet = 0, gam = 0;  // degrees
};

struct Body {
  std::array<Pose, kLimbCount> limb{};
  V3 offset{0, 0, 0};
};

inline void StoreFrame(Actor& a, int frame, const Body& b) {
  for (int l = 0; l < kLimbCount; ++l) {
    const Pose& p = b.limb[static_cast<size_t>(l)];
    a.pose[static_cast<size_t>(l)][static_cast<size_t>(frame)] = {Angle(p.alp), Angle(p.bet),
                                                                  Angle(p.gam)};
  }
  V3 o = b.offset * kFigureScale;
  a.frameOffset[static_cast<size_t>(frame)] = {static_cast<int16_t>(RoundToInt(o.x)),
                                               static_cast<int16_t>(RoundToInt(o.y)),
                                               static_cast<int16_t>(RoundToInt(o.z))};
}

// Places the figure a little below the picture's centre, leaving room above for the jumps.
constexpr double kStandY = 265;

// Sign conventions used below, in the Limb's own frame: bet < 0 swings a hanging Limb forward
// (toward -z, the way the figure faces) and tips an upright one backward; alp > 0 swings a
// hanging Limb toward +x (the figure's left); gam turns about the vertical.
inline Body Standing() {
  Body b;
  b.offset = {0, kStandY, 0};
  // The gun held level at the hip: upper arm a little forward, forearm forward.
  b.limb[kRightBicep] = {-6, -12, 0};
  b.limb[kRightForearm] = {0, -76, 0};
  b.limb[kRightHand] = {0, -4, 0};
  b.limb[kLeftBicep] = {14, -28, 0};
  b.limb[kLeftForearm] = {-30, -62, 0};
  b.limb[kLeftHand] = {0, -10, 0};
  b.limb[kRightThigh] = {-3, 0, 0};
  b.limb[kLeftThigh] = {3, 0, 0};
  b.limb[kRightFoot] = {0, 0, -8};
  b.limb[kLeftFoot] = {0, 0, 8};
  return b;
}

// Sets a leg from the thigh's forward swing and the knee's bend (degrees), keeping the foot
// level with the ground plus a tilt.
inline void Leg(Body& b, bool left, double swing, double knee, double footTilt = 0) {
  int thigh = left ? kLeftThigh : kRightThigh;
  b.limb[static_cast<size_t>(thigh)].bet = -swing;
  b.limb[static_cast<size_t>(thigh) + 1].bet = knee;
  b.limb[static_cast<size_t>(thigh) + 2].bet = swing - knee + footTilt;
}

inline Body Walking(int step) {  // step 0..11
  Body b = Standing();
  double phase = 2 * kPi * step / 12;
  double s = Sin(phase), c = Cos(phase);
  double swing = 24 * s;
  auto kneeOf = [](double cosine, double sine) {
    // The knee folds while the leg swings forward and stays nearly straight in stance.
    double lift = cosine > 0 ? cosine : 0;
    return 6 + 46 * lift * (sine > -0.3 ? 1 : 0.6);
  };
  Leg(b, false, swing, kneeOf(c, s), -6 * c);
  Leg(b, true, -swing, kneeOf(-c, -s), 6 * c);
  // The free arm swings against its leg; the gun arm only sways.
  b.limb[kLeftBicep].bet = -28 - 22 * s;
  b.limb[kLeftForearm].bet = -62 - 12 * (s > 0 ? s : 0);
  b.limb[kRightBicep].bet = -12 + 6 * s;
  b.limb[kChest] = {0, 6, -6 * s};
  b.limb[kWaistLimb] = {0, 0, 5 * s};
  b.limb[kHead].gam = 5 * s;
  // Lowest with the legs apart, highest as they pass.
  double spread = swing < 0 ? -swing : swing;
  b.offset.y = kStandY + 1300 * (1 - CosDeg(spread)) - 10;
  return b;
}

inline Body Ducking() {
  Body b = Standing();
  Leg(b, false, 78, 118, 0);
  Leg(b, true, 50, 112, 0);
  b.limb[kLeftThigh].alp = 10;
  b.limb[kRightThigh].alp = -8;
  b.limb[kWaistLimb].bet = 8;
  b.limb[kChest].bet = 22;
  b.limb[kHead].bet = -24;
  b.limb[kRightBicep] = {-6, -40, 0};
  b.limb[kRightForearm] = {0, -50, 0};
  b.limb[kLeftBicep] = {14, -50, 0};
  b.limb[kLeftForearm] = {-30, -50, 0};
  b.offset.y = kStandY + 360;
  return b;
}

inline Body Crawling(int step) {  // step 0..11
  Body b;
  double phase = 2 * kPi * step / 12;
  double s = Sin(phase);
  // Trunk level and facing down, head raised, on hands and knees; the diagonal pairs of
  // limbs move together.
  b.limb[kWaistLimb] = {0, 74, 0};
  b.limb[kChest] = {0, -6, -5 * s};
  b.limb[kHead] = {0, -58, 4 * s};
  for (int side = 0; side < 2; ++side) {
    double sign = side == 0 ? 1 : -1;  // right leg with left arm
    double leg = 12 * s * sign, arm = 14 * s * sign;
    int thigh = side == 0 ? kRightThigh : kLeftThigh;
    int bicep = side == 0 ? kLeftBicep : kRightBicep;
    b.limb[static_cast<size_t>(thigh)] = {0, -74 - leg, 0};
    b.limb[static_cast<size_t>(thigh) + 1] = {0, 88 + (leg > 0 ? leg : 0), 0};
    b.limb[static_cast<size_t>(thigh) + 2] = {0, 20, 0};
    b.limb[static_cast<size_t>(bicep)] = {0, -84 - arm, 0};
    b.limb[static_cast<size_t>(bicep) + 1] = {0, -6 + (arm > 0 ? -arm : 0), 0};
    b.limb[static_cast<size_t>(bicep) + 2] = {0, 90, 0};
  }
  b.offset = {0, kStandY + 430, 0};
  return b;
}

// Jumps: take-off crouch, push-off, tuck at the top, reach for the ground, landing crouch,
// and the falling pose; `leftLead` picks the leg that leads.
inline Body Jumping(int k, bool leftLead) {  // k = 1..12, 12 the falling pose
  Body b = Standing();
  double lift = 0, tuck = 0, crouch = 0;
  if (k == 1) {
    crouch = 1;
  } else if (k == 11) {
    crouch = 0.8;
  } else if (k <= 10) {
    double t = (k - 2) / 8.0;  // 0 .. 1 over frames 2..10
    lift = 430 * Sin(kPi * t);
    tuck = Sin(kPi * t);
  }
  if (k == 12) {
    // Falling: legs apart and a little bent, the free arm out for balance.
    lift = 300;
    Leg(b, !leftLead, 26, 34, 0);
    Leg(b, leftLead, -14, 30, 8);
    b.limb[kLeftBicep] = {60, -20, 0};
    b.limb[kLeftForearm] = {10, -30, 0};
    b.limb[kRightBicep] = {-10, -30, 0};
    b.limb[kChest].bet = -4;
  } else {
    double reach = k == 10 ? 1 : 0;  // legs reach down to meet the ground
    Leg(b, !leftLead, 16 + 56 * tuck + 52 * crouch + 10 * reach, 16 + 84 * tuck + 96 * crouch, 0);
    Leg(b, leftLead, -18 + 42 * tuck + 40 * crouch, 14 + 96 * tuck + 90 * crouch, 12);
    b.limb[kChest].bet = 6 + 18 * crouch + 8 * tuck;
    b.limb[kHead].bet = -6 - 14 * crouch - 8 * tuck;
    b.limb[kLeftBicep] = {24 + 34 * tuck, -16 - 14 * tuck + 30 * crouch, 0};
    b.limb[kLeftForearm] = {-10, -40 - 10 * tuck, 0};
    b.limb[kRightBicep] = {-8, -12 - 16 * tuck + 20 * crouch, 0};
  }
  b.offset.y = kStandY - lift + 250 * crouch;
  return b;
}

inline void BuildAnimation(Actor& a) {
  StoreFrame(a, 0, Standing());
  for (int i = 0; i < 12; ++i) StoreFrame(a, 1 + i, Walking(i));
  StoreFrame(a, 13, Ducking());
  for (int i = 0; i < 12; ++i) StoreFrame(a, 14 + i, Crawling(i));
  for (int k = 1; k <= 12; ++k) {
    StoreFrame(a, 25 + k, Jumping(k, true));
    StoreFrame(a, 37 + k, Jumping(k, false));
  }
  StoreFrame(a, 50, Standing());
  StoreFrame(a, 51, Standing());
}

inline void BuildSkeleton(Actor& a, const Dimensions& d) {
  auto joint = [&a](int limb, double x, double y, double z) {
    a.limbs[static_cast<size_t>(limb)].joint = {static_cast<int16_t>(RoundToInt(x * kFigureScale)),
                                                static_cast<int16_t>(RoundToInt(y * kFigureScale)),
                                                static_cast<int16_t>(RoundToInt(z * kFigureScale))};
  };
  joint(kWaistLimb, 0, 0, 0);
  joint(kChest, 0, d.chestJoint, 0);
  joint(kHead, 0, -d.chestHeight, 0);
  joint(kHair, 0, 0, 0);
  for (int side = 0; side < 2; ++side) {
    double sx = side == 0 ? -1 : 1;
    int o = side == 0 ? 0 : 6;
    joint(kRightBicep + o, sx * d.shoulderX, d.shoulderY, 0);
    joint(kRightForearm + o, 0, d.upperArm, 0);
    joint(kRightHand + o, 0, d.forearm, 0);
    joint(kRightThigh + o, sx * d.hipX, d.hipY, 0);
    joint(kRightCalf + o, 0, d.thigh, 0);
    joint(kRightFoot + o, 0, d.calf, 0);
  }
  joint(kGun, 0, 70, 0);
}

// The whole sample actor.
inline std::unique_ptr<Actor> BuildActor() {
  auto a = std::make_unique<Actor>();
  Dimensions d;
  BuildSkeleton(*a, d);
  BuildChest(*a, d);
  BuildArm(*a, d, false);
  BuildLeg(*a, d, false);
  BuildArm(*a, d, true);
  BuildLeg(*a, d, true);
  BuildWaist(*a);
  BuildHead(*a);
  BuildHair(*a);
  BuildGun(*a);
  BuildAnimation(*a);
  return a;
}

inline std::string ActorDatText(const ActorSettings& s) {
  char text[256];
  std::snprintf(text, sizeof text,
                "ModelView_z\t%i\nModelView_y\t%i\nFirst_export_frame\t%i\nEnd_export_frame\t%i\n"
                "First_tile_number\t%i\nFirst_tile_slot\t%i\nOutput_file\t%s\n",
                s.modelViewZ, s.modelViewY, s.firstExportFrame, s.endExportFrame, s.firstTileNumber,
                s.firstTileSlot, s.outputName.data());
  return text;
}

inline bool WriteBytes(const std::string& path, const void* data, size_t size, std::string* error) {
  return ReplaceFile(path, std::string_view(static_cast<const char*>(data), size), error);
}

// Writes the sample into a data directory (a path ending in '/', or empty for the current
// one): actor.dat, palette.dat, tiles014.art and, through the model's writer, the rest.
inline bool WriteSample(const std::string& directory, std::string* error) {
  std::unique_ptr<Actor> actor = BuildActor();
  TextureBanks textures = BuildTextures();
  ColourRegisters palette = BuildPalette();
  std::string actorText = ActorDatText(actor->settings);
  std::vector<uint8_t> art = ArtFileBytes(textures);
  return WriteBytes(directory + "actor.dat", actorText.data(), actorText.size(), error) &&
         WriteBytes(directory + "palette.dat", palette.data(), palette.size(), error) &&
         WriteBytes(directory + "tiles014.art", art.data(), art.size(), error) &&
         SaveActor(*actor, textures, directory, error);
}

}  // namespace kelvo::sample
