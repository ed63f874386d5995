// The glTF export read back with the glTF library: the animated actor must stand where KELVO's
// own posing puts it, frame by frame, on the ground, with the clips, names, normals and texture
// density the sprites have.
#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <random>

#include "../../tools/gltf_matrix.h"
#include "interchange/interchange.h"
#include "model/file_formats.h"
#include "model/files.h"
#include "render/render_actor.h"

namespace kelvo {
namespace {

// Every sample file the tests load is read from this folder in the source tree, so the tests
// depend on the sample data shipped with the sources.
const std::string kSample = std::string(KELVO_SOURCE_DIR) + "/data/sample/";

struct Sample {
  std::unique_ptr<Actor> actor = std::make_unique<Actor>();
  std::unique_ptr<TextureBanks> textures = std::make_unique<TextureBanks>();
  Palette palette{};
};

// Uses EXPECT rather than ASSERT, so a failed load is reported but the test goes on with whatever
// was loaded. Loading the textures must report exactly one bank file read.
Sample LoadSample() {
  Sample s;
  std::string error;
  EXPECT_EQ(LoadTextures(*s.textures, kSample + kTextureFile, &error), 1) << error;
  EXPECT_TRUE(ReadPalette(s.palette, kSample + kPaletteFile, &error)) << error;
  EXPECT_TRUE(LoadActor(*s.actor, *s.textures, kSample, &error)) << error;
  return s;
}

// Chooses the GLB loader or the text loader by `binary`. On failure, the loader's error and
// warning are reported and the partly filled model is still returned.
tinygltf::Model Parse(const std::string& bytes, bool binary) {
  tinygltf::TinyGLTF loader;
  tinygltf::Model model;
  std::string error, warning;
  const bool ok =
      binary ? loader.LoadBinaryFromMemory(&model, &error, &warning,
                                           reinterpret_cast<const unsigned char*>(bytes.data()),
                                           static_cast<unsigned>(bytes.size()))
             : loader.LoadASCIIFromString(&model, &error, &warning, bytes.data(),
                                          static_cast<unsigned>(bytes.size()), "");
  EXPECT_TRUE(ok) << error << warning;
  return model;
}

// Resolves an accessor to a typed pointer into buffer 0. The pointer sits at the buffer view's
// offset plus the accessor's own offset. Other buffers and any byte stride are not consulted.
template <typename T>
const T* Data(const tinygltf::Model& model, int accessor) {
  const tinygltf::Accessor& a = model.accessors[static_cast<size_t>(accessor)];
  const tinygltf::BufferView& v = model.bufferViews[static_cast<size_t>(a.bufferView)];
  return reinterpret_cast<const T*>(model.buffers[0].data.data() + v.byteOffset + a.byteOffset);
}

using gltf_matrix::Mat;
using gltf_matrix::Multiply;
using gltf_matrix::Trs;

// Both passes compare every exported vertex of every frame with `PoseInActorSpace` for the same
// Polygon and frame, allowing at most one model unit.
TEST(GltfExport, EveryVertexOfEveryFrameStandsWhereKelvoPosesIt) {
  Sample sample = LoadSample();
  // The GLB and the text glTF are built and checked in turn, and each must pass the same checks.
  for (bool binary : {true, false}) {
    std::string bytes, error;
    ASSERT_TRUE(
        BuildGltf(*sample.actor, sample.palette, *sample.textures, binary, &bytes, nullptr, &error))
        << error;
    const tinygltf::Model model = Parse(bytes, binary);
    // Nodes 0 to kLimbCount-1 are the limbs in limb order, and node kLimbCount is the root, which
    // is the scene's only node and the waist's parent.
    ASSERT_EQ(model.nodes.size(), static_cast<size_t>(kLimbCount) + 1);
    const tinygltf::Node& root = model.nodes[kLimbCount];
    ASSERT_EQ(root.children, std::vector<int>{kWaist});
    ASSERT_EQ(model.scenes[0].nodes, std::vector<int>{kLimbCount});
    // The root's matrix is built from its translation alone, with identity rotation and unit
    // scale.
    const Mat rootMatrix = Trs(root.translation, {0, 0, 0, 1}, {1, 1, 1});
    ASSERT_EQ(model.animations.size(), kNamedAnimations.size());
    auto gfx = std::make_unique<Gfx>();
    BuildTrigTables(gfx->trig);
    auto work = std::make_unique<RenderWork>();
    double worst = 0;
    int frames = 0;
    for (size_t a = 0; a < kNamedAnimations.size(); ++a) {
      const NamedAnimation& named = kNamedAnimations[a];
      const tinygltf::Animation& animation = model.animations[a];
      EXPECT_EQ(animation.name, LowerCaseName(named));
      for (int f = named.first; f < named.end; ++f) {
        // A sampler's key index is the frame's offset within its clip. For example, frame
        // `named.first + 3` reads key 3, at time 3 / kFramesPerSecond.
        const size_t key = static_cast<size_t>(f - named.first);
        // Every node's transform at this key: the node's own, then what the channels say.
        std::vector<std::vector<double>> t(kLimbCount), q(kLimbCount), s(kLimbCount);
        for (int n = 0; n < kLimbCount; ++n) {
          // Each limb starts from its node's own transform, and channels override only the paths
          // they animate. A missing scale defaults to unit scale.
          t[n] = model.nodes[n].translation;
          q[n] = model.nodes[n].rotation;
          s[n] = model.nodes[n].scale.empty() ? std::vector<double>{1, 1, 1} : model.nodes[n].scale;
        }
        for (const tinygltf::AnimationChannel& channel : animation.channels) {
          const tinygltf::AnimationSampler& sampler =
              animation.samplers[static_cast<size_t>(channel.sampler)];
          const float* times = Data<float>(model, sampler.input);
          EXPECT_FLOAT_EQ(times[key],
                          static_cast<float>(static_cast<double>(key) / kFramesPerSecond));
          EXPECT_EQ(sampler.interpolation, "STEP");
          const float* out = Data<float>(model, sampler.output);
          const bool rotation = channel.target_path == "rotation";
          const size_t width = rotation ? 4 : 3;
          // Any channel whose path is neither rotation nor scale is written into the translation.
          std::vector<double>& target = rotation                         ? q[channel.target_node]
                                        : channel.target_path == "scale" ? s[channel.target_node]
                                                                         : t[channel.target_node];
          // Copies this key's value out of the packed output. For example, key 2 of a rotation is
          // floats 8 to 11, and key 2 of a translation is floats 6 to 8.
          target.assign(out + key * width, out + (key + 1) * width);
        }
        std::vector<Mat> world(kLimbCount);
        // A limb's world matrix needs its parent's first. The waist (limb 13) hangs from the root,
        // so it comes before every other limb.
        for (int limb :
             {13, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16}) {  // parents first
          const Mat local = Trs(t[limb], q[limb], s[limb]);
          const LimbInfo& info = kLimbTable[limb];
          // A chain of length 1 means the limb hangs straight from the root. Otherwise `chain[1]`
          // is its parent, whose world matrix was filled earlier in the loop.
          world[limb] = Multiply(info.chainLength == 1 ? rootMatrix : world[info.chain[1]], local);
        }
        // Polygons are laid out in slot order within one primitive per look.
        for (int limb = 0; limb < kLimbCount; ++limb) {
          const tinygltf::Node& node = model.nodes[limb];
          ASSERT_GE(node.mesh, 0);
          const tinygltf::Mesh& mesh = model.meshes[static_cast<size_t>(node.mesh)];
          std::map<int, size_t> primitiveOf;
          std::vector<size_t> used;
          for (int p = 0; p < sample.actor->polygonCount[limb]; ++p) {
            const RenderDescriptor& look = sample.actor->descriptors[limb][p];
            // Polygons with the same texture share a key, and every untextured look gets key 0.
            // The first Polygon of each new key opens the next primitive index.
            const int lookKey = look.kind == kTextureFill
                                    ? static_cast<int>(look.texture.bank) * 16 + look.texture.index
                                    : 0;
            if (!primitiveOf.count(lookKey)) {
              primitiveOf[lookKey] = used.size();
              used.push_back(0);
            }
            const size_t prim = primitiveOf[lookKey];
            // `used[prim]` counts the vertices of earlier Polygons already laid into this
            // primitive, so this Polygon's points start there.
            const float* positions =
                Data<float>(model, mesh.primitives[prim].attributes.at("POSITION"));
            // Fills `work->points` with this Polygon's posed points for frame f, three coordinates
            // per point. The comparison below reads them in that order.
            PoseInActorSpace(*gfx, *work, *sample.actor, limb, p, f);
            const int count = sample.actor->polygons[limb][p].pointCount;
            for (int k = 0; k < count; ++k) {
              const float* v = positions + 3 * (used[prim] + static_cast<size_t>(k));
              const Mat& m = world[limb];
              // `m` is indexed column-major, as glTF stores matrices. Entries 0 to 2 are the first
              // column, and 12 to 14 are the translation.
              const double gltf[3] = {m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12],
                                      m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13],
                                      m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14]};
              // Back into the Actor's axes and model units, with the root's ground offset undone.
              const double kelvo[3] = {gltf[0] / kMetresPerRenderUnit,
                                       -(gltf[1] - root.translation[1]) / kMetresPerRenderUnit,
                                       -gltf[2] / kMetresPerRenderUnit};
              double distance = 0;
              for (int c = 0; c < 3; ++c) {
                const double d = kelvo[c] - work->points[static_cast<size_t>(3 * k + c)];
                distance += d * d;
              }
              // The posed points are in kPointScale steps per model unit, so dividing by
              // kPointScale turns the gap into model units.
              distance = std::sqrt(distance) / kPointScale;
              worst = std::max(worst, distance);
              EXPECT_LE(distance, 1.0) << kLimbTable[limb].displayName << " polygon " << p
                                       << " point " << k << " frame " << f;
            }
            // Advances past this Polygon's points, so the next Polygon with the same look reads
            // the vertices after them.
            used[prim] += static_cast<size_t>(count);
          }
        }
        ++frames;
      }
    }
    // `frames` is reset for each pass. The clips together must cover 50 frames.
    EXPECT_EQ(frames, 50);
    // Stores the worst distance in the test's report output under a name for each format.
    RecordProperty(binary ? "worstGlb" : "worstGltf", std::to_string(worst));
    std::printf("farthest vertex from KELVO's posing: %.3f model units\n", worst);
  }
}

// Every node's matrix in the scene at rest (the nodes' own transforms: the standing pose).
std::vector<Mat> RestWorld(const tinygltf::Model& model) {
  // Walks the node tree depth first with an explicit stack. Each entry carries its parent's world
  // matrix, so a child is placed as parent × local. Nodes not reachable from scene 0 keep a
  // default-constructed matrix.
  std::vector<Mat> world(model.nodes.size());
  std::vector<std::pair<int, Mat>> stack;
  const Mat identity = Trs({0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1});
  for (int n : model.scenes[0].nodes) stack.emplace_back(n, identity);
  while (!stack.empty()) {
    const auto [n, parent] = stack.back();
    stack.pop_back();
    const tinygltf::Node& node = model.nodes[static_cast<size_t>(n)];
    // Any transform part a node leaves out falls back to the identity value.
    const auto orDefault = [](const std::vector<double>& v, std::vector<double> d) {
      return v.empty() ? d : v;
    };
    world[static_cast<size_t>(n)] = Multiply(
        parent, Trs(orDefault(node.translation, {0, 0, 0}), orDefault(node.rotation, {0, 0, 0, 1}),
                    orDefault(node.scale, {1, 1, 1})));
    for (int child : node.children) stack.emplace_back(child, world[static_cast<size_t>(n)]);
  }
  return world;
}

// Copies count × components floats from the start of the accessor. The data are read as packed
// floats, so this serves only float accessors without a stride.
std::vector<float> Floats(const tinygltf::Model& model, int accessor) {
  const tinygltf::Accessor& a = model.accessors[static_cast<size_t>(accessor)];
  const size_t width = static_cast<size_t>(tinygltf::GetNumComponentsInType(a.type));
  const float* begin = Data<float>(model, accessor);
  return std::vector<float>(begin, begin + a.count * width);
}

// Clips last frames x frame time with a closing key, carry the atlases' and previews' lower-case
// names, and every node carries the model's own label and mesh file.
TEST(GltfExport, ClipsLoopWholeAndNamesAgreeWithTheOtherOutputs) {
  Sample sample = LoadSample();
  std::string bytes, error;
  ASSERT_TRUE(
      BuildGltf(*sample.actor, sample.palette, *sample.textures, true, &bytes, nullptr, &error))
      << error;
  const tinygltf::Model model = Parse(bytes, true);
  ASSERT_EQ(model.animations.size(), kNamedAnimations.size());
  for (size_t a = 0; a < kNamedAnimations.size(); ++a) {
    const NamedAnimation& named = kNamedAnimations[a];
    const tinygltf::Animation& clip = model.animations[a];
    EXPECT_EQ(clip.name, LowerCaseName(named));
    const size_t frames = static_cast<size_t>(named.end - named.first);
    for (const tinygltf::AnimationChannel& channel : clip.channels) {
      const tinygltf::AnimationSampler& sampler =
          clip.samplers[static_cast<size_t>(channel.sampler)];
      const std::vector<float> times = Floats(model, sampler.input);
      // Each channel has one key per frame plus a closing key. For example, a 10-frame clip has 11
      // times.
      ASSERT_EQ(times.size(), frames + 1) << clip.name;
      // The closing key sits at frames / kFramesPerSecond, so the clip lasts its full frame count
      // rather than ending on the last frame's start.
      EXPECT_FLOAT_EQ(times.back(),
                      static_cast<float>(static_cast<double>(frames) / kFramesPerSecond))
          << clip.name;
      // The input accessor's declared maximum must match the closing time.
      EXPECT_FLOAT_EQ(
          static_cast<float>(model.accessors[static_cast<size_t>(sampler.input)].maxValues[0]),
          times.back());
      // The closing key holds the last frame.
      const std::vector<float> out = Floats(model, sampler.output);
      // Values per key, worked out from the data: 4 for rotations and 3 for translations and
      // scales.
      const size_t width = out.size() / times.size();
      // The last key's value must equal the one before it, so the closing key only holds the last
      // frame.
      EXPECT_TRUE(std::equal(out.end() - static_cast<long>(width), out.end(),
                             out.end() - static_cast<long>(2 * width)))
          << clip.name << " " << channel.target_path;
    }
  }
  for (int limb = 0; limb < kLimbCount; ++limb) {
    const tinygltf::Value& extras = model.nodes[static_cast<size_t>(limb)].extras;
    // Every limb node carries its limb's file label and mesh file name under these keys in its
    // extras.
    EXPECT_EQ(extras.Get("limb").Get<std::string>(), kLimbTable[limb].fileLabel);
    EXPECT_EQ(extras.Get("meshFile").Get<std::string>(), kLimbTable[limb].meshFile);
  }
}

// The standing pose's feet are on y = 0, and every primitive has flat unit normals across its
// triangles, for clients that light every material.
TEST(GltfExport, StandsOnTheGroundWithFlatNormals) {
  Sample sample = LoadSample();
  std::string bytes, error;
  ASSERT_TRUE(
      BuildGltf(*sample.actor, sample.palette, *sample.textures, false, &bytes, nullptr, &error))
      << error;
  const tinygltf::Model model = Parse(bytes, false);
  // The standing pose is the nodes' own transforms, with no animation channel applied.
  const std::vector<Mat> world = RestWorld(model);
  double lowest = 1e9, highest = -1e9;
  int primitives = 0;
  for (size_t n = 0; n < model.nodes.size(); ++n) {
    // Nodes without a mesh, such as the root, add no vertices.
    if (model.nodes[n].mesh < 0) continue;
    for (const tinygltf::Primitive& primitive :
         model.meshes[static_cast<size_t>(model.nodes[n].mesh)].primitives) {
      ++primitives;
      const std::vector<float> positions = Floats(model, primitive.attributes.at("POSITION"));
      ASSERT_TRUE(primitive.attributes.count("NORMAL")) << model.nodes[n].name;
      const std::vector<float> normals = Floats(model, primitive.attributes.at("NORMAL"));
      ASSERT_EQ(normals.size(), positions.size());
      const Mat& m = world[n];
      for (size_t v = 0; v < positions.size(); v += 3) {
        // Only the world y is needed, from the matrix's second row: m[1], m[5], m[9] and
        // translation m[13].
        const double y =
            m[1] * positions[v] + m[5] * positions[v + 1] + m[9] * positions[v + 2] + m[13];
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
        // Every normal must be unit length, within 1e-5.
        const double length = std::sqrt(normals[v] * normals[v] + normals[v + 1] * normals[v + 1] +
                                        normals[v + 2] * normals[v + 2]);
        EXPECT_NEAR(length, 1.0, 1e-5);
      }
      const tinygltf::Accessor& indices = model.accessors[static_cast<size_t>(primitive.indices)];
      // Indices are read as 16-bit values, and each three consecutive indices make one triangle.
      const uint16_t* index = Data<uint16_t>(model, primitive.indices);
      for (size_t t = 0; t + 2 < indices.count; t += 3) {
        // Every corner's normal points the way the triangle faces by its winding (a four-point
        // polygon bent a little has one normal for both its triangles).
        const size_t a = 3u * index[t], b = 3u * index[t + 1], c = 3u * index[t + 2];
        double e1[3], e2[3];
        for (size_t k = 0; k < 3; ++k) {
          e1[k] = positions[b + k] - positions[a + k];
          e2[k] = positions[c + k] - positions[a + k];
        }
        // `g` is the cross product of the two edges, so it points the way the winding faces. Its
        // length, `area`, is twice the triangle's area.
        const double g[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        const double area = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
        // Triangles with near-zero area are skipped, because their cross product gives no reliable
        // direction.
        if (area < 1e-6) continue;  // a sliver: no way of its own
        for (size_t corner : {a, b, c}) {
          // `along` is the cosine between the stored unit normal and the face's direction.
          // Requiring at least 0.9 allows a tilt of about 25 degrees.
          const double along =
              (g[0] * normals[corner] + g[1] * normals[corner + 1] + g[2] * normals[corner + 2]) /
              area;
          EXPECT_GE(along, 0.9) << model.nodes[n].name << " triangle " << t / 3;
        }
      }
    }
  }
  EXPECT_GT(primitives, 0);
  // The lowest point of the standing pose must be within 0.01 of y = 0, in the export's metres.
  EXPECT_NEAR(lowest, 0.0, 0.01);
  std::printf("standing pose: %.3f m to %.3f m\n", lowest, highest);
}

// A textured Polygon's texture coordinates along each edge are within 3% of what the sprites
// draw there, on average over the frames and views that see it well: the renderer's turned axes
// are shorter and turned a little against the exact plane's.
TEST(GltfExport, TextureDensityFollowsTheSprites) {
  Sample sample = LoadSample();
  auto gfx = std::make_unique<Gfx>();
  BuildTrigTables(gfx->trig);
  auto work = std::make_unique<RenderWork>();
  // A fixed seed makes the random poses and polygon settings the same on every run.
  std::mt19937 random(28);
  int checked = 0;
  for (int round = 0; round < 4; ++round) {
    Actor& actor = *sample.actor;
    // Round 0 keeps the sample as it is, and rounds 1 to 3 each randomise it.
    if (round > 0) {  // random actors: every pose, and the textured Polygons' angles and scales
      std::uniform_int_distribution<int> byte(0, 255), scale(20, 120);
      for (auto& limb : actor.pose) {
        for (Angles& a : limb)
          a = {static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random)),
               static_cast<uint8_t>(byte(random))};
      }
      for (int limb = 0; limb < kLimbCount; ++limb) {
        for (int p = 0; p < actor.polygonCount[limb]; ++p) {
          if (actor.descriptors[limb][p].kind != kTextureFill) continue;
          Polygon& polygon = actor.polygons[limb][p];
          polygon.alp = static_cast<uint8_t>(byte(random));
          polygon.bet = static_cast<uint8_t>(byte(random));
          polygon.gam = static_cast<uint8_t>(byte(random));
          // Texture scales are drawn only from 20 to 120.
          polygon.textureScale = static_cast<uint8_t>(scale(random));
        }
      }
    }
    std::string bytes, error;
    ASSERT_TRUE(BuildGltf(actor, sample.palette, *sample.textures, true, &bytes, nullptr, &error))
        << error;
    const tinygltf::Model model = Parse(bytes, true);
    for (int limb = 0; limb < kLimbCount; ++limb) {
      const tinygltf::Mesh& mesh = model.meshes[static_cast<size_t>(model.nodes[limb].mesh)];
      std::map<int, size_t> primitiveOf;
      std::vector<size_t> used;
      for (int p = 0; p < actor.polygonCount[limb]; ++p) {
        const RenderDescriptor& look = actor.descriptors[limb][p];
        const int count = actor.polygons[limb][p].pointCount;
        const bool textured = look.kind == kTextureFill;
        const int key =
            textured ? static_cast<int>(look.texture.bank) * 16 + look.texture.index : 0;
        if (!primitiveOf.count(key)) {
          primitiveOf[key] = used.size();
          used.push_back(0);
        }
        const size_t prim = primitiveOf[key];
        // `first` is this Polygon's first vertex within its primitive. It is taken before the
        // counter advances, and the counter advances even for Polygons skipped below, so later
        // offsets stay right.
        const size_t first = used[prim];
        used[prim] += static_cast<size_t>(count);
        if (!textured || count < 3) continue;
        const std::vector<float> uvs =
            Floats(model, mesh.primitives[prim].attributes.at("TEXCOORD_0"));
        // Positions are measured in texture sides: 32 texels when sizeShift is 5, and 16
        // otherwise.
        const int side = look.sizeShift == 5 ? 32 : 16;
        // What each picture draws: the posed points as sums of the posed axes from point 0, in
        // texture sides.
        std::vector<std::array<double, 2>> sum(static_cast<size_t>(count));
        int seen = 0;
        for (int frame = 0; frame < kFrameCount; ++frame) {
          for (int turn = 0; turn < 8; ++turn) {
            // The view's third angle byte takes eight evenly spaced values, 0, 32, up to 224.
            const View view{0,
                            0,
                            static_cast<uint8_t>(turn * 32),
                            {0, actor.settings.modelViewY, actor.settings.modelViewZ}};
            PosePolygon(*gfx, *work, actor, limb, p, frame, view);
            const auto point = [&](int k, int c) {
              return static_cast<double>(work->points[static_cast<size_t>(3 * k + c)]);
            };
            double e1[3], e2[3], centre[3] = {0, 0, 0};
            for (int c = 0; c < 3; ++c) {
              e1[c] = point(1, c) - point(0, c);
              e2[c] = point(count - 1, c) - point(0, c);
              for (int k = 0; k < count; ++k) centre[c] += point(k, c) / count;
            }
            const double normal[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                      e1[0] * e2[1] - e1[1] * e2[0]};
            const double nn = normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2];
            const double cc = centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2];
            const double facing =
                normal[0] * centre[0] + normal[1] * centre[1] + normal[2] * centre[2];
            // Skips views where the Polygon is degenerate or seen edge-on. The cosine between the
            // normal and the line to the centre must be at least 0.5 in size.
            if (nn == 0 || std::abs(facing) < 0.5 * std::sqrt(nn * cc)) continue;
            // Each point's pixel shows the texel where its ray meets the posed texture plane:
            // t P_k = P_0 + a A + b B, solved by Cramer's rule.
            const auto& ax = work->axes;
            const auto det3 = [](const double* c0, const double* c1, const double* c2) {
              return c0[0] * (c1[1] * c2[2] - c1[2] * c2[1]) -
                     c1[0] * (c0[1] * c2[2] - c0[2] * c2[1]) +
                     c2[0] * (c0[1] * c1[2] - c0[2] * c1[1]);
            };
            // The system solves t·P_k − a·A − b·B = P_0, where A is `axes[0..2]` and B is
            // `axes[3..5]`. The columns are the ray, −A and −B, and the unknowns are t, a and b.
            const double minusA[3] = {-1.0 * ax[0], -1.0 * ax[1], -1.0 * ax[2]};
            const double minusB[3] = {-1.0 * ax[3], -1.0 * ax[4], -1.0 * ax[5]};
            const double origin[3] = {point(0, 0), point(0, 1), point(0, 2)};
            bool solved = true;
            std::vector<std::array<double, 2>> drawn(static_cast<size_t>(count));
            for (int k = 0; k < count && solved; ++k) {
              const double ray[3] = {point(k, 0), point(k, 1), point(k, 2)};
              const double d = det3(ray, minusA, minusB);
              solved = std::abs(d) > 1e-9;
              if (solved) {
                // By Cramer's rule, a replaces the −A column with P_0 and b replaces the −B column
                // with P_0. Both are divided by the system's determinant and scaled into texture
                // sides.
                drawn[static_cast<size_t>(k)] = {16.0 / side * det3(ray, origin, minusB) / d,
                                                 16.0 / side * det3(ray, minusA, origin) / d};
              }
            }
            // If any point's system is nearly singular, the whole view is dropped, so the sum only
            // mixes views where every point was solved.
            if (!solved) continue;
            for (int k = 0; k < count; ++k) {
              sum[static_cast<size_t>(k)][0] += drawn[static_cast<size_t>(k)][0];
              sum[static_cast<size_t>(k)][1] += drawn[static_cast<size_t>(k)][1];
            }
            ++seen;
          }
        }
        if (seen == 0) continue;
        for (int k = 0; k < count; ++k) {
          const size_t j = static_cast<size_t>((k + 1) % count);
          const size_t i = static_cast<size_t>(k);
          // The drawn edge is the difference of the averaged points, over all views that saw the
          // Polygon well.
          const double drawn[2] = {(sum[j][0] - sum[i][0]) / seen, (sum[j][1] - sum[i][1]) / seen};
          // The exported texture coordinates of the same two points are read from this Polygon's
          // place in the primitive.
          const double made[2] = {uvs[2 * (first + j)] - uvs[2 * (first + i)],
                                  uvs[2 * (first + j) + 1] - uvs[2 * (first + i) + 1]};
          const double span = std::hypot(drawn[0], drawn[1]);
          // Edges shorter than 0.05 texture sides are skipped.
          if (span < 0.05) continue;  // a texel or so: too short to measure a density on
          // The exported edge may differ from the drawn one by at most 3% of its length. For
          // example, a 2-side edge allows an error of 0.06.
          EXPECT_LE(std::hypot(made[0] - drawn[0], made[1] - drawn[1]), 0.03 * span)
              << "round " << round << " " << kLimbTable[limb].displayName << " polygon " << p
              << " edge " << k;
          ++checked;
        }
        // The texture starts at point 0, as the fill starts it.
        EXPECT_NEAR(uvs[2 * first], 0.0, 1e-4);
        EXPECT_NEAR(uvs[2 * first + 1], 0.0, 1e-4);
      }
    }
  }
  // Across all four rounds, more than 20 edges must have been long enough to measure.
  EXPECT_GT(checked, 20);
}

}  // namespace
}  // namespace kelvo
