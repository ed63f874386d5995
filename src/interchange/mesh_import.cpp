#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include "interchange/assimp_io.h"
#include "interchange/import_checks.h"
#include "interchange/interchange.h"
#include "interchange/mesh_match.h"
#include "model/file_formats.h"
#include "model/files.h"
#include "platform/end_signals.h"
#include "platform/error.h"
#include "platform/file_read.h"
#include "platform/file_replace.h"
#include "platform/folder_lock.h"

namespace kelvo {

namespace {

constexpr size_t kMaxMeshFileBytes = 1 << 20;  // as LoadActor reads a mesh file
constexpr int kCoordinateLimit = 9999;
constexpr uint8_t kImportedTextureScale = 50;  // the scale of the built-in texture axes

struct NewPolygon {
  uint8_t kind = kShaded;
  Polygon polygon;
  RenderDescriptor descriptor;
};

using IntPoint = std::array<int, 3>;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsGltfName(const std::string& path) {
  const std::string lower = Lower(path);
  return lower.ends_with(".gltf") || lower.ends_with(".glb");
}

std::string LimbList() {
  std::string list;
  for (const LimbInfo& info : kLimbTable) {
    if (!list.empty()) list += ", ";
    list += std::string(info.displayName) + " (" + info.fileLabel + ", " + info.meshFile + ")";
  }
  return list;
}

// The nodes with their numbers, as a refusal lists them and --node #N takes them.
std::string NodeList(const std::vector<std::string>& names) {
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    list += (i == 0 ? "#" : ", #") + std::to_string(i + 1) +
            (names[i].empty() ? " (no name)" : " '" + Printable(names[i]) + "'");
  }
  return list;
}

// The node a request names among the nodes that carry a mesh: by number (#N, from 1, as the
// list gives them), by name exactly or else in any letter case; without a name, the only one. -1
// with `error` otherwise, also when a name fits several nodes.
int SelectNode(const std::vector<std::string>& names, const MeshImportRequest& request,
               std::string* error) {
  const std::string& file = request.file;
  if (names.empty()) {
    Fail(error, file + ": the file holds no mesh");
    return -1;
  }
  if (request.node.empty()) {
    if (names.size() == 1) return 0;
    Fail(error, file + ": the file holds " + std::to_string(names.size()) +
                    " meshes; choose one with --node NAME or --node #N: " + NodeList(names));
    return -1;
  }
  const std::string& wanted = request.node;
  if (wanted.size() > 1 && wanted[0] == '#' &&
      wanted.find_first_not_of("0123456789", 1) == std::string::npos && wanted.size() < 10) {
    const size_t number = std::stoul(wanted.substr(1));
    if (number >= 1 && number <= names.size()) return static_cast<int>(number - 1);
    Fail(error, file + ": there is no node " + wanted + "; the nodes are: " + NodeList(names));
    return -1;
  }
  for (const bool exact : {true, false}) {
    std::vector<size_t> found;
    for (size_t i = 0; i < names.size(); ++i) {
      if (exact ? names[i] == wanted : Lower(names[i]) == Lower(wanted)) found.push_back(i);
    }
    if (found.size() == 1) return static_cast<int>(found[0]);
    if (found.size() > 1) {
      std::string numbers;
      for (size_t i : found) numbers += (numbers.empty() ? "#" : ", #") + std::to_string(i + 1);
      Fail(error, file + ": " + std::to_string(found.size()) + " nodes are named '" +
                      Printable(names[found[0]]) + "' (" + numbers +
                      "); choose one by its number, e.g. --node #" + std::to_string(found[0] + 1));
      return -1;
    }
  }
  Fail(error, file + ": no node named '" + Printable(wanted) +
                  "' with a mesh; the nodes are: " + NodeList(names));
  return -1;
}

// ---- KELVO's own glTF files: the polygons from the node's extras ----

bool IntIn(const tinygltf::Value& v, int low, int high, int* out) {
  if (!v.IsNumber()) return false;
  const double d = v.GetNumberAsDouble();
  if (d != std::floor(d) || d < low || d > high) return false;
  *out = static_cast<int>(d);
  return true;
}

// The Polygons a node's "kelvo" extras describe; false when there are none or they are not
// what KELVO writes.
bool PolygonsFromExtras(const tinygltf::Value& extras, std::vector<NewPolygon>* out) {
  if (!extras.IsObject() || !extras.Has("kelvo")) return false;
  const tinygltf::Value& kelvo = extras.Get("kelvo");
  if (!kelvo.IsObject() || !kelvo.Has("polygons") || !kelvo.Get("polygons").IsArray()) return false;
  const tinygltf::Value& list = kelvo.Get("polygons");
  out->clear();
  for (size_t i = 0; i < list.ArrayLen(); ++i) {
    const tinygltf::Value& o = list.Get(static_cast<int>(i));
    if (!o.IsObject()) return false;
    int kind = 0, texture = 0, scale = 0, count = 0;
    if (!IntIn(o.Get("kind"), 0, 255, &kind) ||
        !IntIn(o.Get("texture"), 0, kTextureCount - 1, &texture) ||
        !IntIn(o.Get("textureScale"), 0, 255, &scale) ||
        !IntIn(o.Get("pointCount"), 1, kMaxPoints, &count)) {
      return false;
    }
    NewPolygon p;
    p.kind = static_cast<uint8_t>(kind);
    p.polygon.textureScale = static_cast<uint8_t>(scale);
    p.polygon.pointCount = static_cast<int8_t>(count);
    const tinygltf::Value& points = o.Get("points");
    if (!points.IsArray() || points.ArrayLen() != kMaxPoints) return false;
    for (int k = 0; k < kMaxPoints; ++k) {
      const tinygltf::Value& point = points.Get(k);
      if (!point.IsArray() || point.ArrayLen() != 3) return false;
      for (int c = 0; c < 3; ++c) {
        int value = 0;
        if (!IntIn(point.Get(c), -32768, 32767, &value)) return false;
        p.polygon.points[static_cast<size_t>(k)][static_cast<size_t>(c)] =
            static_cast<int16_t>(value);
      }
    }
    const tinygltf::Value& angles = o.Get("angles");
    int a = 0, b = 0, g = 0;
    if (!angles.IsArray() || angles.ArrayLen() != 3 || !IntIn(angles.Get(0), 0, 255, &a) ||
        !IntIn(angles.Get(1), 0, 255, &b) || !IntIn(angles.Get(2), 0, 255, &g)) {
      return false;
    }
    p.polygon.alp = static_cast<uint8_t>(a);
    p.polygon.bet = static_cast<uint8_t>(b);
    p.polygon.gam = static_cast<uint8_t>(g);
    if (kind == kTextured16 || kind == kTextured32) {
      p.descriptor =
          TexturedDescriptor(static_cast<PolygonKind>(kind),
                             {kind == kTextured16 ? TextureBank::kSmall : TextureBank::kLarge,
                              static_cast<uint8_t>(texture)});
    } else {
      const tinygltf::Value& colours = o.Get("colours");
      if (!colours.IsArray() || colours.ArrayLen() != static_cast<size_t>(count)) return false;
      std::array<uint8_t, kMaxPoints> c{};
      for (int k = 0; k < count; ++k) {
        int value = 0;
        if (!IntIn(colours.Get(k), 0, 255, &value)) return false;
        c[static_cast<size_t>(k)] = static_cast<uint8_t>(value);
      }
      p.descriptor = ShadedDescriptor(count, c);
    }
    out->push_back(p);
  }
  return out->size() <= static_cast<size_t>(kMaxPolygons) * 4;
}

// kChanged: KELVO's own node, changed since: its mesh is in the limb's own frame.
enum class ExtrasOutcome { kTaken, kNone, kChanged, kFailed };

// The texture coordinates of each of `count` Polygons as the extras keep them; the texture
// plane's own (zeros) where they are missing, which no written mesh matches.
std::vector<PolygonUvs> UvsFromExtras(const tinygltf::Value& extras, size_t count) {
  std::vector<PolygonUvs> out(count);
  const tinygltf::Value& list = extras.Get("kelvo").Get("polygons");
  for (size_t i = 0; i < count && list.IsArray() && i < list.ArrayLen(); ++i) {
    const tinygltf::Value& uvs = list.Get(static_cast<int>(i)).Get("uvs");
    for (size_t j = 0; uvs.IsArray() && j < uvs.ArrayLen() && j < 2 * kMaxPoints; ++j) {
      const tinygltf::Value& v = uvs.Get(static_cast<int>(j));
      if (v.IsNumber()) out[i][j / 2][j % 2] = static_cast<float>(v.GetNumberAsDouble());
    }
  }
  return out;
}

// The node of a glTF file chosen by its own list (numbers, names that are empty or shared) and
// left to Assimp to convert: its glTF mesh's primitives, which Assimp makes meshes of in order.
struct ChosenGltfNode {
  std::string name;
  unsigned firstMesh = 0;
  unsigned meshes = 0;
  unsigned allMeshes = 0;   // all primitives of the file
  unsigned sameBefore = 0;  // nodes before it in the file of its mesh and name
};

// KELVO's own extras, when the chosen node has them and its mesh is still the one they describe
// (a mesh changed in a modeller since is converted from its faces instead, with a note). When the
// node is chosen but not taken, `passed` says which it is.
ExtrasOutcome ImportFromExtras(const std::string& bytes, const MeshImportRequest& request,
                               const Palette& palette, std::vector<NewPolygon>* polygons,
                               MeshImportReport* report, std::optional<ChosenGltfNode>* passed,
                               std::string* error) {
  tinygltf::TinyGLTF loader;
  // Images are not needed; they are never decoded.
  loader.SetImageLoader([](tinygltf::Image*, const int, std::string*, std::string*, int, int,
                           const unsigned char*, int, void*) { return true; },
                        nullptr);
  // KELVO's own files hold everything they need; a file that names others is left to Assimp,
  // which opens them as every user's file is opened.
  tinygltf::FsCallbacks noFiles{};
  noFiles.FileExists = [](const std::string&, void*) { return false; };
  noFiles.ExpandFilePath = [](const std::string& path, void*) { return path; };
  noFiles.ReadWholeFile = [](std::vector<unsigned char>*, std::string*, const std::string&, void*) {
    return false;
  };
  noFiles.WriteWholeFile = [](std::string*, const std::string&, const std::vector<unsigned char>&,
                              void*) { return false; };
  loader.SetFsCallbacks(noFiles);
  tinygltf::Model model;
  std::string why, warning;
  const bool binary = bytes.size() >= 4 && bytes.compare(0, 4, "glTF") == 0;
  const bool loaded =
      binary ? loader.LoadBinaryFromMemory(&model, &why, &warning,
                                           reinterpret_cast<const unsigned char*>(bytes.data()),
                                           static_cast<unsigned int>(bytes.size()))
             : loader.LoadASCIIFromString(&model, &why, &warning, bytes.data(),
                                          static_cast<unsigned int>(bytes.size()), "");
  if (!loaded) return ExtrasOutcome::kNone;  // Assimp says what is wrong with it
  std::vector<std::string> names;
  std::vector<int> nodes;
  for (size_t i = 0; i < model.nodes.size(); ++i) {
    if (model.nodes[i].mesh >= 0 || model.nodes[i].extras.Has("kelvo")) {
      names.push_back(model.nodes[i].name);
      nodes.push_back(static_cast<int>(i));
    }
  }
  const int chosen = SelectNode(names, request, error);
  if (chosen < 0) return ExtrasOutcome::kFailed;
  const tinygltf::Node& node = model.nodes[static_cast<size_t>(nodes[static_cast<size_t>(chosen)])];
  ChosenGltfNode left{node.name, 0, 0, 0, 0};
  for (size_t i = 0; i < static_cast<size_t>(nodes[static_cast<size_t>(chosen)]); ++i) {
    if (model.nodes[i].mesh == node.mesh && model.nodes[i].name == node.name) ++left.sameBefore;
  }
  for (size_t m = 0; m < model.meshes.size(); ++m) {
    const auto primitives = static_cast<unsigned>(model.meshes[m].primitives.size());
    if (static_cast<int>(m) < node.mesh) left.firstMesh += primitives;
    if (static_cast<int>(m) == node.mesh) left.meshes = primitives;
    left.allMeshes += primitives;
  }
  *passed = left;
  if (!node.extras.Has("kelvo")) return ExtrasOutcome::kNone;
  if (!PolygonsFromExtras(node.extras, polygons)) {
    report->notes.push_back("the KELVO extras of node '" + Printable(node.name) +
                            "' are not as KELVO writes them; its faces are converted instead");
    return ExtrasOutcome::kNone;
  }
  // The mesh the extras make must be the one in the file.
  auto actor = std::make_unique<Actor>();
  auto gfx = std::make_unique<Gfx>();
  BuildTrigTables(gfx->trig);
  const size_t count = std::min<size_t>(polygons->size(), kMaxPolygons);
  actor->polygonCount[0] = static_cast<uint8_t>(count);
  for (size_t p = 0; p < count; ++p) {
    actor->kinds[0][p] = (*polygons)[p].kind;
    actor->polygons[0][p] = (*polygons)[p].polygon;
    actor->descriptors[0][p] = (*polygons)[p].descriptor;
  }
  // The texture coordinates written, which depend on the whole actor's poses, are in the extras.
  const std::vector<PolygonUvs> written = UvsFromExtras(node.extras, count);
  const std::vector<MeshPart> parts = BuildLimbMesh(
      *gfx, *actor, palette, 0, [&](int p) { return written[static_cast<size_t>(p)]; });
  bool same = polygons->size() <= static_cast<size_t>(kMaxPolygons);
  if (same && node.mesh < 0) same = parts.empty();
  if (same && node.mesh >= 0 && static_cast<size_t>(node.mesh) < model.meshes.size()) {
    same = MeshHoldsParts(model, model.meshes[static_cast<size_t>(node.mesh)], parts);
  }
  if (!same) {
    report->notes.push_back("node '" + Printable(node.name) +
                            "' was changed since KELVO wrote it; its faces are converted in the "
                            "limb's own coordinates and its KELVO extras left aside");
    return ExtrasOutcome::kChanged;
  }
  report->exact = true;
  return ExtrasOutcome::kTaken;
}

// ---- Any format, through Assimp: faces to polygons ----

struct Corner {
  IntPoint point;  // rounded to model units, as it is written
  uint8_t colour;
  std::array<double, 3> exact;  // in model units before rounding
  bool operator==(const Corner& other) const {
    return point == other.point && colour == other.colour;
  }
};

template <typename P>
std::array<double, 3> Minus(const P& a, const P& b) {
  return {static_cast<double>(a[0]) - b[0], static_cast<double>(a[1]) - b[1],
          static_cast<double>(a[2]) - b[2]};
}
std::array<double, 3> Cross(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Newell's normal of a face, on its rounded or its exact points.
template <typename P>
std::array<double, 3> FaceNormal(const std::vector<Corner>& face, P Corner::*which) {
  std::array<double, 3> normal{};
  const size_t n = face.size();
  for (size_t i = 0; i < n; ++i) {
    const P& a = face[i].*which;
    const P& b = face[(i + 1) % n].*which;
    normal[0] += (static_cast<double>(a[1]) - b[1]) * (static_cast<double>(a[2]) + b[2]);
    normal[1] += (static_cast<double>(a[2]) - b[2]) * (static_cast<double>(a[0]) + b[0]);
    normal[2] += (static_cast<double>(a[0]) - b[0]) * (static_cast<double>(a[1]) + b[1]);
  }
  return normal;
}

// Flat (every corner, as it is written, within half a model unit of the plane) and strictly
// convex as modelled: on the points before they are rounded to model units, which may bend a
// fine disc slightly.
bool FlatAndConvex(const std::vector<Corner>& face) {
  const size_t n = face.size();
  const std::array<double, 3> normal = FaceNormal(face, &Corner::point);
  const double length = std::sqrt(Dot(normal, normal));
  if (length == 0) return false;
  for (size_t i = 1; i < n; ++i) {
    if (std::abs(Dot(normal, Minus(face[i].point, face[0].point))) / length > 0.5) return false;
  }
  const std::array<double, 3> modelled = FaceNormal(face, &Corner::exact);
  for (size_t i = 0; i < n; ++i) {
    const auto e1 = Minus(face[(i + 1) % n].exact, face[i].exact);
    const auto e2 = Minus(face[(i + 2) % n].exact, face[(i + 1) % n].exact);
    if (Dot(Cross(e1, e2), modelled) <= 0) return false;
  }
  return true;
}

// A point or a line once rounded to model units: nothing to draw.
bool Collapsed(const std::vector<Corner>& face) {
  const std::array<double, 3> normal = FaceNormal(face, &Corner::point);
  return Dot(normal, normal) == 0;
}

// A convex face's ring once rounded: without the corners that now coincide with the one before
// or lie on the line of their neighbours.
std::vector<Corner> WithoutStraightCorners(std::vector<Corner> ring) {
  bool removed = true;
  while (removed && ring.size() > 3) {
    removed = false;
    for (size_t i = 0; i < ring.size() && ring.size() > 3; ++i) {
      const IntPoint& a = ring[(i + ring.size() - 1) % ring.size()].point;
      const IntPoint& b = ring[i].point;
      const IntPoint& c = ring[(i + 1) % ring.size()].point;
      const auto turn = Cross(Minus(b, a), Minus(c, b));
      if (Dot(turn, turn) == 0) {
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
      }
    }
  }
  return ring;
}

NewPolygon ShadedPolygon(const std::vector<Corner>& corners) {
  NewPolygon p;
  p.polygon.textureScale = kImportedTextureScale;
  p.polygon.pointCount = static_cast<int8_t>(corners.size());
  std::array<uint8_t, kMaxPoints> colours{};
  for (size_t k = 0; k < corners.size(); ++k) {
    for (size_t c = 0; c < 3; ++c) {
      p.polygon.points[k][c] = static_cast<int16_t>(corners[k].point[c]);
    }
    colours[k] = corners[k].colour;
  }
  p.descriptor = ShadedDescriptor(static_cast<int>(corners.size()), colours);
  return p;
}

// Two triangles that share an edge (in opposite directions) and make a flat, convex quad become
// that quad, in the first one's place. Corners are compared by their position in model units
// (and colour), so triangles that come with vertices of their own, as Collada's do, pair as
// well; the next triangle in the file is tried first, then any later one across an edge.
std::vector<std::vector<Corner>> PairTriangles(std::vector<std::vector<Corner>> faces) {
  constexpr size_t kPairTries = 4;
  using Key = std::tuple<IntPoint, uint8_t>;
  auto key = [](const Corner& c) { return Key(c.point, c.colour); };
  struct Owners {
    std::vector<size_t> triangles;  // in file order
    size_t next = 0;                // those before it are taken or already passed
  };
  std::map<std::pair<Key, Key>, Owners> edgeOwners;  // by directed edge
  // More faces than two a polygon make too many polygons however they pair: the refusal needs
  // no more than the pairs in a row, and a huge file no map of its edges.
  const bool acrossTheFile = faces.size() <= 2 * static_cast<size_t>(kMaxPolygons);
  for (size_t i = 0; i < faces.size() && acrossTheFile; ++i) {
    if (faces[i].size() != 3) continue;
    for (size_t e = 0; e < 3; ++e) {
      edgeOwners[{key(faces[i][e]), key(faces[i][(e + 1) % 3])}].triangles.push_back(i);
    }
  }
  // The quad of triangles i and j when they make one, from i's first corner.
  auto quadOf = [&](size_t i, size_t j) -> std::optional<std::vector<Corner>> {
    const auto& t1 = faces[i];
    const auto& t2 = faces[j];
    for (size_t e = 0; e < 3; ++e) {
      const Corner& p = t1[(e + 1) % 3];
      const Corner& q = t1[(e + 2) % 3];
      for (size_t f = 0; f < 3; ++f) {
        if (t2[f] == q && t2[(f + 1) % 3] == p) {
          std::vector<Corner> quad = {t1[e], p, t2[(f + 2) % 3], q};
          constexpr std::array<int, 3> kFirstCorner = {0, 3, 1};  // where t1[0] is in `quad`
          std::rotate(quad.begin(), quad.begin() + kFirstCorner[e], quad.end());
          if (FlatAndConvex(quad)) return quad;
        }
      }
    }
    return std::nullopt;
  };
  std::vector<bool> taken(faces.size(), false);
  std::vector<std::vector<Corner>> out;
  for (size_t i = 0; i < faces.size(); ++i) {
    if (taken[i]) continue;
    taken[i] = true;
    std::optional<std::vector<Corner>> quad;
    if (faces[i].size() == 3) {
      if (i + 1 < faces.size() && !taken[i + 1] && faces[i + 1].size() == 3) {
        quad = quadOf(i, i + 1);
        if (quad) taken[i + 1] = true;
      }
      for (size_t e = 0; e < 3 && !quad; ++e) {
        const auto found = edgeOwners.find({key(faces[i][(e + 1) % 3]), key(faces[i][e])});
        if (found == edgeOwners.end()) continue;
        Owners& owners = found->second;
        const std::vector<size_t>& list = owners.triangles;
        while (owners.next < list.size() && (list[owners.next] <= i || taken[list[owners.next]])) {
          ++owners.next;
        }
        // A few tries an edge: a file of many triangles on one edge must not take n x n.
        for (size_t k = owners.next; k < list.size() && k < owners.next + kPairTries && !quad;
             ++k) {
          if (taken[list[k]]) continue;
          quad = quadOf(i, list[k]);
          if (quad) taken[list[k]] = true;
        }
      }
    }
    out.push_back(quad ? *quad : faces[i]);
  }
  return out;
}

// A file's axes and unit as a transform into glTF's (+Y up, +Z the front, +X right) and metres:
// an FBX file's settings; PLY and STL, which state none, +Z up and -Y the front, as modellers and
// printing tools write them; identity for the rest, which are +Y up. FBX settings out of range
// are left aside with a note.
aiMatrix4x4 FileAxesAndUnit(const aiScene& scene, const std::string& file,
                            MeshImportReport* report) {
  aiMatrix4x4 m;
  const std::string lower = Lower(file);
  if (lower.ends_with(".ply") || lower.ends_with(".stl")) {
    m.b2 = 0;
    m.b3 = 1;  // y' = z
    m.c2 = -1;
    m.c3 = 0;  // z' = -y
    return m;
  }
  const aiMetadata* meta = scene.mMetaData;
  int32_t up = 0, upSign = 0, front = 0, frontSign = 0, coord = 0, coordSign = 0;
  if (meta == nullptr || !meta->Get("UpAxis", up) || !meta->Get("UpAxisSign", upSign) ||
      !meta->Get("FrontAxis", front) || !meta->Get("FrontAxisSign", frontSign) ||
      !meta->Get("CoordAxis", coord) || !meta->Get("CoordAxisSign", coordSign)) {
    return m;
  }
  double unit = 1.0;  // centimetres per file unit
  float unitFloat = 0;
  if (!meta->Get("UnitScaleFactor", unit) && meta->Get("UnitScaleFactor", unitFloat)) {
    unit = unitFloat;
  }
  auto axis = [](int32_t a) { return a >= 0 && a <= 2; };
  auto sign = [](int32_t s) { return s == 1 || s == -1; };
  if (!axis(up) || !axis(front) || !axis(coord) || up == front || up == coord || front == coord ||
      !sign(upSign) || !sign(frontSign) || !sign(coordSign) || !(unit > 0) ||
      !std::isfinite(unit)) {
    report->notes.push_back("the file's axis and unit settings are not valid and were left aside");
    return m;
  }
  // Row r of the turn takes the file's axis that becomes glTF's x, y or z.
  const float scale = static_cast<float>(unit / 100.0);
  for (unsigned r = 0; r < 3; ++r) {
    for (unsigned c = 0; c < 3; ++c) m[r][c] = 0;
  }
  m[0][static_cast<unsigned>(coord)] = static_cast<float>(coordSign) * scale;
  m[1][static_cast<unsigned>(up)] = static_cast<float>(upSign) * scale;
  m[2][static_cast<unsigned>(front)] = static_cast<float>(frontSign) * scale;
  return m;
}

bool ImportThroughAssimp(const MeshImportRequest& request, const Palette& palette,
                         const std::optional<ChosenGltfNode>& gltfNode,
                         std::vector<NewPolygon>* polygons, MeshImportReport* report,
                         std::string* error) {
  Assimp::Importer importer;
  auto* io = new GuardedIOSystem(kMaxImportBytes, request.file);
  importer.SetIOHandler(io);  // the importer owns it
  importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_USE_COLLADA_NAMES, true);  // names, not ids
  const aiScene* scene = importer.ReadFile(request.file, 0);
  if (scene == nullptr) {
    // A file FILE names (an OBJ's materials, a glTF's buffer) is named after FILE.
    const std::string& refused = io->lastError();
    const std::string why =
        refused.empty()
            ? request.file + ": cannot read it as a mesh: " + Printable(importer.GetErrorString())
        : refused.starts_with(request.file + ":") ? refused
                                                  : request.file + ": " + refused;
    return Fail(error, why);
  }
  // A file it names outside its folder (an OBJ's material library) was not opened; the mesh is
  // not taken without it.
  if (!io->outsideError().empty()) return Fail(error, request.file + ": " + io->outsideError());
  std::vector<const aiNode*> nodes;
  std::vector<aiMatrix4x4> placements;  // each node's world transform: its own and its parents'
  std::vector<std::string> names;
  std::vector<std::pair<const aiNode*, aiMatrix4x4>> stack = {{scene->mRootNode, aiMatrix4x4()}};
  while (!stack.empty()) {
    const auto [node, parent] = stack.back();
    stack.pop_back();
    if (node == nullptr) continue;
    const aiMatrix4x4 world = parent * node->mTransformation;
    if (node->mNumMeshes > 0) {
      nodes.push_back(node);
      placements.push_back(world);
      names.emplace_back(node->mName.C_Str());
    }
    for (unsigned i = node->mNumChildren; i > 0; --i) {
      stack.emplace_back(node->mChildren[i - 1], world);
    }
  }
  // The node: the glTF node chosen already by the file's own list (numbers, names that are
  // empty or shared), found among Assimp's by its meshes, or else chosen among Assimp's nodes.
  int chosen = -1;
  if (gltfNode && gltfNode->allMeshes == scene->mNumMeshes && gltfNode->meshes > 0) {
    std::vector<int> holding;
    for (size_t i = 0; i < nodes.size(); ++i) {
      const aiNode* candidate = nodes[i];
      bool same = candidate->mNumMeshes == gltfNode->meshes &&
                  (gltfNode->name.empty() || names[i] == gltfNode->name);
      for (unsigned k = 0; same && k < candidate->mNumMeshes; ++k) {
        same = candidate->mMeshes[k] == gltfNode->firstMesh + k;
      }
      if (same) holding.push_back(static_cast<int>(i));
    }
    if (!holding.empty()) {
      chosen = holding[std::min<size_t>(gltfNode->sameBefore, holding.size() - 1)];
    }
  }
  if (chosen < 0) chosen = SelectNode(names, request, error);
  if (chosen < 0) return false;
  const aiNode* node = nodes[static_cast<size_t>(chosen)];
  const std::string nodeName =
      gltfNode && !gltfNode->name.empty() ? gltfNode->name : names[static_cast<size_t>(chosen)];
  const std::vector<unsigned> meshes(node->mMeshes, node->mMeshes + node->mNumMeshes);
  // The file's own axes and unit: an FBX file's settings, or a Collada file's, which its reader
  // puts on the root node. With --local, only they are applied, not the node's placement.
  const bool collada = Lower(request.file).ends_with(".dae");
  aiMatrix4x4 transform = collada ? aiMatrix4x4() : FileAxesAndUnit(*scene, request.file, report);
  if (!request.local) {
    transform = transform * placements[static_cast<size_t>(chosen)];
  } else if (collada && node != scene->mRootNode) {
    transform = scene->mRootNode->mTransformation;
  }
  report->placed = !request.local && !placements[static_cast<size_t>(chosen)].IsIdentity();
  // A transform that mirrors turns every face's winding over; taken back, the faces keep facing
  // the way the modeller shows them.
  const bool mirrored = transform.Determinant() < 0;
  // Material colours are linear in every format a modeller writes (as glTF's vertex colours are),
  // and shown turned into sRGB; other vertex colours are taken as shown.
  const bool linearVertexColours = IsGltfName(request.file);
  const double units = request.units.value_or(kModelUnitsPerMetre);
  std::map<uint32_t, uint8_t> mapped;
  auto toPalette = [&](double r, double g, double b, bool linear) {
    if (linear) {
      r = SrgbFromLinear(r);
      g = SrgbFromLinear(g);
      b = SrgbFromLinear(b);
    }
    auto byte = [](double c) {  // a NaN is black
      return c > 0 ? static_cast<uint32_t>(std::lround(std::min(c, 1.0) * 255)) : 0u;
    };
    const uint32_t key = byte(r) << 16 | byte(g) << 8 | byte(b);
    auto it = mapped.find(key);
    if (it != mapped.end()) return it->second;
    double distance = 0;
    const auto entry = static_cast<uint8_t>(NearestPaletteEntry(
        palette, static_cast<int>(key >> 16), static_cast<int>((key >> 8) & 255),
        static_cast<int>(key & 255), &distance));
    report->largestDistance = std::max(report->largestDistance, distance);
    mapped[key] = entry;
    return entry;
  };
  auto exactModel = [&](double v) {
    const double scaled = v * units;
    return std::isnan(scaled) ? 0.0
                              : std::clamp(scaled, -1.0 * kCoordinateLimit, 1.0 * kCoordinateLimit);
  };
  auto toModel = [&](double v) {
    double scaled = std::round(v * units);
    if (!std::isfinite(scaled) || scaled > kCoordinateLimit || scaled < -kCoordinateLimit) {
      ++report->clamped;
      scaled = std::isnan(scaled)
                   ? 0
                   : std::clamp(scaled, -1.0 * kCoordinateLimit, 1.0 * kCoordinateLimit);
    }
    return static_cast<int>(scaled);
  };

  int skipped = 0;
  std::vector<std::vector<Corner>> faces;
  for (const unsigned m : meshes) {
    if (m >= scene->mNumMeshes) continue;
    const aiMesh* mesh = scene->mMeshes[m];
    aiColor4D materialColour(1, 1, 1, 1);
    if (mesh->mMaterialIndex < scene->mNumMaterials) {
      const aiMaterial* material = scene->mMaterials[mesh->mMaterialIndex];
      if (material->Get(AI_MATKEY_BASE_COLOR, materialColour) != AI_SUCCESS) {
        material->Get(AI_MATKEY_COLOR_DIFFUSE, materialColour);
      }
    }
    const bool vertexColours = mesh->HasVertexColors(0);
    const bool linear = !vertexColours || linearVertexColours;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      if (face.mNumIndices < 3) {
        ++skipped;
        continue;
      }
      std::vector<Corner> corners;
      for (unsigned k = 0; k < face.mNumIndices; ++k) {
        const unsigned v = face.mIndices[k];
        if (v >= mesh->mNumVertices)
          return Fail(error, request.file + ": a face names a vertex that is not there");
        const aiVector3D p = transform * mesh->mVertices[v];
        const aiColor4D c = vertexColours ? mesh->mColors[0][v] : materialColour;
        corners.push_back({{toModel(p.x), toModel(-p.y), toModel(-p.z)},
                           toPalette(c.r, c.g, c.b, linear),
                           {exactModel(p.x), exactModel(-p.y), exactModel(-p.z)}});
      }
      if (mirrored) std::reverse(corners.begin() + 1, corners.end());
      if (corners.size() == 3) {
        faces.push_back(corners);
      } else if (corners.size() == 4 && FlatAndConvex(corners)) {
        faces.push_back(corners);
      } else if (corners.size() == 4) {
        // Split along the diagonal that leaves both halves inside the quad.
        const auto n1 = Cross(Minus(corners[1].point, corners[0].point),
                              Minus(corners[2].point, corners[1].point));
        const auto n3 = Cross(Minus(corners[3].point, corners[2].point),
                              Minus(corners[0].point, corners[3].point));
        const auto n0 = Cross(Minus(corners[0].point, corners[3].point),
                              Minus(corners[1].point, corners[0].point));
        const bool reflexAtOneOrThree = Dot(n1, n0) < 0 || Dot(n3, n0) < 0;
        if (reflexAtOneOrThree) {
          faces.push_back({corners[1], corners[2], corners[3]});
          faces.push_back({corners[1], corners[3], corners[0]});
        } else {
          faces.push_back({corners[0], corners[1], corners[2]});
          faces.push_back({corners[0], corners[2], corners[3]});
        }
      } else if (FlatAndConvex(corners)) {
        // A flat, convex face of more points: a fan of quads (and a last triangle).
        corners = WithoutStraightCorners(std::move(corners));
        size_t k = 1;
        while (k + 1 < corners.size()) {
          if (k + 2 < corners.size()) {
            faces.push_back({corners[0], corners[k], corners[k + 1], corners[k + 2]});
            k += 2;
          } else {
            faces.push_back({corners[0], corners[k], corners[k + 1]});
            k += 1;
          }
        }
      } else {
        return Fail(error, request.file + ": face " + std::to_string(f + 1) + " of node '" +
                               Printable(nodeName) + "' has " + std::to_string(corners.size()) +
                               " points and is not flat and convex, so it cannot be split into "
                               "KELVO's polygons; triangulate it in the modeller");
      }
    }
  }
  if (skipped > 0) {
    report->notes.push_back(std::to_string(skipped) + " points and lines of the file left out");
  }
  // Too many polygons is the first thing to say; fewer that collapse to nothing are refused.
  const std::vector<std::vector<Corner>> paired = PairTriangles(faces);
  const auto collapsed = std::count_if(faces.begin(), faces.end(), Collapsed);
  if (collapsed > 0 && paired.size() <= static_cast<size_t>(kMaxPolygons)) {
    char scale[32];
    std::snprintf(scale, sizeof scale, "%g", units);
    return Fail(error, request.file + ": " + std::to_string(collapsed) + " of the " +
                           std::to_string(faces.size()) + " faces of node '" + Printable(nodeName) +
                           "' collapse to a point or a line in model units (" + scale +
                           " per unit of the file); give a larger --units, or mend those faces "
                           "in the modeller");
  }
  for (const auto& face : paired) polygons->push_back(ShadedPolygon(face));
  std::vector<uint8_t> entries;
  for (const auto& [key, entry] : mapped) entries.push_back(entry);
  std::sort(entries.begin(), entries.end());
  report->coloursMapped = static_cast<int>(mapped.size());
  report->paletteEntries =
      static_cast<int>(std::unique(entries.begin(), entries.end()) - entries.begin());
  return true;
}

}  // namespace

bool ImportMesh(const MeshImportRequest& request, const std::string& dataDirectory,
                MeshImportReport* report, std::string* error, const FolderWait& wait) {
  *report = MeshImportReport{};
  const int limb = LimbNamed(request.limb);
  if (limb < 0) {
    return Fail(error, "no limb named '" + request.limb + "'; the limbs are: " + LimbList());
  }
  report->limb = limb;
  if (request.units && !(*request.units > 0 && *request.units <= kMaxImportUnits)) {
    return Fail(error, "--units " + UnitsRange());
  }
  Palette palette{};
  if (!ReadPalette(palette, dataDirectory + kPaletteFile, error)) return false;

  const std::string lower = Lower(request.file);
  if (std::none_of(std::begin(kImportFormats), std::end(kImportFormats),
                   [&](std::string_view ending) { return lower.ends_with(ending); })) {
    std::string endings;
    for (std::string_view ending : kImportFormats) {
      endings += (endings.empty() ? "" : ", ") + std::string(ending);
    }
    return Fail(error, request.file +
                           ": not a mesh format KELVO reads; the file name must end in " + endings +
                           " (as the modeller exports it)");
  }
  // The file is read whole and checked before any library reads it; a glTF file is kept for its
  // KELVO extras, any other is read again by Assimp (through GuardedIOSystem).
  const bool gltf = IsGltfName(request.file);
  std::string bytes;
  uint64_t size = 0;
  if (!ReadFileStart(request.file, kMaxImportBytes + 1, &bytes, &size, error)) return false;
  if (size > kMaxImportBytes) {
    return Fail(error, request.file + ": " + std::to_string(size) + " bytes, more than the " +
                           std::to_string(kMaxImportBytes >> 20) + " MiB a mesh may have");
  }
  if (bytes.empty()) return Fail(error, request.file + ": the file is empty");
  if (!CheckImportFile(request.file, bytes, error)) return false;
  if (!gltf) std::string().swap(bytes);

  std::vector<NewPolygon> added;
  ExtrasOutcome outcome = ExtrasOutcome::kNone;
  std::optional<ChosenGltfNode> gltfNode;
  if (gltf) {
    outcome = ImportFromExtras(bytes, request, palette, &added, report, &gltfNode, error);
    if (outcome == ExtrasOutcome::kFailed) return false;
    std::string().swap(bytes);
  }
  if (outcome == ExtrasOutcome::kNone || outcome == ExtrasOutcome::kChanged) {
    added.clear();
    MeshImportRequest converted = request;
    converted.local = converted.local || outcome == ExtrasOutcome::kChanged;
    if (!ImportThroughAssimp(converted, palette, gltfNode, &added, report, error)) return false;
  }
  if (added.empty() && !report->exact) {
    return Fail(error, request.file + ": the mesh has no faces to make polygons of");
  }

  // The model folder is held alone from reading the Limb's own polygons to writing the new file,
  // as a save holds it: no other program's save is lost in between, nor a load given half of it.
  FolderLock folder;
  if (!folder.Take(dataDirectory, FolderUse::kWrite, wait, error)) return false;
  // The Limb's own polygons, when they are kept.
  auto actor = std::make_unique<Actor>();
  const std::string meshPath = dataDirectory + kLimbTable[limb].meshFile;
  if (request.append) {
    std::string text;
    uint64_t meshSize = 0;
    if (!ReadFileStart(meshPath, kMaxMeshFileBytes + 1, &text, &meshSize, error)) return false;
    if (meshSize > kMaxMeshFileBytes) return Fail(error, meshPath + ": larger than 1 MiB");
    std::vector<std::string> cutShort;
    if (!ParseMesh(text, meshPath, limb, *actor, error, &cutShort)) return false;
    if (!cutShort.empty()) {
      return Fail(error, cutShort.front() +
                             "; --append writes back only the polygons before that line, so the "
                             "rest would be lost: end the file where it should end (remove the "
                             "line, or what follows it) and import again");
    }
  }
  const int own = actor->polygonCount[limb];
  const size_t total = own + added.size();
  if (total > static_cast<size_t>(kMaxPolygons)) {
    return Fail(error, request.file + ": " + std::to_string(added.size()) + " polygons" +
                           (request.append ? " and the limb's own " + std::to_string(own) +
                                                 " make " + std::to_string(total)
                                           : std::string()) +
                           ", more than the 127 a limb can hold; simplify the mesh in the "
                           "modeller (a decimate step, or fewer segments) and import it again");
  }
  for (size_t i = 0; i < added.size(); ++i) {
    const size_t slot = static_cast<size_t>(own) + i;
    actor->kinds[static_cast<size_t>(limb)][slot] = added[i].kind;
    actor->polygons[static_cast<size_t>(limb)][slot] = added[i].polygon;
    actor->descriptors[static_cast<size_t>(limb)][slot] = added[i].descriptor;
    if (added[i].descriptor.kind == kTextureFill) {
      ++report->textured;
    } else {
      ++report->shaded;
    }
  }
  actor->polygonCount[static_cast<size_t>(limb)] = static_cast<uint8_t>(total);
  std::string text;
  if (!FormatMesh(*actor, limb, &text, error)) return false;
  FileReplacement file;
  if (!file.Open(meshPath, error) || !file.Write(text.data(), text.size(), error) ||
      !file.Prepare(error)) {
    return false;
  }
  if (const int signal = wait.endSignal ? wait.endSignal() : 0; signal != 0) {
    return Fail(error, meshPath + ": stopped by " + EndSignalName(signal) +
                           " before the new mesh was put in place");
  }
  if (!file.Commit(error)) return false;
  report->polygons = static_cast<int>(total);
  report->added = static_cast<int>(added.size());
  return true;
}

}  // namespace kelvo
