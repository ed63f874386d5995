/*
 * Checks a model file's bytes before an importer reads them, choosing the check from the
 * lowercased file extension: glTF/GLB, OBJ, FBX (binary or text), Collada, PLY or STL. Most checks
 * scan the bytes without building anything, counting elements, nesting depth and claimed sizes
 * against the limits in the header. glTF is first prescanned for JSON depth and value count, then
 * parsed, and GltfChecker walks the tree. Each check writes its reason into `why` and returns
 * false. CheckImportFile prefixes the path onto that reason and hands it to Fail; a file with any
 * other extension passes unchecked.
 */
#include "interchange/import_checks.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "model/actor.h"
#include "platform/error.h"
#include "platform/file_read.h"

namespace kelvo {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each byte goes through unsigned char, so bytes above 0x7f never reach tolower as negative
// values; the result only serves the extension tests, where ".GLB" must match ".glb".
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Count(uint64_t n) {
  return std::to_string(n);
}

// The shared tail of every "too many elements" message, naming both the import cap and the
// per-limb polygon cap.
std::string ElementsLimit() {
  return "more than the " + Count(kMaxImportElements) + " KELVO reads (a limb holds " +
         std::to_string(kMaxPolygons) +
         " polygons); simplify the mesh in the modeller or export "
         "the limb's object alone";
}

// ---- glTF ----

bool TooManyJsonValues(std::string* why) {
  *why = "its JSON holds more than " + Count(kMaxJsonValues) +
         " values; keep vertex data in the binary buffer (export it as .glb)";
  // Always returns false, so a caller can write `return TooManyJsonValues(why);` and stop with the
  // message already set.
  return false;
}

// Nesting depth and number of values of JSON text (each container, member and list entry), counted
// without building anything, so no parser is handed text that would overflow its stack or fill the
// memory.
bool JsonShapeFits(std::string_view text, std::string* why) {
  // `depth` rises at each opener and falls at each closer; no parser has run yet, so unbalanced
  // text only makes it drift, and the later parse rejects such text.
  int depth = 0;
  // Starts at 1 for the top-level value itself; each container and each ',' or ':' adds one. For
  // `{"a":[1,2]}`, that is 1 + '{' + ':' + '[' + ',' = 5.
  uint64_t values = 1;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // A backslash skips the next character, so an escaped quote inside a string does not end it,
      // and brackets inside strings are never counted.
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++values > kMaxJsonValues) return TooManyJsonValues(why);
        if (++depth > kMaxJsonDepth) {
          *why = "its JSON nests deeper than " + std::to_string(kMaxJsonDepth) +
                 " levels; no glTF file needs that";
          return false;
        }
        break;
      case ']':
      case '}':
        --depth;
        break;
      case ',':
      case ':':
        if (++values > kMaxJsonValues) return TooManyJsonValues(why);
        break;
      default:
        break;
    }
  }
  return true;
}

// Only integer JSON numbers of either sign count; 1.0 is a float and is rejected as an index even
// though its value is whole.
bool IsIndex(const json& v) {
  return v.is_number_integer() || v.is_number_unsigned();
}

// The data a glTF file's parts may refer to, and what is wrong with the first that does not fit.
class GltfChecker {
 public:
  GltfChecker(const std::string& path, const json& root, int64_t binBytes)
      : root_(root), binBytes_(binBytes) {
    // URIs are resolved against the glTF file's own folder; a bare file name has no parent, so "."
    // (the working directory) stands in.
    folder_ = fs::path(path).parent_path().string();
    if (folder_.empty()) folder_ = ".";
  }

  // Keeps `why` for Wrong. It first checks that every known top-level list is an array of at most
  // kMaxImportElements entries, which Size and Item rely on. The && chain then stops at the first
  // failure, and its order matters: Buffers fills bufferBytes_ for BufferViews, BufferViews fills
  // viewBytes_ and viewStride_ for Accessors, and ValuesFit walks primitives, samplers and skins
  // whose shapes the earlier passes have already proven.
  bool Check(std::string* why) {
    why_ = why;
    if (!root_.is_object()) return Wrong("its JSON is not an object");
    const json* asset = Member(root_, "asset");
    if (asset == nullptr || !asset->is_object() || !asset->contains("version") ||
        !(*asset)["version"].is_string() ||
        !(*asset)["version"].get_ref<const std::string&>().starts_with("2.")) {
      return Wrong("it is not glTF 2.0 (no \"asset\" with \"version\": \"2.0\")");
    }
    for (const char* list :
         {"accessors", "animations", "buffers", "bufferViews", "cameras", "images", "materials",
          "meshes", "nodes", "samplers", "scenes", "skins", "textures"}) {
      const json* value = Member(root_, list);
      if (value != nullptr && !value->is_array())
        return Wrong(std::string("\"") + list + "\" is not a list");
      if (value != nullptr && value->size() > kMaxImportElements) {
        return Wrong(Count(value->size()) + " " + list + ", " + ElementsLimit());
      }
    }
    return Scenes() && Nodes() && Meshes() && Materials() && Textures() && Images() && Skins() &&
           Animations() && Buffers() && BufferViews() && Accessors() && ValuesFit();
  }

 private:
  // Returns null both when `object` is not an object and when it lacks `name`, so callers can
  // treat "absent" and "unusable container" alike.
  static const json* Member(const json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
  }
  // Zero for an absent list. Check has already proven that present lists are arrays, so size()
  // here is an entry count.
  size_t Size(const char* list) const {
    const json* value = Member(root_, list);
    return value == nullptr ? 0 : value->size();
  }
  // Uses const operator[], which expects the member and the entry to exist; callers only pass i <
  // Size(list) for lists Check has already seen.
  const json& Item(const char* list, size_t i) const { return root_[list][i]; }

  // Stores the message in the caller's string and returns false, so every failing path can end
  // with `return Wrong(...)`.
  bool Wrong(const std::string& what) {
    *why_ = what;
    return false;
  }

  // An optional index member of `object` (`where` names it in the message) into `list`.
  bool IndexInto(const json& object, const char* member, const char* list,
                 const std::string& where) {
    const json* value = Member(object, member);
    if (value == nullptr) return true;
    return Index(*value, list, where + " \"" + member + "\"");
  }
  // Valid when the value is an integer in [0, size of `list`). For example, a node's "mesh": 3 in
  // a file with 3 meshes fails with "... is 3, but the file has 3 meshes". The value is dumped
  // with the replace error handler, so invalid UTF-8 in a string does not throw, and Printable
  // escapes control bytes for the message.
  bool Index(const json& value, const char* list, const std::string& where) {
    const size_t size = Size(list);
    // The sign is tested on the int64 reading before the cast to unsigned, so -1 cannot wrap into
    // a huge index that slips past the size test.
    if (!IsIndex(value) || value.get<int64_t>() < 0 ||
        static_cast<uint64_t>(value.get<int64_t>()) >= size) {
      return Wrong(where + " is " +
                   Printable(value.dump(-1, ' ', false, json::error_handler_t::replace)) +
                   ", but the file has " + std::to_string(size) + " " + list +
                   "; it was damaged or edited by hand");
    }
    return true;
  }
  // Every entry of an optional list member of `object` is an index into `list`.
  bool IndexList(const json& object, const char* member, const char* list,
                 const std::string& where) {
    const json* value = Member(object, member);
    if (value == nullptr) return true;
    if (!value->is_array()) return Wrong(where + " \"" + member + "\" is not a list");
    for (size_t i = 0; i < value->size(); ++i) {
      if (!Index((*value)[i], list, where + " \"" + member + "\"[" + std::to_string(i) + "]"))
        return false;
    }
    return true;
  }
  // Every entry of an array of objects, with `where` naming it.
  template <typename F>
  bool Each(const char* list, F&& check) {
    // Stops at the first entry that fails. `current_` is set before the lambda runs, so a check
    // (Nodes) can learn its own entry's index.
    for (size_t i = 0; i < Size(list); ++i) {
      const json& item = Item(list, i);
      const std::string where = std::string(list) + "[" + std::to_string(i) + "]";
      current_ = i;
      if (!item.is_object()) return Wrong(where + " is not an object");
      if (!check(item, where)) return false;
    }
    return true;
  }

  bool Scenes() {
    // The top-level "scene" is an optional index into "scenes"; its message reads "the file's
    // \"scene\"".
    if (!IndexInto(root_, "scene", "scenes", "the file's")) return false;
    return Each("scenes", [&](const json& s, const std::string& w) {
      return IndexList(s, "nodes", "nodes", w);
    });
  }

  // Every child has one parent and no node is its own ancestor: readers walk the tree by
  // recursion.
  bool Nodes() {
    // The parent of each node, or -1 while no node has named it as a child yet.
    std::vector<int64_t> parent(Size("nodes"), -1);
    bool ok = Each("nodes", [&](const json& n, const std::string& w) {
      if (!IndexInto(n, "mesh", "meshes", w) || !IndexInto(n, "skin", "skins", w) ||
          !IndexInto(n, "camera", "cameras", w) || !IndexList(n, "children", "nodes", w)) {
        return false;
      }
      const size_t self = current_;
      if (const json* children = Member(n, "children")) {
        for (const json& c : *children) {
          // IndexList above already proved every child is an integer index inside "nodes", so
          // get<size_t> and parent[child] stay in range.
          const auto child = c.get<size_t>();
          if (child == self) return Wrong(w + " names itself as its own child");
          // A second parent is refused: if nodes 0 and 1 both list node 2, node 1's entry fails
          // here.
          if (parent[child] >= 0) {
            return Wrong(w + " names node " + std::to_string(child) +
                         " as a child, which already has a parent");
          }
          parent[child] = static_cast<int64_t>(self);
        }
      }
      return true;
    });
    if (!ok) return false;
    // Since each node has at most one parent, following parents from node i is a single path;
    // reaching i again means a cycle. For parent[0]=1 and parent[1]=0: from i=0, at=1, then
    // at=parent[1]=0 equals i, so it fails.
    for (size_t i = 0; i < parent.size(); ++i) {
      int64_t at = parent[i];
      // The step bound ends a walk that enters a cycle not passing through i; that cycle's own
      // nodes are reported when their turn comes.
      for (size_t steps = 0; at >= 0; ++steps, at = parent[static_cast<size_t>(at)]) {
        if (steps > parent.size() || static_cast<size_t>(at) == i) {
          return Wrong("node " + std::to_string(i) + " is its own ancestor");
        }
      }
    }
    return true;
  }

  bool Meshes() {
    return Each("meshes", [&](const json& m, const std::string& w) {
      const json* primitives = Member(m, "primitives");
      if (primitives == nullptr || !primitives->is_array())
        return Wrong(w + " has no \"primitives\" list");
      // The primitive count is capped like the top-level lists, since each primitive brings its
      // own accessors.
      if (primitives->size() > kMaxImportElements) return Wrong(w + ": " + ElementsLimit());
      for (size_t i = 0; i < primitives->size(); ++i) {
        const json& p = (*primitives)[i];
        const std::string pw = w + ".primitives[" + std::to_string(i) + "]";
        if (!p.is_object()) return Wrong(pw + " is not an object");
        if (!IndexInto(p, "indices", "accessors", pw) ||
            !IndexInto(p, "material", "materials", pw)) {
          return false;
        }
        const json* attributes = Member(p, "attributes");
        if (attributes == nullptr || !attributes->is_object())
          return Wrong(pw + " has no \"attributes\"");
        // Every attribute, whatever its name, must be an accessor index; names go through
        // Printable because they come straight from the file.
        for (const auto& [name, value] : attributes->items()) {
          if (!Index(value, "accessors", pw + " attribute " + Printable(name))) return false;
        }
        // Morph targets are optional, but each one present must be an object whose every member is
        // an accessor index.
        if (const json* targets = Member(p, "targets")) {
          if (!targets->is_array()) return Wrong(pw + " \"targets\" is not a list");
          for (const json& target : *targets) {
            if (!target.is_object()) return Wrong(pw + " has a target that is not an object");
            for (const auto& [name, value] : target.items()) {
              if (!Index(value, "accessors", pw + " target " + Printable(name))) return false;
            }
          }
        }
      }
      return true;
    });
  }

  // Every texture a material names, wherever it sits (the core's and the extensions'
  // "...Texture" objects).
  bool TextureReferences(const json& value, const std::string& where, int depth) {
    if (value.is_object()) {
      for (const auto& [name, member] : value.items()) {
        if (name.ends_with("Texture") && member.is_object() && member.contains("index") &&
            !Index(member["index"], "textures", where + " " + Printable(name) + " \"index\"")) {
          return false;
        }
        // The walk also descends into the texture object itself, so a texture reference nested
        // inside another one's extensions is checked too.
        if (!TextureReferences(member, where, depth + 1)) return false;
      }
    } else if (value.is_array()) {
      for (const json& member : value) {
        if (!TextureReferences(member, where, depth + 1)) return false;
      }
    }
    return true;
  }
  bool Materials() {
    return Each("materials",
                [&](const json& m, const std::string& w) { return TextureReferences(m, w, 0); });
  }
  bool Textures() {
    return Each("textures", [&](const json& t, const std::string& w) {
      return IndexInto(t, "source", "images", w) && IndexInto(t, "sampler", "samplers", w);
    });
  }
  bool Images() {
    return Each("images", [&](const json& image, const std::string& w) {
      if (!IndexInto(image, "bufferView", "bufferViews", w)) return false;
      const json* uri = Member(image, "uri");
      // An image URI only needs to be a data: URI or a file beside the glTF file; a null `bytes`
      // skips reading the file's size.
      return uri == nullptr || Reference(*uri, w, nullptr);
    });
  }
  bool Skins() {
    return Each("skins", [&](const json& s, const std::string& w) {
      return IndexList(s, "joints", "nodes", w) && IndexInto(s, "skeleton", "nodes", w) &&
             IndexInto(s, "inverseBindMatrices", "accessors", w);
    });
  }
  bool Animations() {
    return Each("animations", [&](const json& a, const std::string& w) {
      const json* samplers = Member(a, "samplers");
      const json* channels = Member(a, "channels");
      if (samplers != nullptr && !samplers->is_array())
        return Wrong(w + " \"samplers\" is not a list");
      if (channels != nullptr && !channels->is_array())
        return Wrong(w + " \"channels\" is not a list");
      // A channel's "sampler" indexes the animation's own samplers, not a top-level list, so Index
      // cannot be used and the range test is written out below.
      const size_t samplerCount = samplers == nullptr ? 0 : samplers->size();
      for (size_t i = 0; samplers != nullptr && i < samplers->size(); ++i) {
        const std::string sw = w + ".samplers[" + std::to_string(i) + "]";
        if (!(*samplers)[i].is_object()) return Wrong(sw + " is not an object");
        if (!IndexInto((*samplers)[i], "input", "accessors", sw) ||
            !IndexInto((*samplers)[i], "output", "accessors", sw)) {
          return false;
        }
      }
      for (size_t i = 0; channels != nullptr && i < channels->size(); ++i) {
        const json& c = (*channels)[i];
        const std::string cw = w + ".channels[" + std::to_string(i) + "]";
        // A channel that is not an object yields no sampler and so fails with the same message as
        // a bad index.
        const json* sampler = c.is_object() ? Member(c, "sampler") : nullptr;
        if (sampler == nullptr || !IsIndex(*sampler) || sampler->get<int64_t>() < 0 ||
            static_cast<uint64_t>(sampler->get<int64_t>()) >= samplerCount) {
          return Wrong(cw + " names a sampler the animation does not have");
        }
        const json* target = Member(c, "target");
        if (target != nullptr && !IndexInto(*target, "node", "nodes", cw + ".target")) return false;
      }
      return true;
    });
  }

  // A URI of the file's own: data: URIs and relative paths inside the file's folder. `bytes`
  // gets how many bytes it holds (data: the decoded size, a file: its size).
  bool Reference(const json& value, const std::string& where, uint64_t* bytes) {
    if (!value.is_string()) return Wrong(where + " \"uri\" is not a string");
    const std::string& uri = value.get_ref<const std::string&>();
    if (uri.starts_with("data:")) {
      const size_t comma = uri.find(',');
      if (comma == std::string::npos) return Wrong(where + " has a data: URI without data");
      if (bytes != nullptr) {
        const std::string_view head(uri.data(), comma);
        // The payload is everything after the first comma. Base64 gives 3 bytes per 4 characters,
        // so "AAAA" counts 3 bytes; otherwise each character counts as one byte.
        const uint64_t length = uri.size() - comma - 1;
        *bytes = head.ends_with(";base64") ? length / 4 * 3 : length;
      }
      return true;
    }
    // Percent escapes as the readers undo them.
    std::string decoded;
    // Decodes %XX the way readers do, so "a%20b.bin" is judged as "a b.bin", and an escaped "..",
    // "/" or NUL cannot pass the tests below undetected.
    for (size_t i = 0; i < uri.size(); ++i) {
      if (uri[i] == '%' && i + 2 < uri.size() &&
          std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
        decoded += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        decoded += uri[i];
      }
    }
    const std::string outside = where + " refers to '" + Printable(uri) +
                                "', which is not a file in the glTF file's folder; only files "
                                "beside it (or data: URIs) are read: copy the file there";
    // Refuses an empty path, an absolute one, any backslash, a NUL from %00, and a colon before
    // the first slash (a scheme such as "http:" or a drive such as "C:"). When there is no slash,
    // find returns npos, so any colon at all is refused.
    const size_t colon = decoded.find(':');
    if (decoded.empty() || decoded.front() == '/' || decoded.find('\\') != std::string::npos ||
        (colon != std::string::npos && colon < decoded.find('/')) ||
        decoded.find('\0') != std::string::npos) {
      return Wrong(outside);
    }
    // A ".." component is refused outright, even one that would end up back inside the folder.
    for (const auto& part : fs::path(decoded)) {
      if (part == "..") return Wrong(outside);
    }
    const std::string file = folder_ + "/" + decoded;
    // The lexical tests above are followed by a resolved comparison, so a symbolic link that
    // points out of the folder is refused as well.
    if (!InsideFolder(folder_, file)) return Wrong(outside);
    if (bytes != nullptr) {
      std::string ignored, error;
      // Asks for no content; a failure to reach the file becomes the message, and the size goes
      // into `bytes` for Buffers to compare.
      if (!ReadFileStart(file, 0, &ignored, bytes, &error)) return Wrong(where + ": " + error);
    }
    return true;
  }

  // Each buffer's "byteLength" must be backed by real bytes: its URI's size, or, for the first
  // buffer of a .glb with no URI, the binary chunk. For example, a claim of 1000 bytes over an
  // 800-byte file fails.
  bool Buffers() {
    bufferBytes_.clear();
    return Each("buffers", [&](const json& b, const std::string& w) {
      const json* length = Member(b, "byteLength");
      if (length == nullptr || !IsIndex(*length) || length->get<int64_t>() < 0)
        return Wrong(w + " has no \"byteLength\"");
      const auto claimed = length->get<uint64_t>();
      uint64_t held = 0;
      const json* uri = Member(b, "uri");
      if (uri != nullptr) {
        if (!Reference(*uri, w, &held)) return false;
      } else if (bufferBytes_.empty() && binBytes_ >= 0) {
        held = static_cast<uint64_t>(binBytes_);
      } else {
        return Wrong(w + " has no \"uri\" and is not the binary chunk of a .glb file");
      }
      if (claimed > held) {
        return Wrong(w + " claims " + Count(claimed) + " bytes but holds " + Count(held) +
                     "; the file was cut short or damaged");
      }
      // The claimed length is stored, not the held one, since views are later measured against the
      // claim, which is known to fit.
      bufferBytes_.push_back(claimed);
      return true;
    });
  }

  bool BufferViews() {
    viewBytes_.clear();
    return Each("bufferViews", [&](const json& v, const std::string& w) {
      // A missing "buffer" becomes a null json, which Index rejects, so the lookup on the next
      // line only sees a valid buffer index.
      if (!Index(v.contains("buffer") ? v["buffer"] : json(), "buffers", w + " \"buffer\""))
        return false;
      const uint64_t buffer = bufferBytes_[v["buffer"].get<size_t>()];
      const json* length = Member(v, "byteLength");
      const json* offset = Member(v, "byteOffset");
      const json* stride = Member(v, "byteStride");
      if (length == nullptr || !IsIndex(*length) || length->get<int64_t>() < 0 ||
          (offset != nullptr && (!IsIndex(*offset) || offset->get<int64_t>() < 0)) ||
          (stride != nullptr &&
           (!IsIndex(*stride) || stride->get<int64_t>() < 4 || stride->get<int64_t>() > 252))) {
        return Wrong(w + " has a byte length, offset or stride out of range");
      }
      const uint64_t start = offset == nullptr ? 0 : offset->get<uint64_t>();
      const auto bytes = length->get<uint64_t>();
      // `start > buffer` is tested first, so `buffer - start` cannot wrap. Buffer 100, offset 60,
      // length 50: 50 > 40 fails.
      if (start > buffer || bytes > buffer - start) {
        return Wrong(w + " reaches past the end of its buffer (" + Count(start) + " + " +
                     Count(bytes) + " of " + Count(buffer) + " bytes)");
      }
      // Both vectors gain one entry per view in order, so an accessor's view index selects its
      // length and stride; a stride of 0 means none was given.
      viewBytes_.push_back(bytes);
      viewStride_.push_back(stride == nullptr ? 0 : stride->get<uint64_t>());
      return true;
    });
  }

  bool Accessors() {
    return Each("accessors", [&](const json& a, const std::string& w) {
      // Sparse accessors are refused whatever else they hold, before their count or view is looked
      // at.
      if (a.contains("sparse")) {
        return Wrong(w +
                     " is sparse, which KELVO does not read; apply the sparse values (or "
                     "export without them) in the modeller");
      }
      const json* count = Member(a, "count");
      const json* type = Member(a, "type");
      const json* component = Member(a, "componentType");
      static const std::pair<const char*, uint64_t> kTypes[] = {
          {"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4},
          {"MAT2", 4},   {"MAT3", 9}, {"MAT4", 16}};
      uint64_t components = 0;
      if (type != nullptr && type->is_string()) {
        for (const auto& [name, n] : kTypes) {
          if (type->get_ref<const std::string&>() == name) components = n;
        }
      }
      uint64_t size = 0;
      if (component != nullptr && IsIndex(*component)) {
        switch (component->get<int64_t>()) {
          case 5120:
          case 5121:
            size = 1;
            break;
          case 5122:
          case 5123:
            size = 2;
            break;
          case 5125:
          case 5126:
            size = 4;
            break;
          default:
            break;
        }
      }
      if (count == nullptr || !IsIndex(*count) || count->get<int64_t>() < 1 || components == 0 ||
          size == 0) {
        return Wrong(w + " has no valid \"count\", \"type\" or \"componentType\"");
      }
      const auto n = count->get<uint64_t>();
      if (n > kMaxImportElements)
        return Wrong(w + " holds " + Count(n) + " elements, " + ElementsLimit());
      const json* view = Member(a, "bufferView");
      if (view == nullptr) return true;  // all zeros, as many as `count` allows
      if (!Index(*view, "bufferViews", w + " \"bufferView\"")) return false;
      const json* offset = Member(a, "byteOffset");
      if (offset != nullptr && (!IsIndex(*offset) || offset->get<int64_t>() < 0))
        return Wrong(w + " has a byte offset out of range");
      const auto v = view->get<size_t>();
      const uint64_t element = components * size;
      // Without a stride in the view, elements are packed back to back, one element size apart.
      const uint64_t stride = viewStride_[v] != 0 ? viewStride_[v] : element;
      const uint64_t start = offset == nullptr ? 0 : offset->get<uint64_t>();
      // The last element's end byte. For a VEC3 of 4-byte components (12 bytes each), count 10,
      // offset 0 and no stride: 0 + 9 × 12 + 12 = 120, which must not exceed the view's
      // byteLength.
      const uint64_t end = start + (n - 1) * stride + element;
      if (end > viewBytes_[v]) {
        return Wrong(w + " claims " + Count(n) +
                     " elements, which reach past the end of its "
                     "buffer view (" +
                     Count(end) + " of " + Count(viewBytes_[v]) + " bytes)");
      }
      return true;
    });
  }

  // The numbers the readers make of the file: every use of an accessor (a primitive's
  // attributes, indices and targets, an animation's samplers, a skin's matrices) is read
  // anew, so one accessor used a thousand times counts a thousand times.
  bool ValuesFit() {
    uint64_t values = 0;
    auto use = [&](const json& index) {
      if (IsIndex(index) && index.get<uint64_t>() < accessorValues_.size())
        values += accessorValues_[index.get<size_t>()];
    };
    for (size_t m = 0; m < Size("meshes"); ++m) {
      for (const json& p : Item("meshes", m)["primitives"]) {
        if (p.contains("indices")) use(p["indices"]);
        for (const auto& [name, value] : p["attributes"].items()) use(value);
        if (const json* targets = Member(p, "targets")) {
          for (const json& target : *targets) {
            for (const auto& [name, value] : target.items()) use(value);
          }
        }
      }
    }
    for (size_t a = 0; a < Size("animations"); ++a) {
      if (const json* samplers = Member(Item("animations", a), "samplers")) {
        for (const json& sampler : *samplers) {
          if (sampler.contains("input")) use(sampler["input"]);
          if (sampler.contains("output")) use(sampler["output"]);
        }
      }
    }
    for (size_t k = 0; k < Size("skins"); ++k) {
      if (Item("skins", k).contains("inverseBindMatrices"))
        use(Item("skins", k)["inverseBindMatrices"]);
    }
    if (values > kMaxImportValues) {
      return Wrong("its meshes, animations and skins use " + Count(values) +
                   " numbers from its accessors, more than the " + Count(kMaxImportValues) +
                   " KELVO reads; export the limb's object alone, without animations");
    }
    return true;
  }

  // A reference to the caller's tree; the checker must not outlive it, and CheckGltf builds and
  // uses it in a single expression.
  const json& root_;
  int64_t binBytes_;  // the .glb's binary chunk, -1 for none
  std::string folder_;
  std::string* why_ = nullptr;
  size_t current_ = 0;  // the entry Each is at
  std::vector<uint64_t> bufferBytes_;
  std::vector<uint64_t> viewBytes_;
  std::vector<uint64_t> viewStride_;
  std::vector<uint64_t> accessorValues_;  // elements times components, each accessor
};

// Reads four bytes at `at` as a little-endian unsigned value; callers first make sure at + 4 does
// not pass the end of `bytes`.
uint32_t Le32(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return v;
}

// A .glb has a 12-byte header, then an 8-byte chunk header (length at byte 12, type at byte 16),
// so the JSON starts at byte 20. Its optional second chunk, if present, gives the binary size that
// Buffers uses.
bool CheckGltf(const std::string& path, std::string_view bytes, bool binary, std::string* why) {
  std::string_view text = bytes;
  int64_t binBytes = -1;
  if (binary) {
    if (bytes.size() < 20 || bytes.substr(0, 4) != "glTF" || Le32(bytes, 4) != 2) {
      *why = "it is not a binary glTF 2.0 file (no \"glTF\" header of version 2)";
      return false;
    }
    const uint64_t length = Le32(bytes, 12);
    // The total length at byte 8 must fit the file, and the JSON chunk must fit the file after its
    // 20 header bytes; the subtraction cannot wrap, because the size is already known to be at
    // least 20.
    if (Le32(bytes, 8) > bytes.size() || length > bytes.size() - 20 ||
        Le32(bytes, 16) != 0x4E4F534Au) {
      *why = "its header or JSON chunk claims more bytes than the file has; it was cut short";
      return false;
    }
    text = bytes.substr(20, length);
    // Chunks start on 4-byte boundaries: a JSON length of 5 rounds up to 8, so the next chunk
    // header sits at 28.
    const size_t next = 20 + ((length + 3) & ~uint64_t{3});
    if (next + 8 <= bytes.size() && Le32(bytes, next + 4) == 0x004E4942u) {
      const uint64_t bin = Le32(bytes, next);
      if (bin > bytes.size() - next - 8) {
        *why = "its binary chunk claims " + Count(bin) + " bytes, more than the file has";
        return false;
      }
      binBytes = static_cast<int64_t>(bin);
    }
  }
  // The shape prescan runs before json::parse, so text that is too deep or too large never reaches
  // the parser.
  if (!JsonShapeFits(text, why)) return false;
  json root;
  try {
    // Parsing from iterators works on the view without copying the file; any parse error becomes
    // the message, and Printable escapes its control bytes.
    root = json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    *why = "it is not valid JSON: " + Printable(e.what());
    return false;
  }
  return GltfChecker(path, root, binBytes).Check(why);
}

// ---- OBJ ----

// Counts of what an OBJ file declares, line by line, so its size in memory is known before a
// reader builds it.
bool CheckObj(std::string_view text, std::string* why) {
  // Counts per line: vertex lines, faces ('f', 'l' and 'p'), 'f' lines with at least 3 corners,
  // corners, objects or groups ('o' or 'g'), and "mtllib" lines.
  uint64_t vertices = 0, faces = 0, polygonFaces = 0, corners = 0, objects = 0, libraries = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // Checked before the keyword filter below, which would drop "mtllib" because its second
    // character is not a blank.
    if (line.starts_with("mtllib")) ++libraries;
    // Only one-letter keywords followed by a blank are kept, except that any line starting with
    // 'v' passes, so "vt" and "vn" lines count as vertex lines too; "usemtl" and "mtllib" are
    // skipped here.
    if (line.size() < 2 || (line[1] != ' ' && line[1] != '\t' && line[0] != 'v')) continue;
    const char c = line[0];
    if (c == 'v') {
      ++vertices;
    } else if (c == 'o' || c == 'g') {
      ++objects;
    } else if (c == 'f' || c == 'l' || c == 'p') {
      ++faces;
      bool inWord = false;
      uint64_t own = 0;
      // Counts the words after the keyword: "f 1/1 2/2 3/3 4/4" has 4 corners. '\r' is a blank, so
      // a CRLF line end adds no word.
      for (char ch : line.substr(1)) {
        const bool space = ch == ' ' || ch == '\t' || ch == '\r';
        if (!space && !inWord) ++own;
        inWord = !space;
      }
      corners += own;
      // Only 'f' lines of at least three corners count toward the polygon test; lines and points
      // count only as faces and corners.
      if (c == 'f' && own >= 3) ++polygonFaces;
    }
  }
  // One object: every face of three or more corners makes at least half a polygon (two
  // triangles may pair into one), or the import refuses it.
  if (objects <= 1 && polygonFaces > 2 * static_cast<uint64_t>(kMaxPolygons)) {
    *why = "it holds " + Count(polygonFaces) + " faces, far more than the " +
           std::to_string(kMaxPolygons) +
           " polygons a limb can hold; simplify the mesh in the "
           "modeller (a decimate step, or fewer segments) and import it again";
    return false;
  }
  // The readers look objects and material libraries up one by one, each time one is named.
  if (objects > kMaxImportObjects || libraries > kMaxMaterialLibraries) {
    *why = "it names " + Count(objects) + " objects or groups and " + Count(libraries) +
           " material libraries, more than the " + Count(kMaxImportObjects) + " and " +
           Count(kMaxMaterialLibraries) + " KELVO reads; export the limb's object alone";
    return false;
  }
  // Corners may reach four times the element cap, since a face holds several corners.
  if (vertices > kMaxImportElements || faces > kMaxImportElements ||
      corners > 4 * kMaxImportElements) {
    *why = "it holds " + Count(vertices) + " vertex lines and " + Count(faces) + " faces of " +
           Count(corners) + " corners, " + ElementsLimit();
    return false;
  }
  return true;
}

// ---- Collada ----

// How deep the elements of XML text nest, counted without building anything: the reader walks
// them by recursion.
bool XmlDepthFits(std::string_view text, std::string* why) {
  int depth = 0;
  // Visits each '<' in turn; only opening tags raise the depth, and the cap is kMaxTreeDepth.
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    const char next = at + 1 < text.size() ? text[at + 1] : '\0';
    // A closing tag "</x>" lowers the depth; its own '>' is passed over by the next search for
    // '<'.
    if (next == '/') {
      --depth;
    } else if (next == '!') {
      // A comment or a CDATA section: skipped whole, whatever it holds.
      const std::string_view end = text.substr(at, 4) == "<!--" ? "-->" : ">";
      at = text.find(end, at);
      if (at == std::string_view::npos) break;
    } else if (next != '?') {
      const size_t close = text.find('>', at);
      if (close == std::string_view::npos) break;
      // A self-closing tag such as "<x/>" has '/' just before its '>' and does not count. `close`
      // is past `at`, so `close - 1` stays in range.
      if (text[close - 1] != '/' && ++depth > kMaxTreeDepth) {
        *why = "its XML nests deeper than " + std::to_string(kMaxTreeDepth) +
               " levels; no Collada file needs that";
        return false;
      }
      at = close;
    }
  }
  return true;
}

// ---- FBX ----

uint64_t Le64(std::string_view bytes, size_t at) {
  // The low four bytes come first, so the high half is shifted up by 32.
  return Le32(bytes, at) | static_cast<uint64_t>(Le32(bytes, at + 4)) << 32;
}

// Binary FBX: a tree of records, each with its end offset, its properties and its children. The
// walk follows the offsets without recursion and checks what the reader would trust: that every
// record lies inside its parent, how deep they nest, how many there are, and that every array's
// count fits its bytes (an array may be deflated, to at most 1032 times its size).
bool CheckFbxBinary(std::string_view b, std::string* why) {
  // Records start at byte 27, after the fixed header whose four bytes at offset 23 are read on the
  // next line.
  constexpr size_t kStart = 27;
  if (b.size() < kStart) {
    *why = "it is cut short in its header";
    return false;
  }
  // When that header value is at least 7500, each record's three leading fields are 8 bytes wide
  // instead of 4.
  const bool wide = Le32(b, 23) >= 7500;
  // Three fields and a one-byte name length: 3 × 4 + 1 = 13, or 3 × 8 + 1 = 25.
  const size_t header = wide ? 25 : 13;
  std::vector<uint64_t> ends;  // the end offsets of the records whose children are being walked
  uint64_t records = 0, arrayBytes = 0;
  size_t at = kStart;
  auto broken = [&](const std::string& what) {
    *why = "record at byte " + Count(at) + " " + what + "; the file is damaged";
    return false;
  };
  while (true) {
    // Leaves every parent whose end has been reached; landing past a parent's end means a child
    // overran it.
    while (!ends.empty() && at >= ends.back()) {
      if (at > ends.back()) return broken("runs past the end of its parent");
      ends.pop_back();
    }
    // Fewer bytes than a record header remain; the walk stops and the check passes, leaving that
    // case to the reader.
    if (at + header > b.size()) break;  // the footer, or a file cut short: the reader says
    const size_t field = wide ? 8 : 4;
    auto read = [&](size_t offset) -> uint64_t { return wide ? Le64(b, offset) : Le32(b, offset); };
    const uint64_t end = read(at);
    const uint64_t properties = read(at + field);
    const uint64_t propertyBytes = read(at + 2 * field);
    const auto nameLength = static_cast<uint8_t>(b[at + header - 1]);
    // A zero end offset is the empty record that closes a child list; at the top level, it closes
    // the record list and ends the walk.
    if (end == 0) {  // the empty record that closes a list of children
      at += header;
      if (ends.empty()) break;
      continue;
    }
    // Each record must end after it starts, inside the file and no later than its parent, which
    // makes the offsets trustworthy for the walk.
    if (end <= at || end > b.size() || (!ends.empty() && end > ends.back())) {
      return broken("claims to end at byte " + Count(end) + ", outside the file or its parent");
    }
    if (++records > kMaxImportElements) {
      *why = "it holds more than " + Count(kMaxImportElements) + " records, " + ElementsLimit();
      return false;
    }
    size_t p = at + header + nameLength;
    // The property bytes begin after the header and the name, and must end within the record.
    const uint64_t propertiesEnd = p + propertyBytes;
    if (propertiesEnd > end) return broken("has properties past its end");
    for (uint64_t i = 0; i < properties; ++i) {
      if (p >= propertiesEnd) return broken("has fewer properties than it claims");
      const char type = b[p++];
      uint64_t size = 0;
      // Uppercase codes are scalars of the size given; lowercase codes are arrays whose items have
      // that size; 'S' and 'R' carry a 4-byte length.
      switch (type) {
        case 'C':
        case 'b':
          size = 1;
          break;
        case 'Y':
          size = 2;
          break;
        case 'I':
        case 'F':
        case 'f':
        case 'i':
          size = 4;
          break;
        case 'D':
        case 'L':
        case 'd':
        case 'l':
          size = 8;
          break;
        case 'S':
        case 'R':
          break;
        default:
          return broken("has a property of unknown type");
      }
      if (type == 'S' || type == 'R') {
        if (p + 4 > propertiesEnd) return broken("has a property past its end");
        p += 4 + static_cast<uint64_t>(Le32(b, p));
      } else if (std::islower(static_cast<unsigned char>(type))) {
        if (p + 12 > propertiesEnd) return broken("has an array past its end");
        // An array property holds its count, its encoding and its stored byte length (12 bytes in
        // all), followed by the stored bytes.
        const uint64_t count = Le32(b, p), encoding = Le32(b, p + 4), stored = Le32(b, p + 8);
        const uint64_t bytes = count * size;
        // Raw arrays (encoding 0) must store exactly count × size bytes; other encodings may
        // expand at most 1032 times. For example, 1000 8-byte values are 8000 bytes: a raw array
        // must store 8000, and a packed one must store at least 8 bytes, since 7 × 1032 = 7224.
        if (encoding == 0 ? bytes != stored : bytes > stored * 1032) {
          return broken("has an array of " + Count(count) + " values in " + Count(stored) +
                        " bytes, which cannot hold them");
        }
        arrayBytes += bytes;
        // The total of every array's unpacked bytes in the file is capped at 128 bytes per allowed
        // element.
        if (arrayBytes > kMaxImportElements * 128) {
          *why = "its arrays hold more than " + Count(kMaxImportElements * 128) + " bytes, " +
                 ElementsLimit();
          return false;
        }
        p += 12 + stored;
      } else {
        p += size;
      }
      if (p > propertiesEnd) return broken("has a property past its end");
    }
    // When the properties end before the record does, the rest is its children, so its end becomes
    // the new innermost parent.
    at = propertiesEnd;
    if (at < end) {
      ends.push_back(end);
      if (ends.size() > static_cast<size_t>(kMaxTreeDepth)) {
        *why = "its records nest deeper than " + std::to_string(kMaxTreeDepth) +
               " levels; no FBX file needs that";
        return false;
      }
    }
  }
  return true;
}

// Text FBX: how deep its braces nest and how many values it holds, each of which the reader
// makes a token of; an array's count must fit the file.
bool CheckFbxText(std::string_view text, std::string* why) {
  int depth = 0;
  uint64_t tokens = 0;
  bool inWord = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A ';' comments out the rest of its line; a comment on the last line ends the scan.
    if (c == ';') {  // a comment, to the end of the line
      i = text.find('\n', i);
      if (i == std::string_view::npos) break;
      inWord = false;
      continue;
    }
    if (c == '"') {
      // Jumps to the closing quote; that quote then falls through and counts as a word, so each
      // string is one token.
      i = text.find('"', i + 1);
      if (i == std::string_view::npos) break;
    }
    // A '*' starting a word gives an array count. Each value needs at least a digit and a
    // separator, so the count times two may not exceed the file size: "*60" in a 100-byte file
    // gives 120 and fails. More than 12 digits fail before stoull can throw.
    if (c == '*' && !inWord) {
      size_t digits = i + 1;
      while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
        ++digits;
      const std::string_view number = text.substr(i + 1, digits - i - 1);
      if (!number.empty() &&
          (number.size() > 12 || std::stoull(std::string(number)) * 2 > text.size())) {
        *why = "it claims an array of " + Printable(number) + " values, more than its " +
               Count(text.size()) + " bytes can hold";
        return false;
      }
    }
    const bool separator =
        std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == ':' || c == '{' || c == '}';
    // A token is counted at each word start, so "1,2,3" counts three and "{ a }" counts one.
    if (!separator && !inWord && ++tokens > 4 * kMaxImportElements) {
      *why = "it holds more than " + Count(4 * kMaxImportElements) + " values, " + ElementsLimit();
      return false;
    }
    inWord = !separator;
    if (c == '{' && ++depth > kMaxTreeDepth) {
      *why = "its braces nest deeper than " + std::to_string(kMaxTreeDepth) +
             " levels; no FBX file needs that";
      return false;
    }
    if (c == '}') --depth;
  }
  return true;
}

// ---- PLY ----

// The size of a PLY scalar type, 0 for a name that is none.
uint64_t PlyTypeSize(std::string_view type) {
  // Both the classic and the sized-integer spellings of each scalar type, with their byte sizes.
  static const std::pair<std::string_view, uint64_t> kTypes[] = {
      {"char", 1},  {"uchar", 1},   {"int8", 1},   {"uint8", 1},  {"short", 2}, {"ushort", 2},
      {"int16", 2}, {"uint16", 2},  {"int", 4},    {"uint", 4},   {"int32", 4}, {"uint32", 4},
      {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
  for (const auto& [name, size] : kTypes) {
    if (type == name) return size;
  }
  return 0;
}

// Splits on any whitespace, so repeated blanks and a trailing '\r' give no empty words.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t w = 0;
  while (w < line.size()) {
    while (w < line.size() && std::isspace(static_cast<unsigned char>(line[w]))) ++w;
    size_t e = w;
    while (e < line.size() && !std::isspace(static_cast<unsigned char>(line[e]))) ++e;
    if (e > w) words.push_back(line.substr(w, e - w));
    w = e;
  }
  return words;
}

// A PLY file: a header KELVO knows every line of, and a body that holds every element it
// declares, walked value by value (a list by its own count), before the reader trusts either.
bool CheckPly(std::string_view bytes, std::string* why) {
  // A property's size in the body: a scalar takes `size` bytes, while a list takes its count
  // (`countSize` bytes) followed by that many items of `size` bytes each.
  struct Property {
    uint64_t size = 0;       // a scalar's, or a list's items'
    uint64_t countSize = 0;  // a list's count, 0 for a scalar
  };
  struct Element {
    uint64_t count = 0;
    std::vector<Property> properties;
  };
  std::vector<Element> elements;
  enum class Format { kNone, kAscii, kLittle, kBig } format = Format::kNone;
  size_t at = 0;
  bool ended = false;
  for (int line = 1; at < bytes.size() && !ended; ++line) {
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) break;
    const std::vector<std::string_view> words = Words(bytes.substr(at, end - at));
    at = end + 1;
    auto wrong = [&](const std::string& what) {
      *why = "line " + std::to_string(line) + " of its header " + what;
      return false;
    };
    if (line == 1) {
      if (words.size() != 1 || words[0] != "ply") return wrong("is not \"ply\"");
      continue;
    }
    if (words.empty()) return wrong("is empty");
    const std::string_view key = words[0];
    if (key == "comment" || key == "obj_info") continue;
    if (key == "end_header") {
      ended = true;
    } else if (key == "format" && words.size() == 3 && format == Format::kNone) {
      format = words[1] == "ascii"                  ? Format::kAscii
               : words[1] == "binary_little_endian" ? Format::kLittle
               : words[1] == "binary_big_endian"    ? Format::kBig
                                                    : Format::kNone;
      if (format == Format::kNone) return wrong("names a format KELVO does not read");
    } else if (key == "element" && words.size() == 3) {
      const std::string number(words[2]);
      // At most 12 digits and digits only, so stoull cannot throw or wrap, and the cap below sees
      // the true count.
      if (number.empty() || number.size() > 12 ||
          number.find_first_not_of("0123456789") != std::string::npos) {
        return wrong("gives an element a count that is not a number");
      }
      const uint64_t count = std::stoull(number);
      if (count > kMaxImportElements) {
        *why = "its header claims " + Count(count) + " " + Printable(words[1]) + " elements, " +
               ElementsLimit();
        return false;
      }
      // The element is pushed first, so the "property" lines that follow attach to it via back().
      elements.push_back({count, {}});
    } else if (key == "property" && !elements.empty() && words.size() == 3 &&
               PlyTypeSize(words[1]) > 0) {
      elements.back().properties.push_back({PlyTypeSize(words[1]), 0});
    } else if (key == "property" && !elements.empty() && words.size() == 5 && words[1] == "list" &&
               PlyTypeSize(words[2]) > 0 && PlyTypeSize(words[3]) > 0) {
      elements.back().properties.push_back({PlyTypeSize(words[3]), PlyTypeSize(words[2])});
    } else {
      return wrong("is not one KELVO knows (format, element, property, comment, end_header)");
    }
  }
  if (!ended || format == Format::kNone) {
    *why = "it is not a PLY file KELVO reads (no \"format\" line or no \"end_header\" line)";
    return false;
  }
  // The body starts just after the newline ending "end_header"; the same offset serves the text
  // walk and the binary walk.
  const std::string_view body = bytes.substr(at);
  const std::string cut =
      "its body ends before the elements its header declares; the file was "
      "cut short or its counts are wrong";
  uint64_t values = 0;
  if (format == Format::kAscii) {
    size_t p = 0;
    // Returns the next whitespace-separated word of the body, or false once only whitespace
    // remains.
    auto next = [&](std::string_view* word) {
      while (p < body.size() && std::isspace(static_cast<unsigned char>(body[p]))) ++p;
      const size_t start = p;
      while (p < body.size() && !std::isspace(static_cast<unsigned char>(body[p]))) ++p;
      *word = body.substr(start, p - start);
      return p > start;
    };
    for (const Element& element : elements) {
      for (uint64_t i = 0; i < element.count; ++i) {
        for (const Property& property : element.properties) {
          std::string_view word;
          if (!next(&word)) return Fail(why, cut);
          uint64_t items = 0;
          if (property.countSize != 0) {
            // At most 9 digits, so stoull never throws and the count stays below 10^9.
            if (word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos)
              return Fail(why, "its body has a list count that is not a number");
            items = std::stoull(std::string(word));
          }
          // A scalar adds 1 and a list adds its items plus its count: "3 0 1 2" adds 4.
          values += items + 1;
          if (values > kMaxImportValues) {
            return Fail(why, "its body holds more than " + Count(kMaxImportValues) + " values, " +
                                 ElementsLimit());
          }
          for (uint64_t k = 0; k < items; ++k) {
            if (!next(&word)) return Fail(why, cut);
          }
        }
      }
    }
    return true;
  }
  // Binary bodies are walked by byte offset, and scalars are skipped by size alone.
  uint64_t p = 0;
  for (const Element& element : elements) {
    for (uint64_t i = 0; i < element.count; ++i) {
      for (const Property& property : element.properties) {
        if (property.countSize == 0) {
          p += property.size;
          continue;
        }
        if (p + property.countSize > body.size()) return Fail(why, cut);
        uint64_t items = 0;
        for (uint64_t k = 0; k < property.countSize; ++k) {
          const auto byte = static_cast<uint8_t>(body[p + k]);
          // Count bytes are put together in the file's byte order: big-endian 01 02 gives 258,
          // little-endian gives 513.
          const uint64_t shift = format == Format::kLittle ? k : property.countSize - 1 - k;
          items |= static_cast<uint64_t>(byte) << (8 * shift);
        }
        if (items > kMaxImportValues) return Fail(why, "its body has a list count past any list");
        values += items + 1;
        if (values > kMaxImportValues) {
          return Fail(why, "its body holds more than " + Count(kMaxImportValues) + " values, " +
                               ElementsLimit());
        }
        p += property.countSize + items * property.size;
      }
      // Checked once per element instance; a scalar-only element can advance `p` past the body
      // before this test catches it.
      if (p > body.size()) return Fail(why, cut);
    }
  }
  return true;
}

// ---- STL ----

bool CheckStl(std::string_view bytes, std::string* why) {
  // Text STL starts with "solid" and has a "facet" within its first lines; binary STL may start
  // with "solid" too, so the text form is the one whose size does not fit the binary count.
  const bool binarySized = bytes.size() >= 84 && 84 + 50ull * Le32(bytes, 80) == bytes.size();
  if (bytes.starts_with("solid") && !binarySized) {
    uint64_t facets = 0;
    for (size_t at = bytes.find("facet"); at != std::string_view::npos;
         at = bytes.find("facet", at + 5)) {
      ++facets;
    }
    if (facets / 2 > kMaxImportElements) {  // "facet" and "endfacet"
      *why = "it holds " + Count(facets / 2) + " facets, " + ElementsLimit();
      return false;
    }
    return true;
  }
  if (bytes.size() < 84) {
    *why = "it is neither text STL nor binary STL (shorter than a binary header)";
    return false;
  }
  const uint64_t triangles = Le32(bytes, 80);
  // The count comes from 32 bits, so 50 × triangles cannot overflow; the length test comes before
  // the element cap, so a cut-short file gets that message first.
  if (84 + 50 * triangles > bytes.size()) {
    *why = "it claims " + Count(triangles) + " triangles, but its " + Count(bytes.size()) +
           " bytes hold " + Count((bytes.size() - 84) / 50) + "; the file was cut short";
    return false;
  }
  if (triangles > kMaxImportElements) {
    *why = "it holds " + Count(triangles) + " triangles, " + ElementsLimit();
    return false;
  }
  return true;
}

}  // namespace

// True when `path` resolves to something strictly below `folder`. The folder itself does not
// count, and it must exist, since canonical fails otherwise. Components are compared whole, so
// with base /a/b the path /a/b/c.bin passes, while /a/bc fails and /a/b itself fails.
bool InsideFolder(const std::string& folder, const std::string& path) {
  std::error_code code;
  const fs::path base = fs::canonical(folder, code);
  if (code) return false;
  // Made absolute first: a relative path none of which is there comes back as it was.
  const fs::path absolute = fs::absolute(path, code);
  if (code) return false;
  // weakly_canonical resolves the parts that exist, symbolic links included, and normalizes the
  // rest, so the comparison below sees where the path really leads.
  const fs::path target = fs::weakly_canonical(absolute, code);
  if (code) return false;
  auto b = base.begin();
  auto t = target.begin();
  // Each base component must match the target's component at the same place; a target shorter than
  // the base fails at the end test.
  for (; b != base.end(); ++b, ++t) {
    if (t == target.end() || *b != *t) return false;
  }
  return t != target.end();
}

bool CheckImportFile(const std::string& path, std::string_view bytes, std::string* error) {
  // Only the extension test uses the lowercased copy; the original path is passed to CheckGltf and
  // into the message.
  const std::string lower = Lower(path);
  std::string why;
  bool ok = true;
  if (lower.ends_with(".gltf") || lower.ends_with(".glb")) {
    ok = CheckGltf(path, bytes, lower.ends_with(".glb"), &why);
  } else if (lower.ends_with(".obj")) {
    ok = CheckObj(bytes, &why);
  } else if (lower.ends_with(".fbx")) {
    // The 21-byte binary signature, with its trailing NUL kept by the explicit length, decides
    // between the binary and text walks; any other .fbx is checked as text.
    ok = bytes.starts_with(std::string_view("Kaydara FBX Binary  \0", 21))
             ? CheckFbxBinary(bytes, &why)
             : CheckFbxText(bytes, &why);
  } else if (lower.ends_with(".dae")) {
    ok = XmlDepthFits(bytes, &why);
  } else if (lower.ends_with(".ply")) {
    ok = CheckPly(bytes, &why);
  } else if (lower.ends_with(".stl")) {
    ok = CheckStl(bytes, &why);
  }
  // A failure hands the path-prefixed reason to Fail and returns its result; a pass returns true
  // without touching `error`.
  return ok || Fail(error, path + ": " + why);
}

// Makes file-supplied text fit to show in a message. ASCII control bytes and DEL become \xNN,
// well-formed UTF-8 sequences are kept whole, and any other byte is escaped by itself: "é" (C3 A9)
// is kept, while a lone 0x80 becomes "\x80".
std::string Printable(std::string_view text) {
  std::string out;
  auto escape = [&](unsigned char c) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  };
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7f) {
        escape(c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // A whole UTF-8 sequence is kept, unless it is a C1 control (U+0080..U+009F).
    const size_t length = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
    // A sequence cut off by the end of the text is not whole, so its lead byte is escaped alone
    // and the remaining bytes are tried one by one.
    bool whole = length > 0 && i + length <= text.size();
    for (size_t k = 1; whole && k < length; ++k) {
      whole = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
    }
    if (whole && length == 3) {
      const auto c1 = static_cast<unsigned char>(text[i + 1]);
      // Refuses overlong three-byte forms (E0 followed by less than A0) and UTF-16 surrogates (ED
      // followed by A0 or more).
      whole = !(c == 0xe0 && c1 < 0xa0) && !(c == 0xed && c1 >= 0xa0);
    }
    if (whole && length == 4) {
      const auto c1 = static_cast<unsigned char>(text[i + 1]);
      // Refuses overlong four-byte forms (F0 followed by less than 90) and code points above
      // U+10FFFF (F4 followed by 90 or more).
      whole = !(c == 0xf0 && c1 < 0x90) && !(c == 0xf4 && c1 >= 0x90);
    }
    // C2 80 to C2 9F encode the C1 controls, which are escaped like ASCII controls.
    if (whole && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) whole = false;
    if (!whole) {
      escape(c);
      ++i;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace kelvo
