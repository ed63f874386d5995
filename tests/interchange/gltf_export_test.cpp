// The glTF export read back with the glTF library: the animated actor must stand where KELVO's
// own posing puts it, frame by frame.
#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>

#include "../../tools/gltf_matrix.h"
#include "interchange/interchange.h"
#include "model/file_formats.h"
#include "model/files.h"
#include "render/render_actor.h"

namespace kelvo {
namespace {

const std::string kSample = std::string(KELVO_SOURCE_DIR) + "/data/sample/";

struct Sample {
  std::unique_ptr<Actor> actor = std::make_unique<Actor>();
  std::unique_ptr<TextureBanks> textures = std::make_unique<TextureBanks>();
  Palette palette{};
};

Sample LoadSample() {
  Sample s;
  std::string error;
  EXPECT_EQ(LoadTextures(*s.textures, kSample + kTextureFile, &error), 1) << error;
  EXPECT_TRUE(ReadPalette(s.palette, kSample + kPaletteFile, &error)) << error;
  EXPECT_TRUE(LoadActor(*s.actor, *s.textures, kSample, &error)) << error;
  return s;
}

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

template <typename T>
const T* Data(const tinygltf::Model& model, int accessor) {
  const tinygltf::Accessor& a = model.accessors[static_cast<size_t>(accessor)];
  const tinygltf::BufferView& v = model.bufferViews[static_cast<size_t>(a.bufferView)];
  return reinterpret_cast<const T*>(model.buffers[0].data.data() + v.byteOffset + a.byteOffset);
}

using gltf_matrix::Mat;
using gltf_matrix::Multiply;
using gltf_matrix::Trs;

TEST(GltfExport, EveryVertexOfEveryFrameStandsWhereKelvoPosesIt) {
  Sample sample = LoadSample();
  for (bool binary : {true, false}) {
    std::string bytes, error;
    ASSERT_TRUE(
        BuildGltf(*sample.actor, sample.palette, *sample.textures, binary, &bytes, nullptr, &error))
        << error;
    const tinygltf::Model model = Parse(bytes, binary);
    ASSERT_EQ(model.nodes.size(), static_cast<size_t>(kLimbCount));
    ASSERT_EQ(model.animations.size(), kNamedAnimations.size());
    auto gfx = std::make_unique<Gfx>();
    BuildTrigTables(gfx->trig);
    auto work = std::make_unique<RenderWork>();
    double worst = 0;
    int frames = 0;
    for (size_t a = 0; a < kNamedAnimations.size(); ++a) {
      const NamedAnimation& named = kNamedAnimations[a];
      const tinygltf::Animation& animation = model.animations[a];
      EXPECT_EQ(animation.name, named.name);
      for (int f = named.first; f < named.end; ++f) {
        const size_t key = static_cast<size_t>(f - named.first);
        // Every node's transform at this key: the node's own, then what the channels say.
        std::vector<std::vector<double>> t(kLimbCount), q(kLimbCount), s(kLimbCount);
        for (int n = 0; n < kLimbCount; ++n) {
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
          std::vector<double>& target = rotation                         ? q[channel.target_node]
                                        : channel.target_path == "scale" ? s[channel.target_node]
                                                                         : t[channel.target_node];
          target.assign(out + key * width, out + (key + 1) * width);
        }
        std::vector<Mat> world(kLimbCount);
        for (int limb :
             {13, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16}) {  // parents first
          const Mat local = Trs(t[limb], q[limb], s[limb]);
          const LimbInfo& info = kLimbTable[limb];
          world[limb] = info.chainLength == 1 ? local : Multiply(world[info.chain[1]], local);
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
            const int lookKey = look.kind == kTextureFill
                                    ? static_cast<int>(look.texture.bank) * 16 + look.texture.index
                                    : 0;
            if (!primitiveOf.count(lookKey)) {
              primitiveOf[lookKey] = used.size();
              used.push_back(0);
            }
            const size_t prim = primitiveOf[lookKey];
            const float* positions =
                Data<float>(model, mesh.primitives[prim].attributes.at("POSITION"));
            PoseInActorSpace(*gfx, *work, *sample.actor, limb, p, f);
            const int count = sample.actor->polygons[limb][p].pointCount;
            for (int k = 0; k < count; ++k) {
              const float* v = positions + 3 * (used[prim] + static_cast<size_t>(k));
              const Mat& m = world[limb];
              const double gltf[3] = {m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12],
                                      m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13],
                                      m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14]};
              // Back into the Actor's axes and model units.
              const double kelvo[3] = {gltf[0] / kMetresPerRenderUnit,
                                       -gltf[1] / kMetresPerRenderUnit,
                                       -gltf[2] / kMetresPerRenderUnit};
              double distance = 0;
              for (int c = 0; c < 3; ++c) {
                const double d = kelvo[c] - work->points[static_cast<size_t>(3 * k + c)];
                distance += d * d;
              }
              distance = std::sqrt(distance) / kPointScale;
              worst = std::max(worst, distance);
              EXPECT_LE(distance, 1.0) << kLimbTable[limb].displayName << " polygon " << p
                                       << " point " << k << " frame " << f;
            }
            used[prim] += static_cast<size_t>(count);
          }
        }
        ++frames;
      }
    }
    EXPECT_EQ(frames, 50);
    RecordProperty(binary ? "worstGlb" : "worstGltf", std::to_string(worst));
    std::printf("farthest vertex from KELVO's posing: %.3f model units\n", worst);
  }
}

}  // namespace
}  // namespace kelvo
