#include <sys/stat.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "interchange/interchange.h"
#include "platform/end_signals.h"
#include "platform/file_read.h"
#include "platform/file_replace.h"
#include "platform/png_image.h"

namespace kelvo {

namespace {

using tinygltf::Value;

// The angle unit of the trig tables: an angle divided by it is in radians.
constexpr double kAngleScale = 40.7436642;

// The pose rotation as a glTF quaternion (x, y, z, w): first about z by alp, then about x by bet,
// then about y by gam, in the Actor's axes, carried into glTF's by the half turn about x.
std::array<double, 4> PoseQuaternion(const Angles& a) {
  const double sa = std::sin(a.alp / kAngleScale), ca = std::cos(a.alp / kAngleScale);
  const double sb = std::sin(a.bet / kAngleScale), cb = std::cos(a.bet / kAngleScale);
  const double sc = std::sin(a.gam / kAngleScale), cc = std::cos(a.gam / kAngleScale);
  // Column-vector matrix of the Actor's rotation.
  double m[3][3] = {{ca * cc - sa * sb * sc, sa * cc + ca * sb * sc, cb * sc},
                    {-sa * cb, ca * cb, -sb},
                    {-ca * sc - sa * sb * cc, ca * sb * cc - sa * sc, cb * cc}};
  // In glTF's axes: F m F with F = diag(1, -1, -1).
  const double f[3] = {1, -1, -1};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] *= f[i] * f[j];
  }
  std::array<double, 4> q{};
  const double trace = m[0][0] + m[1][1] + m[2][2];
  if (trace > 0) {
    const double s = 0.5 / std::sqrt(trace + 1.0);
    q = {(m[2][1] - m[1][2]) * s, (m[0][2] - m[2][0]) * s, (m[1][0] - m[0][1]) * s, 0.25 / s};
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    const double s = 2.0 * std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]);
    q = {0.25 * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s};
  } else if (m[1][1] > m[2][2]) {
    const double s = 2.0 * std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]);
    q = {(m[0][1] + m[1][0]) / s, 0.25 * s, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s};
  } else {
    const double s = 2.0 * std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]);
    q = {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25 * s, (m[1][0] - m[0][1]) / s};
  }
  const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (double& c : q) c /= length;
  return q;
}

std::array<double, 3> GltfTranslation(double x, double y, double z) {
  return {x * kMetresPerRenderUnit, -y * kMetresPerRenderUnit, -z * kMetresPerRenderUnit};
}

// The renderer's rotation matrices are a little short of a turn without a change of size (1.0 is
// 16383, and products are rounded down): everything a Limb carries shrinks by about one part in
// ten thousand per Limb of the chain. The glTF nodes shrink it the same.
double LimbScale(Gfx& gfx, const Actor& actor, int limb, int frame) {
  const Angles& pose = actor.pose[limb][frame];
  SetRotation(gfx, pose.alp, pose.bet, pose.gam);
  std::array<double, 9> m{};
  for (size_t i = 0; i < 9; ++i) m[i] = gfx.rotation.m[i] / 16384.0;
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  return std::cbrt(det);
}

// A Limb's place in its parent for one frame, in glTF's axes: its joint offset (and for the
// root the frame offset), less what the renderer's integer rotation drops on average. Each of
// its products of a coordinate and a matrix element is rounded down, half a render unit on
// average, so a rotated coordinate comes out that much lower for every element of its row that
// is not 0; left alone, those halves add up along a chain of five or six Limbs.
std::array<double, 3> LimbTranslation(Gfx& gfx, const Actor& actor, int limb, int frame) {
  const Angles& pose = actor.pose[limb][frame];
  SetRotation(gfx, pose.alp, pose.bet, pose.gam);
  const auto& m = gfx.rotation.m;
  std::array<double, 3> place{};
  for (int row = 0; row < 3; ++row) {
    int nonZero = 0;
    for (int column = 0; column < 3; ++column)
      nonZero += m[static_cast<size_t>(row + 3 * column)] != 0;
    place[static_cast<size_t>(row)] = -0.5 * nonZero;
  }
  const Vec3& joint = actor.limbs[limb].joint;
  const Vec3 offset = limb == kWaist ? actor.frameOffset[frame] : Vec3{};
  return GltfTranslation(joint.x + offset.x + place[0], joint.y + offset.y + place[1],
                         joint.z + offset.z + place[2]);
}

// Appends data to the one buffer, 4-byte aligned, with a view and an accessor over it.
class BufferBuilder {
 public:
  explicit BufferBuilder(tinygltf::Model& model) : model_(model) { model_.buffers.emplace_back(); }

  int Floats(const std::vector<float>& values, int type, int components, int target, bool bounds) {
    const int view = View(values.data(), values.size() * sizeof(float), target);
    tinygltf::Accessor accessor;
    accessor.bufferView = view;
    accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    accessor.type = type;
    accessor.count = values.size() / static_cast<size_t>(components);
    if (bounds) {
      accessor.minValues.assign(static_cast<size_t>(components), 0.0);
      accessor.maxValues.assign(static_cast<size_t>(components), 0.0);
      for (size_t i = 0; i < values.size(); ++i) {
        const size_t c = i % static_cast<size_t>(components);
        if (i < static_cast<size_t>(components) || values[i] < accessor.minValues[c]) {
          accessor.minValues[c] = values[i];
        }
        if (i < static_cast<size_t>(components) || values[i] > accessor.maxValues[c]) {
          accessor.maxValues[c] = values[i];
        }
      }
    }
    model_.accessors.push_back(accessor);
    return static_cast<int>(model_.accessors.size()) - 1;
  }

  int Indices(const std::vector<uint16_t>& values) {
    tinygltf::Accessor accessor;
    accessor.bufferView =
        View(values.data(), values.size() * sizeof(uint16_t), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    accessor.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
    accessor.type = TINYGLTF_TYPE_SCALAR;
    accessor.count = values.size();
    model_.accessors.push_back(accessor);
    return static_cast<int>(model_.accessors.size()) - 1;
  }

  int View(const void* data, size_t size, int target) {
    std::vector<unsigned char>& bytes = model_.buffers[0].data;
    bytes.resize((bytes.size() + 3) & ~size_t{3}, 0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = bytes.size();
    view.byteLength = size;
    view.target = target;
    const auto* begin = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), begin, begin + size);
    model_.bufferViews.push_back(view);
    return static_cast<int>(model_.bufferViews.size()) - 1;
  }

 private:
  tinygltf::Model& model_;
};

Value IntArray(std::initializer_list<int> values) {
  Value::Array array;
  for (int v : values) array.emplace_back(v);
  return Value(std::move(array));
}

// What a lossless way back needs of each Polygon, in slot order: kind, texture number, scale,
// point count, the four stored points, the point colours and the own angles; for a textured one
// also the texture coordinates written, so that a reader can tell the mesh is still this one.
Value PolygonExtras(const Actor& actor, int limb, const std::vector<PolygonUvs>& drawn) {
  Value::Array polygons;
  for (int p = 0; p < actor.polygonCount[limb] && p < kMaxPolygons; ++p) {
    const Polygon& polygon = actor.polygons[limb][p];
    const RenderDescriptor& look = actor.descriptors[limb][p];
    const uint8_t kind = actor.kinds[limb][p];
    const bool textured = kind == kTextured16 || kind == kTextured32;
    Value::Object o;
    o["kind"] = Value(static_cast<int>(kind));
    o["texture"] = Value(textured ? static_cast<int>(look.texture.index) : 0);
    o["textureScale"] = Value(static_cast<int>(polygon.textureScale));
    o["pointCount"] = Value(static_cast<int>(polygon.pointCount));
    Value::Array points;
    for (const auto& point : polygon.points)
      points.push_back(IntArray({point[0], point[1], point[2]}));
    o["points"] = Value(std::move(points));
    if (!textured) {
      Value::Array colours;
      for (int k = 0; k < std::min<int>(polygon.pointCount, kMaxPoints); ++k) {
        colours.emplace_back(static_cast<int>(look.entries[2 * k + 1]));
      }
      o["colours"] = Value(std::move(colours));
    } else {
      Value::Array uvs;
      for (int k = 0; k < std::min<int>(polygon.pointCount, kMaxPoints); ++k) {
        for (float c : drawn[static_cast<size_t>(p)][static_cast<size_t>(k)]) {
          uvs.emplace_back(static_cast<double>(c));
        }
      }
      o["uvs"] = Value(std::move(uvs));
    }
    o["angles"] = IntArray({polygon.alp, polygon.bet, polygon.gam});
    polygons.emplace_back(std::move(o));
  }
  Value::Object kelvo;
  kelvo["polygons"] = Value(std::move(polygons));
  Value::Object extras;
  // The model's own names for the Limb, beside the node's display name.
  extras["limb"] = Value(std::string(kLimbTable[limb].fileLabel));
  extras["meshFile"] = Value(std::string(kLimbTable[limb].meshFile));
  extras["kelvo"] = Value(std::move(kelvo));
  return Value(std::move(extras));
}

// One clip of frames first..end-1: every Limb's rotation, place and scale per frame, stepped,
// the frame offset on the Waist. A closing key repeats the last frame at frames x frame time, so
// the clip lasts as long as the atlases' and previews' loop and a looping player shows the last
// frame for its full time too.
void AddClip(tinygltf::Model& model, BufferBuilder& buffer, Gfx& gfx, const Actor& actor,
             const std::string& name, int first, int end) {
  tinygltf::Animation animation;
  animation.name = name;
  std::vector<int> frames;
  std::vector<float> times;
  for (int f = first; f < end; ++f) frames.push_back(f);
  frames.push_back(end - 1);
  for (size_t key = 0; key < frames.size(); ++key) {
    times.push_back(static_cast<float>(static_cast<double>(key) / kFramesPerSecond));
  }
  const int input = buffer.Floats(times, TINYGLTF_TYPE_SCALAR, 1, 0, true);
  auto addChannel = [&](int node, const char* path, const std::vector<float>& values, int type,
                        int components) {
    tinygltf::AnimationSampler sampler;
    sampler.input = input;
    sampler.output = buffer.Floats(values, type, components, 0, false);
    sampler.interpolation = "STEP";
    animation.samplers.push_back(sampler);
    tinygltf::AnimationChannel channel;
    channel.sampler = static_cast<int>(animation.samplers.size()) - 1;
    channel.target_node = node;
    channel.target_path = path;
    animation.channels.push_back(channel);
  };
  for (int limb = 0; limb < kLimbCount; ++limb) {
    std::vector<float> rotations, translations, scales;
    for (int f : frames) {
      for (double c : PoseQuaternion(actor.pose[limb][f]))
        rotations.push_back(static_cast<float>(c));
      for (double c : LimbTranslation(gfx, actor, limb, f)) {
        translations.push_back(static_cast<float>(c));
      }
      scales.insert(scales.end(), 3, static_cast<float>(LimbScale(gfx, actor, limb, f)));
    }
    addChannel(limb, "rotation", rotations, TINYGLTF_TYPE_VEC4, 4);
    addChannel(limb, "translation", translations, TINYGLTF_TYPE_VEC3, 3);
    addChannel(limb, "scale", scales, TINYGLTF_TYPE_VEC3, 3);
  }
  Value::Object kelvo;
  kelvo["frames"] = IntArray({first, end - 1});
  Value::Object extras;
  extras["kelvo"] = Value(std::move(kelvo));
  animation.extras = Value(std::move(extras));
  model.animations.push_back(animation);
}

// The height of the standing pose's lowest point (its feet) below the Waist's origin, in glTF's
// metres: where the root node puts the ground.
double GroundDepth(Gfx& gfx, RenderWork& work, const Actor& actor) {
  int lowest = 0;
  bool any = false;
  for (int limb = 0; limb < kLimbCount; ++limb) {
    for (int p = 0; p < actor.polygonCount[limb] && p < kMaxPolygons; ++p) {
      PoseInActorSpace(gfx, work, actor, limb, p, 0);
      for (int k = 0; k < std::min<int>(actor.polygons[limb][p].pointCount, kMaxPoints); ++k) {
        const int y = work.points[static_cast<size_t>(3 * k + 1)];  // the Actor's y is down
        lowest = any ? std::max(lowest, y) : y;
        any = true;
      }
    }
  }
  return lowest * kMetresPerRenderUnit;
}

bool EndsWith(const std::string& text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool BuildGltf(const Actor& actor, const Palette& palette, const TextureBanks& textures,
               bool binary, std::string* bytes, GltfSummary* summary, std::string* error) {
  auto gfx = std::make_unique<Gfx>();
  BuildTrigTables(gfx->trig);
  tinygltf::Model model;
  model.asset.version = "2.0";
  model.asset.generator = "KELVO";
  {
    Value::Object kelvo;
    kelvo["framesPerSecond"] = Value(static_cast<double>(kFramesPerSecond));
    kelvo["metresPerRenderUnit"] = Value(kMetresPerRenderUnit);
    kelvo["modelUnitsPerMetre"] = Value(kModelUnitsPerMetre);
    Value::Object extras;
    extras["kelvo"] = Value(std::move(kelvo));
    model.asset.extras = Value(std::move(extras));
  }
  model.extensionsUsed.push_back("KHR_materials_unlit");
  BufferBuilder buffer(model);
  GltfSummary made;

  // The palette's own colours, unlit, seen from both sides: the sprites have no light either.
  auto addMaterial = [&](const std::string& name) {
    tinygltf::Material material;
    material.name = name;
    material.doubleSided = true;
    material.pbrMetallicRoughness.metallicFactor = 0.0;
    material.pbrMetallicRoughness.roughnessFactor = 1.0;
    material.extensions["KHR_materials_unlit"] = Value(Value::Object());
    model.materials.push_back(material);
    return static_cast<int>(model.materials.size()) - 1;
  };
  int shadedMaterial = -1;
  std::array<std::array<int, kTextureCount>, 3> textureMaterial{};
  for (auto& bank : textureMaterial) bank.fill(-1);
  const ColourRegisters registers = PaletteRegisters(palette);
  auto materialFor = [&](const MeshPart& part) -> int {
    if (part.kind == kShaded) {
      if (shadedMaterial < 0) shadedMaterial = addMaterial("KELVO shaded");
      return shadedMaterial;
    }
    int& index = textureMaterial[static_cast<size_t>(part.kind)][static_cast<size_t>(part.texture)];
    if (index >= 0) return index;
    const int side = part.kind == static_cast<int>(TextureBank::kLarge) ? 32 : 16;
    const uint8_t* pixels = TexturePixels(
        textures, {static_cast<TextureBank>(part.kind), static_cast<uint8_t>(part.texture)});
    std::string png;
    if (pixels == nullptr || !EncodeIndexedPng(side, side, pixels, registers, -1, &png, error)) {
      return -1;
    }
    if (model.samplers.empty()) {
      tinygltf::Sampler sampler;  // the texels as they are, repeated over the plane
      sampler.magFilter = TINYGLTF_TEXTURE_FILTER_NEAREST;
      sampler.minFilter = TINYGLTF_TEXTURE_FILTER_NEAREST;
      model.samplers.push_back(sampler);
    }
    const std::string name =
        std::string(side == 16 ? "small" : "large") + " texture " + std::to_string(part.texture);
    tinygltf::Image image;
    image.name = name;
    image.mimeType = "image/png";
    image.bufferView = buffer.View(png.data(), png.size(), 0);
    model.images.push_back(image);
    tinygltf::Texture texture;
    texture.name = name;
    texture.sampler = 0;
    texture.source = static_cast<int>(model.images.size()) - 1;
    model.textures.push_back(texture);
    index = addMaterial("KELVO " + name);
    model.materials[static_cast<size_t>(index)].pbrMetallicRoughness.baseColorTexture.index =
        static_cast<int>(model.textures.size()) - 1;
    ++made.images;
    return index;
  };

  // Nodes first, one per Limb in Limb order, so node i is Limb i; then the root, which stands the
  // Waist on the ground.
  auto work = std::make_unique<RenderWork>();
  model.nodes.resize(kLimbCount + 1);
  for (int limb = 0; limb < kLimbCount; ++limb) {
    tinygltf::Node& node = model.nodes[static_cast<size_t>(limb)];
    node.name = kLimbTable[limb].displayName;
    const auto t = LimbTranslation(*gfx, actor, limb, 0);
    node.translation.assign(t.begin(), t.end());
    node.scale.assign(3, LimbScale(*gfx, actor, limb, 0));
    const auto q = PoseQuaternion(actor.pose[limb][0]);
    node.rotation.assign(q.begin(), q.end());
    // The texture coordinates the sprites draw, worked out once for the mesh and the extras.
    std::vector<PolygonUvs> drawn(kMaxPolygons);
    for (int p = 0; p < actor.polygonCount[limb] && p < kMaxPolygons; ++p) {
      if (actor.descriptors[limb][p].kind == kTextureFill) {
        drawn[static_cast<size_t>(p)] = DrawnTextureUvs(*gfx, *work, actor, limb, p);
      }
    }
    node.extras = PolygonExtras(actor, limb, drawn);
    const LimbInfo& info = kLimbTable[limb];
    if (info.chainLength >= 2) {
      model.nodes[info.chain[1]].children.push_back(limb);
    }

    const std::vector<MeshPart> parts = BuildLimbMesh(*gfx, actor, palette, limb, [&](int polygon) {
      return drawn[static_cast<size_t>(polygon)];
    });
    if (parts.empty()) continue;
    tinygltf::Mesh mesh;
    mesh.name = node.name;
    for (const MeshPart& part : parts) {
      tinygltf::Primitive primitive;
      primitive.mode = TINYGLTF_MODE_TRIANGLES;
      primitive.attributes["POSITION"] =
          buffer.Floats(part.positions, TINYGLTF_TYPE_VEC3, 3, TINYGLTF_TARGET_ARRAY_BUFFER, true);
      // Clients that light every material (they do not read the unlit extension) need normals.
      primitive.attributes["NORMAL"] =
          buffer.Floats(part.normals, TINYGLTF_TYPE_VEC3, 3, TINYGLTF_TARGET_ARRAY_BUFFER, false);
      if (part.kind == kShaded) {
        primitive.attributes["COLOR_0"] =
            buffer.Floats(part.colours, TINYGLTF_TYPE_VEC3, 3, TINYGLTF_TARGET_ARRAY_BUFFER, false);
      } else {
        primitive.attributes["TEXCOORD_0"] =
            buffer.Floats(part.uvs, TINYGLTF_TYPE_VEC2, 2, TINYGLTF_TARGET_ARRAY_BUFFER, false);
      }
      primitive.indices = buffer.Indices(part.indices);
      primitive.material = materialFor(part);
      if (primitive.material < 0) return false;
      made.triangles += static_cast<int>(part.indices.size() / 3);
      mesh.primitives.push_back(primitive);
    }
    model.meshes.push_back(mesh);
    node.mesh = static_cast<int>(model.meshes.size()) - 1;
  }
  made.limbs = kLimbCount;
  tinygltf::Scene scene;
  scene.name = "KELVO actor";
  tinygltf::Node& root = model.nodes[kLimbCount];
  root.name = kRootNodeName;
  root.translation = {0.0, GroundDepth(*gfx, *work, actor), 0.0};
  root.children.push_back(kWaist);
  scene.nodes.push_back(kLimbCount);
  model.scenes.push_back(scene);
  model.defaultScene = 0;

  for (const NamedAnimation& named : kNamedAnimations) {
    AddClip(model, buffer, *gfx, actor, LowerCaseName(named), named.first, named.end);
    ++made.animations;
  }
  model.buffers[0].data.resize((model.buffers[0].data.size() + 3) & ~size_t{3}, 0);

  tinygltf::TinyGLTF writer;
  std::ostringstream stream;
  if (!writer.WriteGltfSceneToStream(&model, stream, false, binary)) {
    if (error != nullptr) *error = "the glTF writer failed";
    return false;
  }
  *bytes = stream.str();
  made.bytes = bytes->size();
  if (summary != nullptr) *summary = made;
  return true;
}

namespace {

// Looks through a JSON text for an "asset" member of the outermost object, and stops there: the
// start of a large file is enough, and a nesting of any depth costs no stack.
class AssetFinder : public nlohmann::json::json_sax_t {
 public:
  bool found = false;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return ++depth_, true; }
  bool key(string_t& name) override {
    found = depth_ == 1 && name == "asset";
    return !found;
  }
  bool end_object() override { return --depth_, true; }
  bool start_array(std::size_t) override { return ++depth_, true; }
  bool end_array() override { return --depth_, true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  int depth_ = 0;
};

// As much of an existing file as is read to tell whether it is glTF.
constexpr size_t kGltfLookBytes = 1u << 20;

}  // namespace

std::string GltfFileProblem(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) return {};
  std::string bytes;
  uint64_t size = 0;
  std::string error;
  if (!ReadFileStart(path, kGltfLookBytes, &bytes, &size, &error)) return error;
  if (bytes.starts_with("glTF")) return {};
  const size_t first = bytes.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && bytes[first] == '{') {
    AssetFinder finder;
    nlohmann::json::sax_parse(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.end(),
                              &finder, nlohmann::json::input_format_t::json, false);
    if (finder.found) return {};
  }
  return path + ": not replaced by the glTF export: not a glTF file (" + std::to_string(size) +
         " bytes, neither binary glTF nor a JSON object with an \"asset\"); the export writes a "
         "new file or replaces an earlier glTF file only";
}

bool ExportGltf(const std::string& path, const Actor& actor, const Palette& palette,
                const TextureBanks& textures, GltfSummary* summary, std::string* error,
                const std::function<int()>& endSignal) {
  const bool binary = EndsWith(path, ".glb");
  if (!binary && !EndsWith(path, ".gltf")) {
    if (error != nullptr) {
      *error = path + ": the file name must end in .glb (binary glTF) or .gltf (text glTF)";
    }
    return false;
  }
  // Refused before the file is built; looked at again before it is put in place.
  if (const std::string problem = GltfFileProblem(path); !problem.empty()) {
    if (error != nullptr) *error = problem;
    return false;
  }
  std::string bytes;
  std::string why;
  if (!BuildGltf(actor, palette, textures, binary, &bytes, summary, &why)) {
    if (error != nullptr) *error = path + ": " + why;
    return false;
  }
  FileReplacement file;
  if (!file.Open(path, error) || !file.Write(bytes.data(), bytes.size(), error) ||
      !file.Prepare(error)) {
    return false;
  }
  if (const int signal = endSignal ? endSignal() : 0; signal != 0) {
    if (error != nullptr) {
      *error = path + ": stopped by " + std::string(EndSignalName(signal)) +
               " before the new file was put in place; the old one is as it was";
    }
    return false;
  }
  // A file put there while this one was built is not replaced either.
  if (const std::string problem = GltfFileProblem(path); !problem.empty()) {
    if (error != nullptr) *error = problem;
    return false;
  }
  return file.Commit(error);
}

}  // namespace kelvo
