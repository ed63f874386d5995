// Draws a glTF file the way a viewer shows it, without a window: the default scene posed at
// chosen times of its animations, perspective, depth-buffered, unlit (vertex colours times the
// base colour texture), each pose in a panel of one RGB PNG. Made for the README's picture of
// the exported actor.
//   usage: gltf_preview FILE.glb OUT.png [ANIMATION:SECONDS[:TURN_DEGREES] ...]
#include <png.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gltf_matrix.h"

namespace {

using Vec3 = std::array<double, 3>;
using gltf_matrix::Mat;
using gltf_matrix::Multiply;
using gltf_matrix::Trs;

// Returns a typed pointer to the accessor's first element, at buffer start plus bufferView offset
// plus accessor offset. It writes the view's byteStride to *stride, but the callers here index the
// result as packed arrays: 3 floats per position or colour, 2 per texture coordinate.
template <typename T>
const T* Data(const tinygltf::Model& model, int accessor, size_t* stride) {
  const tinygltf::Accessor& a = model.accessors[static_cast<size_t>(accessor)];
  const tinygltf::BufferView& v = model.bufferViews[static_cast<size_t>(a.bufferView)];
  *stride = v.byteStride;
  return reinterpret_cast<const T*>(model.buffers[static_cast<size_t>(v.buffer)].data.data() +
                                    v.byteOffset + a.byteOffset);
}

// One pose to draw. The animation name is compared with Animation::name, the time is in seconds,
// and the turn is in degrees.
struct Panel {
  std::string animation;
  double seconds = 0;
  double turn = 30;  // the actor turned about +Y, degrees
};

// Panels are laid side by side, each 220 pixels wide; every panel is the full image height.
constexpr int kPanelWidth = 220;
constexpr int kHeight = 330;

// rgb holds width * kHeight * 3 bytes, row by row. depth holds one camera distance per pixel, the
// nearest drawn so far; all panels share it.
struct Canvas {
  int width;
  std::vector<uint8_t> rgb;
  std::vector<double> depth;
};

// Node transforms at a time of an animation (stepped or linear keys alike: the last key at or
// before the time).
std::vector<Mat> Pose(const tinygltf::Model& model, const Panel& panel) {
  // Each node starts from its own rest translation, rotation and scale, or from identity values
  // where glTF leaves them out.
  std::vector<std::vector<double>> t, q, s;
  for (const tinygltf::Node& n : model.nodes) {
    t.push_back(n.translation.empty() ? std::vector<double>{0, 0, 0} : n.translation);
    q.push_back(n.rotation.empty() ? std::vector<double>{0, 0, 0, 1} : n.rotation);
    s.push_back(n.scale.empty() ? std::vector<double>{1, 1, 1} : n.scale);
  }
  // Only channels of animations whose name equals the panel's are applied; with no match the rest
  // pose is drawn.
  for (const tinygltf::Animation& a : model.animations) {
    if (a.name != panel.animation) continue;
    for (const tinygltf::AnimationChannel& c : a.channels) {
      const tinygltf::AnimationSampler& sampler = a.samplers[static_cast<size_t>(c.sampler)];
      size_t stride = 0;
      const float* times = Data<float>(model, sampler.input, &stride);
      const size_t count = model.accessors[static_cast<size_t>(sampler.input)].count;
      size_t key = 0;
      while (key + 1 < count && times[key + 1] <= panel.seconds + 1e-6) ++key;
      const float* out = Data<float>(model, sampler.output, &stride);
      // Rotation outputs are quaternions of 4 floats; translation and scale outputs have 3.
      const size_t width = c.target_path == "rotation" ? 4 : 3;
      auto& target = c.target_path == "rotation" ? q : c.target_path == "scale" ? s : t;
      // Replaces the node's whole component with the chosen key's output values.
      target[static_cast<size_t>(c.target_node)].assign(out + key * width, out + (key + 1) * width);
    }
  }
  // Walks depth-first from the roots of the first scene, giving each node its parent's world
  // matrix times its own TRS. Nodes not reached keep a default Mat.
  std::vector<Mat> world(model.nodes.size());
  std::vector<std::pair<int, Mat>> stack;
  const Mat identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int root : model.scenes[0].nodes) stack.push_back({root, identity});
  while (!stack.empty()) {
    auto [n, parent] = stack.back();
    stack.pop_back();
    world[static_cast<size_t>(n)] = Multiply(
        parent,
        Trs(t[static_cast<size_t>(n)], q[static_cast<size_t>(n)], s[static_cast<size_t>(n)]));
    for (int child : model.nodes[static_cast<size_t>(n)].children)
      stack.push_back({child, world[static_cast<size_t>(n)]});
  }
  return world;
}

void DrawPanel(const tinygltf::Model& model, const Panel& panel, int left, Canvas& canvas) {
  const std::vector<Mat> world = Pose(model, panel);
  const double turn = panel.turn * M_PI / 180;
  // A camera 4.8 m in front of the actor, level with its middle (it stands on y = 0 and the
  // sample is 2.27 m tall), 35 degree field of view.
  auto project = [&](const Vec3& p, double* sx, double* sy, double* sz) {
    // Rotates the point about +Y by the panel's turn.
    const double x = std::cos(turn) * p[0] + std::sin(turn) * p[2];
    const double z = -std::sin(turn) * p[0] + std::cos(turn) * p[2];
    const double y = p[1] - 1.24;
    // d is the distance along the view axis. The camera sits at z = 4.8 looking toward -z, so
    // points with larger z are nearer and get a smaller d.
    const double d = 4.8 - z;
    // Focal length in pixels is half the height over tan of half the field of view: 165 /
    // tan(17.5°) ≈ 523.
    const double f = kHeight / 2 / std::tan(17.5 * M_PI / 180);
    *sx = left + kPanelWidth / 2.0 + x * f / d;
    *sy = kHeight / 2.0 - y * f / d;
    *sz = d;
  };
  // Every node with a mesh is drawn with its posed world matrix.
  for (size_t n = 0; n < model.nodes.size(); ++n) {
    const tinygltf::Node& node = model.nodes[n];
    if (node.mesh < 0) continue;
    const Mat& m = world[n];
    for (const tinygltf::Primitive& prim :
         model.meshes[static_cast<size_t>(node.mesh)].primitives) {
      size_t stride = 0;
      const float* pos = Data<float>(model, prim.attributes.at("POSITION"), &stride);
      const float* col = prim.attributes.count("COLOR_0")
                             ? Data<float>(model, prim.attributes.at("COLOR_0"), &stride)
                             : nullptr;
      const float* uv = prim.attributes.count("TEXCOORD_0")
                            ? Data<float>(model, prim.attributes.at("TEXCOORD_0"), &stride)
                            : nullptr;
      // Indices are read as 16-bit values.
      const uint16_t* idx = Data<uint16_t>(model, prim.indices, &stride);
      const size_t count = model.accessors[static_cast<size_t>(prim.indices)].count;
      // Takes the image of the material's base colour texture, if the primitive has a material
      // with one.
      const tinygltf::Image* image = nullptr;
      if (prim.material >= 0) {
        const int tex = model.materials[static_cast<size_t>(prim.material)]
                            .pbrMetallicRoughness.baseColorTexture.index;
        if (tex >= 0)
          image =
              &model.images[static_cast<size_t>(model.textures[static_cast<size_t>(tex)].source)];
      }
      // Each run of three indices is one triangle; one or two leftover indices are ignored.
      for (size_t i = 0; i + 2 < count; i += 3) {
        double sx[3], sy[3], sz[3];
        for (int k = 0; k < 3; ++k) {
          const float* v = pos + 3 * idx[i + static_cast<size_t>(k)];
          // Mat is column-major, so the translation is m[12..14].
          const Vec3 w = {m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12],
                          m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13],
                          m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14]};
          project(w, &sx[k], &sy[k], &sz[k]);
        }
        // Twice the signed screen area. Its sign follows the winding, and dividing by it below
        // keeps the weights valid for both windings, so no faces are culled.
        const double area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
        // Skips degenerate triangles, which would divide by zero.
        if (std::abs(area) < 1e-9) continue;
        // The bounding box is clipped to this panel's columns and the image rows, so a triangle
        // never spills into a neighbouring panel.
        const int x0 =
            std::max(left, static_cast<int>(std::floor(std::min({sx[0], sx[1], sx[2]}))));
        const int x1 = std::min(left + kPanelWidth - 1,
                                static_cast<int>(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({sy[0], sy[1], sy[2]}))));
        const int y1 =
            std::min(kHeight - 1, static_cast<int>(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
        for (int y = y0; y <= y1; ++y) {
          for (int x = x0; x <= x1; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            double b[3];
            // Each weight is the area of the sub-triangle opposite that vertex over the whole
            // area. Inside the triangle all three weights are non-negative.
            b[0] = ((sx[1] - px) * (sy[2] - py) - (sx[2] - px) * (sy[1] - py)) / area;
            b[1] = ((sx[2] - px) * (sy[0] - py) - (sx[0] - px) * (sy[2] - py)) / area;
            b[2] = 1 - b[0] - b[1];
            if (b[0] < 0 || b[1] < 0 || b[2] < 0) continue;
            // Perspective-correct weights.
            double w[3], sum = 0;
            // Weights divided by distance interpolate 1/d linearly on screen, so 1/sum is the true
            // distance. Example: weights 0.5 and 0.5 at d = 2 and 6 give sum 1/3 and depth 3, not
            // 4.
            for (int k = 0; k < 3; ++k) sum += w[k] = b[k] / sz[k];
            const double depth = 1 / sum;
            double& z = canvas.depth[static_cast<size_t>(y * canvas.width + x)];
            // A strictly nearer surface wins; at equal depth the pixel drawn first stays.
            if (depth >= z) continue;
            z = depth;
            // White is used where the primitive has neither vertex colours nor a texture.
            double rgb[3] = {1, 1, 1};
            if (col != nullptr) {
              for (int c = 0; c < 3; ++c) {
                rgb[c] = 0;
                for (int k = 0; k < 3; ++k)
                  rgb[c] += w[k] / sum *
                            col[3 * idx[i + static_cast<size_t>(k)] + static_cast<size_t>(c)];
              }
              // Encodes the linear vertex colour with the sRGB transfer curve.
              for (double& c : rgb)
                c = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
            }
            // When a texture is present, the texel replaces the colour computed above.
            if (uv != nullptr && image != nullptr && !image->image.empty()) {
              double u = 0, v = 0;
              for (int k = 0; k < 3; ++k) {
                u += w[k] / sum * uv[2 * idx[i + static_cast<size_t>(k)]];
                v += w[k] / sum * uv[2 * idx[i + static_cast<size_t>(k)] + 1];
              }
              // Samples the nearest texel with wrapping. The second modulo fixes negatives: u =
              // -0.1 and width 64 give floor(-6.4) = -7, then -7 % 64 = -7, and (-7 + 64) % 64 =
              // 57.
              const int tx =
                  ((static_cast<int>(std::floor(u * image->width)) % image->width) + image->width) %
                  image->width;
              const int ty = ((static_cast<int>(std::floor(v * image->height)) % image->height) +
                              image->height) %
                             image->height;
              // Texels are `component` bytes apart; the first three are used as stored, with no
              // colour conversion.
              const size_t at = static_cast<size_t>((ty * image->width + tx) * image->component);
              for (int c = 0; c < 3; ++c)
                rgb[c] = image->image[at + static_cast<size_t>(c)] / 255.0;
            }
            for (int c = 0; c < 3; ++c) {
              canvas.rgb[static_cast<size_t>((y * canvas.width + x) * 3 + c)] =
                  static_cast<uint8_t>(std::lround(std::clamp(rgb[c], 0.0, 1.0) * 255));
            }
          }
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: gltf_preview FILE.glb OUT.png [ANIMATION:SECONDS[:TURN] ...]\n");
    return 2;
  }
  tinygltf::TinyGLTF loader;
  tinygltf::Model model;
  std::string error, warning;
  // Only binary .glb files are loaded.
  if (!loader.LoadBinaryFromFile(&model, &error, &warning, argv[1])) {
    std::fprintf(stderr, "gltf_preview: %s: %s\n", argv[1], error.c_str());
    return 2;
  }
  std::vector<Panel> panels;
  // Parses ANIMATION:SECONDS[:TURN]. For example, "Walk:0.5:90" gives Walk at 0.5 s turned 90°. A
  // word with no colon is a name at time 0 and turn 30. atof yields 0 for text that is not a
  // number.
  for (int i = 3; i < argc; ++i) {
    Panel p;
    std::string word = argv[i];
    const size_t a = word.find(':');
    p.animation = word.substr(0, a);
    if (a != std::string::npos) {
      p.seconds = std::atof(word.c_str() + a + 1);
      const size_t b = word.find(':', a + 1);
      if (b != std::string::npos) p.turn = std::atof(word.c_str() + b + 1);
    }
    panels.push_back(p);
  }
  // With no pose arguments, one panel is drawn at time 0 with a 30° turn.
  if (panels.empty()) panels.push_back({"", 0, 30});
  Canvas canvas;
  canvas.width = kPanelWidth * static_cast<int>(panels.size());
  canvas.rgb.assign(static_cast<size_t>(canvas.width * kHeight * 3), 0);
  for (size_t i = 0; i < canvas.rgb.size(); i += 3) {  // a viewer's neutral backdrop
    canvas.rgb[i] = 0x3a, canvas.rgb[i + 1] = 0x3f, canvas.rgb[i + 2] = 0x47;
  }
  // Depth starts at the largest double, so the first surface to reach a pixel always passes.
  canvas.depth.assign(static_cast<size_t>(canvas.width * kHeight),
                      std::numeric_limits<double>::max());
  // Each panel draws into its own column range of the shared canvas.
  for (size_t i = 0; i < panels.size(); ++i)
    DrawPanel(model, panels[i], static_cast<int>(i) * kPanelWidth, canvas);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(canvas.width);
  image.height = kHeight;
  image.format = PNG_FORMAT_RGB;
  // A row stride of 0 lets libpng derive it from the width and the RGB format.
  if (!png_image_write_to_file(&image, argv[2], 0, canvas.rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "gltf_preview: %s: %s\n", argv[2], image.message);
    return 2;
  }
  return 0;
}
