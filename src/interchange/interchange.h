// Meshes in and out of the Actor: the glTF 2.0 export of the animated actor and the import of one
// Limb's mesh from a modeller's file. Units, axes and the limb names both directions share.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/framebuffer.h"
#include "gfx/gfx.h"
#include "model/actor.h"
#include "model/animations.h"
#include "platform/folder_lock.h"
#include "render/render_actor.h"

namespace kelvo {

// One render unit is a millimetre, so the sample soldier stands 2.27 m tall; a model unit
// (a mesh file's coordinate, scaled by kPointScale when posed) is 5 mm.
constexpr double kMetresPerRenderUnit = 0.001;
constexpr double kModelUnitsPerMetre = 1.0 / (kPointScale * kMetresPerRenderUnit);  // 200
// The Actor's axes are the screen's (x right, y down, z away from the viewer); glTF's are x
// right, y up, z toward the viewer: a half turn about x, (x, y, z) -> (x, -y, -z), both ways.

// The Limb a user names: its display name, file label or mesh file name (with or without
// ".dat"), in any letter case; -1 for none.
int LimbNamed(std::string_view name);

// One glTF primitive of a Limb's mesh: the triangles of the Polygons that share a look.
struct MeshPart {
  int kind = kShaded;            // kShaded (per-vertex colours) or the texture's bank
  int texture = 0;               // 0..9 for textured parts
  std::vector<float> positions;  // x, y, z per vertex, glTF axes, metres
  std::vector<float> normals;    // the Polygon's own, flat, on each of its vertices
  std::vector<float> colours;    // shaded parts: linear r, g, b per vertex
  std::vector<float> uvs;        // textured parts: u, v per vertex
  std::vector<uint16_t> indices;
};

// Texture coordinates (texture sides from point 0, u then v) of each point of a Polygon, by
// its slot.
using PolygonUvs = std::array<std::array<float, 2>, kMaxPoints>;
using TextureUvSource = std::function<PolygonUvs(int polygon)>;

// The triangles of a Limb's Polygons in the Limb's own frame, each Polygon turned by its own
// angles as the renderer turns it; `gfx` needs its trig tables. A textured Polygon's texture
// coordinates come from `uvs` (the export's: DrawnTextureUvs), or without it from the texture's
// own plane, exactly.
std::vector<MeshPart> BuildLimbMesh(Gfx& gfx, const Actor& actor, const Palette& palette, int limb,
                                    const TextureUvSource& uvs = {});

// The views the texture coordinates are measured from: a full turn of kUvViews at the settings'
// model view, as the sprite export's default turn draws it.
constexpr int kUvViews = 8;
// A view sees a Polygon well when its face turns at most 60 degrees from the line of sight
// (the cosine at least this).
constexpr double kUvFacing = 0.5;

// The texture coordinates (texture sides from point 0, u then v per point) that the sprites draw
// on a textured Polygon. The renderer turns the texture's axes with the points, every product
// rounded down, so the texture it draws is a little denser or sparser than the exact plane and
// changes with frame and view. Each point's coordinates are those of its pixel, where its ray
// meets the posed texture plane, averaged over every frame and every view that sees the Polygon
// well; a Polygon no view sees well gets the exact plane's.
PolygonUvs DrawnTextureUvs(Gfx& gfx, RenderWork& work, const Actor& actor, int limb, int polygon);

// An sRGB byte as the linear value a glTF vertex colour holds, and back.
double LinearFromSrgb(double srgb01);
double SrgbFromLinear(double linear01);

// The export's root node, after the Limbs' nodes: it carries the Waist so that the standing
// pose's feet are at y = 0.
constexpr const char* kRootNodeName = "Actor";

// Export. FILE ending in .glb gives binary glTF, .gltf the text form with its buffer embedded;
// any other ending is refused. FILE may be new or an earlier glTF file (GltfFileProblem); nothing
// else is replaced. An end signal (`endSignal`, 0 for none) caught before the new file is in
// place stops the export with FILE as it was.
struct GltfSummary {
  int limbs = 0;
  int triangles = 0;
  int images = 0;
  int animations = 0;
  size_t bytes = 0;
};
bool BuildGltf(const Actor& actor, const Palette& palette, const TextureBanks& textures,
               bool binary, std::string* bytes, GltfSummary* summary, std::string* error);
bool ExportGltf(const std::string& path, const Actor& actor, const Palette& palette,
                const TextureBanks& textures, GltfSummary* summary, std::string* error,
                const std::function<int()>& endSignal = nullptr);
// Why the glTF export may not replace the file at `path`: empty when it may (no file there, or
// one that reads as glTF: the binary form's magic, or a JSON object with an "asset" member).
std::string GltfFileProblem(const std::string& path);

// Import.
// --units: model units per unit of the file, above 0 and at most this.
constexpr double kMaxImportUnits = 1e9;
// What --units takes, for the messages that refuse a value.
inline std::string UnitsRange() {
  return "must be a number above 0 and at most " +
         std::to_string(static_cast<long long>(kMaxImportUnits)) +
         ": model units per unit of the file (200 for a file in metres)";
}

struct MeshImportRequest {
  std::string file;
  std::string limb;             // as the user named it
  std::string node;             // empty: the file's only mesh
  std::optional<double> units;  // model units per file unit; default kModelUnitsPerMetre
  bool append = false;
  bool local = false;  // the node's own coordinates, without its (and its parents') placement
};
struct MeshImportReport {
  int limb = -1;
  int polygons = 0;  // in the written file
  int added = 0;     // polygons from FILE
  int shaded = 0;
  int textured = 0;
  int coloursMapped = 0;  // distinct file colours mapped to palette entries
  int paletteEntries = 0;
  double largestDistance = 0;  // of a mapped colour from its palette entry
  int clamped = 0;             // coordinates held to -9999..9999
  bool exact = false;          // taken from KELVO's own extras
  bool placed = false;         // the node's placement in the file was applied
  std::vector<std::string> notes;
};
// Reads FILE, turns its mesh into the Limb's polygons and replaces (or, with append, extends)
// the Limb's mesh file in the data directory. Nothing is written on failure; `error` names the
// file and says what is wrong. An append to a mesh file whose polygon list ends before the file
// does is refused: the rest would be lost. The model folder is waited for as `wait` says, and an
// end signal it names, caught before the new file is in place, stops the import.
bool ImportMesh(const MeshImportRequest& request, const std::string& dataDirectory,
                MeshImportReport* report, std::string* error, const FolderWait& wait = {});

// The nearest palette entry to an sRGB colour (0..255 each) by squared distance, colour 255 (the
// export's background) left out; ties go to the lower entry. `distance` gets the Euclidean
// distance in 8-bit steps.
int NearestPaletteEntry(const Palette& palette, int red, int green, int blue, double* distance);

}  // namespace kelvo
