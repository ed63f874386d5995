/*
 * Checks that a glTF mesh holds the same triangles as a list of MeshParts, whatever the vertex
 * order, sharing or primitive grouping. Both sides are flattened into Triangle records, made
 * canonical by turning each triangle to start at its least corner, sorted with Before and then
 * compared pair by pair. Accessor and index reading re-checks every offset, count and stride
 * against its buffer first, so a malformed file gives false rather than an out-of-range read.
 * Positions must match closely, colours are compared on a 0..255 sRGB scale, and texture
 * coordinates within a small tolerance.
 */
#include "interchange/mesh_match.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace kelvo {

namespace {

// A look is a colour (r, g, b) for a shaded triangle, texture coordinates (u, v, 0) for a textured.
struct Triangle {
  // Decides which attribute fills look and sorts every shaded triangle before every textured one.
  bool textured = false;
  // Three corners of x, y, z, laid out corner by corner.
  std::array<float, 9> positions{};
  std::array<float, 9> look{};
};

// Its corners turned (not mirrored) to begin at the least position, so that two lists of the
// same faces sort alike.
Triangle Canonical(Triangle t) {
  // Copies corner k's three coordinates so the comparison below is a lexicographic x, then y, then
  // z test.
  auto corner = [&](int k) {
    return std::array<float, 3>{t.positions[3 * k], t.positions[3 * k + 1], t.positions[3 * k + 2]};
  };
  int first = 0;
  // For corners (1,0,0), (0,5,0), (0,0,2), corner 1 beats corner 0 and corner 2 beats corner 1, so
  // first is 2 and the result runs 2, 0, 1; turning keeps the winding, which a sort would not.
  for (int k = 1; k < 3; ++k) {
    if (corner(k) < corner(first)) first = k;
  }
  Triangle out = t;
  for (int k = 0; k < 3; ++k) {
    const int from = (first + k) % 3;
    for (int c = 0; c < 3; ++c) {
      out.positions[3 * k + c] = t.positions[3 * from + c];
      // The look moves with its corner so each colour or coordinate stays on its own position.
      out.look[3 * k + c] = t.look[3 * from + c];
    }
  }
  return out;
}

bool Before(const Triangle& a, const Triangle& b) {
  // A shaded a before a textured b gives true, so shaded triangles come first.
  if (a.textured != b.textured) return b.textured;
  if (a.positions != b.positions) return a.positions < b.positions;
  return a.look < b.look;
}

// The first `components` values of each element of an accessor as floats: floats, or unsigned
// bytes or shorts normalised to 0..1. False for anything out of its buffer or of another kind.
bool ReadValues(const tinygltf::Model& model, int index, int components, std::vector<float>* out) {
  if (index < 0 || static_cast<size_t>(index) >= model.accessors.size()) return false;
  const tinygltf::Accessor& a = model.accessors[static_cast<size_t>(index)];
  size_t size = 0;
  switch (a.componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      size = 4;
      break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      // Only normalised integers are accepted; an unnormalised short or byte keeps size 0 and is
      // refused.
      size = a.normalized ? 2 : 0;
      break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      size = a.normalized ? 1 : 0;
      break;
    default:
      break;
  }
  // The accessor may hold more components than asked for, e.g. a VEC4 COLOR_0 read with components
  // 3 drops the fourth value.
  const int have = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
  if (size == 0 || have < components || a.sparse.isSparse || a.bufferView < 0 ||
      static_cast<size_t>(a.bufferView) >= model.bufferViews.size()) {
    return false;
  }
  const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(a.bufferView)];
  if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) return false;
  const std::vector<unsigned char>& data = model.buffers[static_cast<size_t>(view.buffer)].data;
  const size_t element = size * static_cast<size_t>(have);
  // A zero byteStride means tightly packed elements.
  const size_t stride = view.byteStride != 0 ? view.byteStride : element;
  // Each subtraction here runs only after the test before it has shown it cannot go below zero.
  if (a.count > data.size() || view.byteOffset > data.size() ||
      view.byteLength > data.size() - view.byteOffset || a.byteOffset > view.byteLength ||
      stride < element) {
    return false;
  }
  // Bounds count - 1 by division before multiplying it by stride on the next line, so that product
  // cannot overflow.
  if (a.count > 0 && (a.count - 1) > (view.byteLength - a.byteOffset) / stride) return false;
  // With count 3, stride 12, element 12 and 36 bytes left, 2 * 12 + 12 = 36 just fits.
  if (a.count > 0 && (a.count - 1) * stride + element > view.byteLength - a.byteOffset) {
    return false;
  }
  out->resize(a.count * static_cast<size_t>(components));
  const unsigned char* base = data.data() + view.byteOffset + a.byteOffset;
  for (size_t i = 0; i < a.count; ++i) {
    for (size_t c = 0; c < static_cast<size_t>(components); ++c) {
      const unsigned char* at = base + i * stride + c * size;
      float value = 0;
      if (size == 4) {
        std::memcpy(&value, at, 4);
      } else if (size == 2) {
        uint16_t v = 0;
        std::memcpy(&v, at, 2);
        // 65535 maps to 1.0; a byte of 128 becomes about 0.502.
        value = static_cast<float>(v / 65535.0);
      } else {
        value = static_cast<float>(*at / 255.0);
      }
      (*out)[i * static_cast<size_t>(components) + c] = value;
    }
  }
  return true;
}

// A primitive's corners: its indices, or 0, 1, 2, ... without; each below `vertices`.
bool ReadCorners(const tinygltf::Model& model, const tinygltf::Primitive& primitive,
                 size_t vertices, std::vector<uint32_t>* out) {
  out->clear();
  // Without an index accessor the vertices are taken in order, three to a triangle.
  if (primitive.indices < 0) {
    for (size_t i = 0; i < vertices; ++i) out->push_back(static_cast<uint32_t>(i));
    return true;
  }
  if (static_cast<size_t>(primitive.indices) >= model.accessors.size()) return false;
  const tinygltf::Accessor& a = model.accessors[static_cast<size_t>(primitive.indices)];
  const size_t size = a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT     ? 4
                      : a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 2
                      : a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE  ? 1
                                                                                  : 0;
  if (size == 0 || a.type != TINYGLTF_TYPE_SCALAR || a.sparse.isSparse || a.bufferView < 0 ||
      static_cast<size_t>(a.bufferView) >= model.bufferViews.size()) {
    return false;
  }
  const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(a.bufferView)];
  if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) return false;
  const std::vector<unsigned char>& data = model.buffers[static_cast<size_t>(view.buffer)].data;
  // Indices are read tightly packed with no stride, so count * size must fit after the accessor's
  // offset; count is already bounded by the buffer size, so that product is small.
  if (a.count > data.size() || view.byteOffset > data.size() ||
      view.byteLength > data.size() - view.byteOffset || a.byteOffset > view.byteLength ||
      a.count * size > view.byteLength - a.byteOffset) {
    return false;
  }
  const unsigned char* base = data.data() + view.byteOffset + a.byteOffset;
  for (size_t i = 0; i < a.count; ++i) {
    uint32_t v = 0;
    if (size == 4) {
      std::memcpy(&v, base + 4 * i, 4);
    } else if (size == 2) {
      uint16_t s = 0;
      std::memcpy(&s, base + 2 * i, 2);
      v = s;
    } else {
      v = base[i];
    }
    // Every corner must name a real vertex, which keeps the position and look lookups in
    // MeshHoldsParts in bounds.
    if (v >= vertices) return false;
    out->push_back(v);
  }
  return true;
}

bool Near(const std::array<float, 9>& a, const std::array<float, 9>& b, double tolerance) {
  for (size_t i = 0; i < a.size(); ++i) {
    // Written as not-within so a NaN on either side fails the match.
    if (!(std::abs(static_cast<double>(a[i]) - b[i]) <= tolerance)) return false;
  }
  return true;
}

}  // namespace

bool MeshHoldsParts(const tinygltf::Model& model, const tinygltf::Mesh& mesh,
                    const std::vector<MeshPart>& parts) {
  std::vector<Triangle> written;
  for (const MeshPart& part : parts) {
    const bool textured = part.kind != kShaded;
    // Only whole triples are taken; one or two trailing indices are ignored.
    for (size_t i = 0; i + 2 < part.indices.size(); i += 3) {
      Triangle t;
      t.textured = textured;
      for (size_t k = 0; k < 3; ++k) {
        const size_t v = part.indices[i + k];
        for (size_t c = 0; c < 3; ++c) t.positions[3 * k + c] = part.positions[3 * v + c];
        // Texture coordinates fill two of each corner's three look slots and leave the third at 0,
        // matching what the glTF side reads.
        for (size_t c = 0; c < (textured ? 2u : 3u); ++c) {
          t.look[3 * k + c] = textured ? part.uvs[2 * v + c] : part.colours[3 * v + c];
        }
      }
      written.push_back(Canonical(t));
    }
  }
  std::vector<Triangle> found;
  for (const tinygltf::Primitive& primitive : mesh.primitives) {
    // Mode -1 is accepted alongside triangles; any other mode fails the whole match.
    if (primitive.mode != TINYGLTF_MODE_TRIANGLES && primitive.mode != -1) return false;
    bool textured = false;
    if (primitive.material >= 0 &&
        static_cast<size_t>(primitive.material) < model.materials.size()) {
      // A primitive counts as textured when its material has a base colour texture; with no valid
      // material it is shaded.
      textured = model.materials[static_cast<size_t>(primitive.material)]
                     .pbrMetallicRoughness.baseColorTexture.index >= 0;
    }
    const auto& attributes = primitive.attributes;
    const auto position = attributes.find("POSITION");
    const auto look = attributes.find(textured ? "TEXCOORD_0" : "COLOR_0");
    std::vector<float> positions, looks;
    std::vector<uint32_t> corners;
    const int width = textured ? 2 : 3;
    if (position == attributes.end() || look == attributes.end() ||
        !ReadValues(model, position->second, 3, &positions) ||
        !ReadValues(model, look->second, width, &looks) ||
        looks.size() / static_cast<size_t>(width) != positions.size() / 3 ||
        !ReadCorners(model, primitive, positions.size() / 3, &corners) || corners.size() % 3 != 0 ||
        corners.size() / 3 > 4 * written.size() + 3) {
      return false;
    }
    for (size_t i = 0; i < corners.size(); i += 3) {
      Triangle t;
      t.textured = textured;
      for (size_t k = 0; k < 3; ++k) {
        const size_t v = corners[i + k];
        for (size_t c = 0; c < 3; ++c) t.positions[3 * k + c] = positions[3 * v + c];
        for (size_t c = 0; c < static_cast<size_t>(width); ++c) {
          t.look[3 * k + c] = looks[static_cast<size_t>(width) * v + c];
        }
      }
      found.push_back(Canonical(t));
    }
  }
  // Equal counts plus a pairwise match of both sorted lists means the same multiset of triangles,
  // up to tolerance.
  if (found.size() != written.size()) return false;
  std::sort(written.begin(), written.end(), Before);
  std::sort(found.begin(), found.end(), Before);
  // Positions pass through a modeller's floats unchanged; colours may come back through 8 or 16
  // bits, so they count as the same within a step and a half of an sRGB byte (the palette's
  // colours are four apart); texture coordinates may come back turned over in v and back.
  auto asShown = [](std::array<float, 9> look) {
    // Colours are compared after SrgbFromLinear on a 0..255 scale, where the tolerance below is
    // 1.5.
    for (float& c : look) c = static_cast<float>(SrgbFromLinear(c) * 255);
    return look;
  };
  for (size_t i = 0; i < written.size(); ++i) {
    const bool textured = written[i].textured;
    if (textured != found[i].textured || !Near(written[i].positions, found[i].positions, 1e-6) ||
        !(textured ? Near(written[i].look, found[i].look, 1e-3)
                   : Near(asShown(written[i].look), asShown(found[i].look), 1.5))) {
      return false;
    }
  }
  return true;
}

}  // namespace kelvo
