// Importing one limb's mesh from a modeller's files: faces to polygons, colours to the palette,
// units and axes, and every refusal leaving the old mesh file as it was.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "../support/temp_folder.h"
#include "interchange/interchange.h"
#include "model/file_formats.h"
#include "model/files.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  return testing::ReadWholeFile(path);
}

void WriteAll(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A data directory with a palette of a few plain colours: 10 red, 20 green, 30 blue, 40 black,
// the rest mid grey, and 255 (the export's background) pure white, which no import may use.
class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string palette(768, static_cast<char>(32));
    auto set = [&](int i, int r, int g, int b) {
      palette[3 * i] = static_cast<char>(r);
      palette[3 * i + 1] = static_cast<char>(g);
      palette[3 * i + 2] = static_cast<char>(b);
    };
    set(10, 63, 0, 0);
    set(20, 0, 63, 0);
    set(30, 0, 0, 63);
    set(40, 0, 0, 0);
    set(255, 63, 63, 63);
    WriteAll(dir_ + kPaletteFile, palette);
  }

  // Imports and reads the Limb's mesh file back.
  bool Import(MeshImportRequest request, std::string* error = nullptr) {
    std::string why;
    const bool ok = ImportMesh(request, dir_, &report_, &why);
    if (error != nullptr) *error = why;
    if (ok) {
      actor_ = std::make_unique<Actor>();
      const int limb = LimbNamed(request.limb);
      const std::string path = dir_ + kLimbTable[limb].meshFile;
      EXPECT_TRUE(ParseMesh(ReadAll(path), path, limb, *actor_, &why)) << why;
    }
    return ok;
  }

  testing::TempFolder temp_{"import"};
  const std::string dir_ = temp_.Prefix();
  MeshImportReport report_;
  std::unique_ptr<Actor> actor_;
};

using Points = std::vector<std::array<int16_t, 3>>;

Points PointsOf(const Actor& actor, int limb, int p) {
  const Polygon& polygon = actor.polygons[limb][p];
  return Points(polygon.points.begin(), polygon.points.begin() + polygon.pointCount);
}

std::vector<int> ColoursOf(const Actor& actor, int limb, int p) {
  std::vector<int> colours;
  for (int k = 0; k < actor.polygons[limb][p].pointCount; ++k) {
    colours.push_back(actor.descriptors[limb][p].entries[2 * k + 1]);
  }
  return colours;
}

// Two objects: a flat square, and two triangles that close to a flat convex quad, then a bent
// pair that does not. Vertex colours after the coordinates; 1 file unit is a metre.
constexpr const char* kObj = R"(o Blade
v 0 0 0 1 0 0
v 0.1 0 0 1 0 0
v 0.1 0.1 0 0 1 0
v 0 0.1 0 0 0 1
f 1 2 3 4
o Handle
v 0 0 0 0 0 0
v 0.05 0 0 0 0 0
v 0.05 -0.2 0 1 1 1
v 0 -0.2 0 1 1 1
v 0 -0.2 0.1 1 1 1
f 5 6 7
f 5 7 8
f 5 8 9
f 5 9 6
o Guard
v 0 0 0
v 0.05 0 0
v 0.05 0.05 0
v 0 -0.05 0
f 10 11 12
f 11 10 13
)";

TEST_F(ImportTest, ObjNodesBecomePolygonsWithPaletteColours) {
  WriteAll(dir_ + "two.obj", kObj);
  std::string error;
  // Two meshes and no --node: refused with the numbers and names.
  EXPECT_FALSE(Import({dir_ + "two.obj", "gun", "", {}, false}, &error));
  EXPECT_NE(error.find("#1 'Blade', #2 'Handle'"), std::string::npos) << error;

  ASSERT_TRUE(Import({dir_ + "two.obj", "GUN", "blade", {}, false}, &error)) << error;
  ASSERT_EQ(actor_->polygonCount[16], 1);
  // y and z turn over (glTF's and the modellers' +Y up), and a metre is 200 model units.
  EXPECT_EQ(PointsOf(*actor_, 16, 0), (Points{{0, 0, 0}, {20, 0, 0}, {20, -20, 0}, {0, -20, 0}}));
  EXPECT_EQ(ColoursOf(*actor_, 16, 0), (std::vector<int>{10, 10, 20, 30}));
  EXPECT_EQ(actor_->kinds[16][0], kShaded);
  EXPECT_EQ(actor_->polygons[16][0].textureScale, 50);
  EXPECT_EQ(report_.coloursMapped, 3);
  EXPECT_EQ(report_.paletteEntries, 3);

  // Appended: the flat pair becomes one quad, the bent pair stays two triangles; white goes to
  // the nearest entry that is not 255.
  ASSERT_TRUE(Import({dir_ + "two.obj", "Gun", "Handle", 10.0, true}, &error)) << error;
  ASSERT_EQ(actor_->polygonCount[16], 4);
  EXPECT_EQ(PointsOf(*actor_, 16, 1), (Points{{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}}));
  EXPECT_EQ(ColoursOf(*actor_, 16, 1), (std::vector<int>{40, 40, 0, 0}));
  EXPECT_EQ(actor_->polygons[16][2].pointCount, 3);
  EXPECT_EQ(actor_->polygons[16][3].pointCount, 3);
  EXPECT_EQ(PointsOf(*actor_, 16, 2), (Points{{0, 0, 0}, {0, 2, 0}, {0, 2, -1}}));
  EXPECT_EQ(report_.added, 3);
  EXPECT_EQ(report_.polygons, 4);

  // A pair sharing the first triangle's first edge: the quad still starts at its first corner.
  ASSERT_TRUE(Import({dir_ + "two.obj", "Gun", "Guard", {}, false}, &error)) << error;
  ASSERT_EQ(actor_->polygonCount[16], 1);
  EXPECT_EQ(PointsOf(*actor_, 16, 0), (Points{{0, 0, 0}, {0, 10, 0}, {10, 0, 0}, {10, -10, 0}}));
}

// Collada: two nodes, one of them a quad and a triangle with per-vertex colours.
constexpr const char* kCollada = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
  <library_geometries>
    <geometry id="g1" name="Visor"><mesh>
      <source id="p1"><float_array id="p1a" count="15">0 0 0 0.2 0 0 0.2 0.1 0 0 0.1 0 0 0.3 0.1</float_array>
        <technique_common><accessor source="#p1a" count="5" stride="3">
          <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
        </accessor></technique_common></source>
      <source id="c1"><float_array id="c1a" count="15">0 0 1 0 0 1 0 0 1 0 0 1 1 0 0</float_array>
        <technique_common><accessor source="#c1a" count="5" stride="3">
          <param name="R" type="float"/><param name="G" type="float"/><param name="B" type="float"/>
        </accessor></technique_common></source>
      <vertices id="v1"><input semantic="POSITION" source="#p1"/><input semantic="COLOR" source="#c1"/></vertices>
      <polylist count="2"><input semantic="VERTEX" source="#v1" offset="0"/>
        <vcount>4 3</vcount><p>0 1 2 3 3 2 4</p></polylist>
    </mesh></geometry>
    <geometry id="g2" name="Strap"><mesh>
      <source id="p2"><float_array id="p2a" count="9">0 0 0 1 0 0 0 1 0</float_array>
        <technique_common><accessor source="#p2a" count="3" stride="3">
          <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
        </accessor></technique_common></source>
      <vertices id="v2"><input semantic="POSITION" source="#p2"/></vertices>
      <triangles count="1"><input semantic="VERTEX" source="#v2" offset="0"/><p>0 1 2</p></triangles>
    </mesh></geometry>
  </library_geometries>
  <library_visual_scenes><visual_scene id="s">
    <node id="n1" name="Visor"><instance_geometry url="#g1"/></node>
    <node id="n2" name="Strap"><instance_geometry url="#g2"/></node>
  </visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)";

TEST_F(ImportTest, TheModelsOwnAnimationsStayAsTheyAre) {
  const std::string animations = "animation\tSHOOT\t1\n# hand-written, kept byte for byte\n";
  WriteAll(dir_ + kCustomAnimationFile, animations);
  WriteAll(dir_ + "two.obj", kObj);
  std::string error;
  ASSERT_TRUE(Import({dir_ + "two.obj", "gun", "Blade", {}, false}, &error)) << error;
  EXPECT_EQ(ReadAll(dir_ + kCustomAnimationFile), animations);
}

TEST_F(ImportTest, ColladaNodeWithVertexColours) {
  WriteAll(dir_ + "head.dae", kCollada);
  std::string error;
  ASSERT_TRUE(Import({dir_ + "head.dae", "head", "Visor", {}, false}, &error)) << error;
  ASSERT_EQ(actor_->polygonCount[14], 2);
  EXPECT_EQ(PointsOf(*actor_, 14, 0), (Points{{0, 0, 0}, {40, 0, 0}, {40, -20, 0}, {0, -20, 0}}));
  EXPECT_EQ(ColoursOf(*actor_, 14, 0), (std::vector<int>{30, 30, 30, 30}));
  EXPECT_EQ(PointsOf(*actor_, 14, 1), (Points{{0, -20, 0}, {40, -20, 0}, {0, -60, -20}}));
  EXPECT_EQ(ColoursOf(*actor_, 14, 1), (std::vector<int>{30, 30, 10}));
  EXPECT_EQ(report_.shaded, 2);
  EXPECT_FALSE(report_.exact);
}

// A node whose transform mirrors it (scale -1 in x): placed mirrored as the modeller shows it,
// with its corners taken back in the other turn so that the face still faces the same way.
TEST_F(ImportTest, AMirroringPlacementKeepsTheFacesTurn) {
  std::string dae = kCollada;
  dae.replace(dae.find("<node id=\"n2\" name=\"Strap\">"),
              std::string("<node id=\"n2\" name=\"Strap\">").size(),
              "<node id=\"n2\" name=\"Strap\"><matrix>-1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>");
  WriteAll(dir_ + "mirror.dae", dae);
  std::string error;
  ASSERT_TRUE(Import({dir_ + "mirror.dae", "gun", "Strap", 0.5, false}, &error)) << error;
  ASSERT_EQ(actor_->polygonCount[16], 1);
  EXPECT_EQ(PointsOf(*actor_, 16, 0), (Points{{0, 0, 0}, {0, -1, 0}, {-1, 0, 0}}));
  EXPECT_TRUE(report_.placed);
  MeshImportRequest local{dir_ + "mirror.dae", "gun", "Strap", 0.5, false};
  local.local = true;
  ASSERT_TRUE(Import(local, &error)) << error;
  EXPECT_EQ(PointsOf(*actor_, 16, 0), (Points{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}}));
}

// PLY: one mesh, taken whole without --node; +Z up; byte colours; --units scales.
TEST_F(ImportTest, PlyWithByteColoursIsTakenWhole) {
  WriteAll(dir_ + "foot.ply", R"(ply
format ascii 1.0
element vertex 4
property float x
property float y
property float z
property uchar red
property uchar green
property uchar blue
element face 1
property list uchar int vertex_indices
end_header
0 0 0 250 10 10
2 0 0 250 10 10
2 3 0 5 5 5
0 3 0 5 5 5
4 0 1 2 3
)");
  std::string error;
  ASSERT_TRUE(Import({dir_ + "foot.ply", "Right Foot", "", 10.0, false}, &error)) << error;
  ASSERT_EQ(actor_->polygonCount[6], 1);
  EXPECT_EQ(PointsOf(*actor_, 6, 0), (Points{{0, 0, 0}, {20, 0, 0}, {20, 0, 30}, {0, 0, 30}}));
  EXPECT_EQ(ColoursOf(*actor_, 6, 0), (std::vector<int>{10, 10, 40, 40}));
  EXPECT_EQ(report_.coloursMapped, 2);
}

TEST_F(ImportTest, RefusalsNameTheFileAndLeaveTheMeshAlone) {
  // 128 triangles apart from each other: none pairs up.
  std::string many;
  for (int i = 0; i < 128; ++i) {
    many += "v " + std::to_string(i) + " 0 0\nv " + std::to_string(i) + ".5 0 0\nv " +
            std::to_string(i) + " 0.5 0.5\n";
  }
  for (int i = 0; i < 128; ++i) {
    many += "f " + std::to_string(3 * i + 1) + " " + std::to_string(3 * i + 2) + " " +
            std::to_string(3 * i + 3) + "\n";
  }
  WriteAll(dir_ + "many.obj", many);
  WriteAll(dir_ + "ten.obj", many.substr(0, many.find("v 10 ")) + "f 1 2 3\nf 4 5 6\nf 7 8 9\n");
  WriteAll(dir_ + "empty.obj", "");
  WriteAll(dir_ + "two.obj", kObj);
  WriteAll(dir_ + "bent.obj", "v 0 0 0\nv 2 0 0\nv 1 1 0\nv 2 2 0\nv 0 2 0\nf 1 2 3 4 5\n");
  fs::create_directory(dir_ + "folder.obj");
  // The Gun holds 120 polygons to begin with.
  std::string own;
  for (int i = 0; i < 120; ++i) own += "3 0 0 50\n0\t0\t0\tC1\n1\t0\t0\tC1\n0\t1\t0\tC1\n0\t0\t0\n";
  WriteAll(dir_ + "gun.dat", own);

  struct Case {
    const char* file;
    const char* limb;
    const char* node;
    bool append;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"many.obj", "gun", "", false, {"many.obj", "128 polygons", "127", "simplify"}},
      {"ten.obj", "gun", "", true, {"ten.obj", "3 polygons and the limb's own 120 make 123"}},
      {"empty.obj", "gun", "", false, {"empty.obj", "empty"}},
      {"folder.obj", "gun", "", false, {"folder.obj", "not a regular file"}},
      {"missing.obj", "gun", "", false, {"missing.obj"}},
      {"two.obj", "gun", "Sheath", false, {"two.obj", "no node named 'Sheath'", "'Blade'"}},
      {"two.obj",
       "tail",
       "Blade",
       false,
       {"no limb named 'tail'", "Right Bicep (R_Bicep, uar.dat)"}},
      {"bent.obj", "gun", "", false, {"bent.obj", "5 points", "not flat and convex"}},
  };
  for (const Case& c : cases) {
    std::string error;
    const bool ok = Import({dir_ + c.file, c.limb, c.node, {}, c.append}, &error);
    if (std::string(c.file) == "ten.obj") {
      // 123 fit: appended. Counting the limb's own is what the next case refuses.
      EXPECT_TRUE(ok) << error;
      EXPECT_EQ(report_.polygons, 123);
      WriteAll(dir_ + "gun.dat", own);
      continue;
    }
    EXPECT_FALSE(ok) << c.file;
    for (const std::string& said : c.said) {
      EXPECT_NE(error.find(said), std::string::npos) << c.file << ": " << error;
    }
    EXPECT_EQ(ReadAll(dir_ + "gun.dat"), own) << c.file;
  }
  // Appending the 128 counts the limb's own too.
  std::string error;
  EXPECT_FALSE(Import({dir_ + "many.obj", "gun", "", {}, true}, &error));
  EXPECT_NE(error.find("the limb's own 120 make 248"), std::string::npos) << error;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".kelvo-")) << entry.path();
  }
}

// The Gun's shaded primitive (its second: its first polygon is textured) in a glTF model.
struct Gun {
  tinygltf::Model model;
  tinygltf::Primitive* shaded = nullptr;
};

template <typename T>
T* DataOf(tinygltf::Model& model, int accessor) {
  const tinygltf::Accessor& a = model.accessors[static_cast<size_t>(accessor)];
  const tinygltf::BufferView& v = model.bufferViews[static_cast<size_t>(a.bufferView)];
  return reinterpret_cast<T*>(model.buffers[0].data.data() + v.byteOffset + a.byteOffset);
}

// KELVO's own extras come back only while the mesh holds the triangles they make: the same
// positions, faces, colours and texture coordinates, whatever a tool added or reordered.
TEST_F(ImportTest, OwnExtrasAreTakenOnlyForTheMeshTheyDescribe) {
  const std::string sample = std::string(KELVO_SOURCE_DIR) + "/data/sample/";
  WriteAll(dir_ + kPaletteFile, ReadAll(sample + kPaletteFile));
  auto actor = std::make_unique<Actor>();
  auto textures = std::make_unique<TextureBanks>();
  Palette palette{};
  std::string error, bytes;
  ASSERT_TRUE(ReadPalette(palette, sample + kPaletteFile, &error)) << error;
  ASSERT_TRUE(LoadActor(*actor, *textures, sample, &error)) << error;
  ASSERT_TRUE(BuildGltf(*actor, palette, *textures, false, &bytes, nullptr, &error)) << error;

  tinygltf::TinyGLTF gltf;
  std::string warning;

  struct Case {
    const char* name;
    void (*edit)(Gun&);
    bool exact;
  };
  const Case cases[] = {
      {"same", [](Gun&) {}, true},
      // A tool's way of writing it: triangles in another order, each from another corner, and an
      // attribute of its own.
      {"rewritten",
       [](Gun& gun) {
         const tinygltf::Accessor& a =
             gun.model.accessors[static_cast<size_t>(gun.shaded->indices)];
         uint16_t* index = DataOf<uint16_t>(gun.model, gun.shaded->indices);
         std::vector<uint16_t> triangles(index, index + a.count);
         for (size_t t = 0; t < a.count; t += 3) {
           const size_t from = a.count - 3 - t;
           index[t] = triangles[from + 1];
           index[t + 1] = triangles[from + 2];
           index[t + 2] = triangles[from];
         }
         gun.shaded->attributes["_WEIGHT"] = gun.shaded->attributes.at("POSITION");
       },
       true},
      {"moved",
       [](Gun& gun) {
         DataOf<float>(gun.model, gun.shaded->attributes.at("POSITION"))[0] += 0.05f;
       },
       false},
      {"recoloured",
       [](Gun& gun) { DataOf<float>(gun.model, gun.shaded->attributes.at("COLOR_0"))[1] += 0.2f; },
       false},
      // The first quad cut along its other diagonal: no vertex moves.
      {"recut",
       [](Gun& gun) {
         uint16_t* index = DataOf<uint16_t>(gun.model, gun.shaded->indices);
         const uint16_t quad[4] = {index[0], index[1], index[2], index[5]};
         const uint16_t cut[6] = {quad[0], quad[1], quad[3], quad[1], quad[2], quad[3]};
         std::copy(cut, cut + 6, index);
       },
       false},
  };
  const std::string gun = ReadAll(sample + "gun.dat");
  for (const Case& c : cases) {
    Gun edited;
    ASSERT_TRUE(gltf.LoadASCIIFromString(&edited.model, &error, &warning, bytes.data(),
                                         static_cast<unsigned>(bytes.size()), ""));
    edited.shaded =
        &edited.model.meshes[static_cast<size_t>(edited.model.nodes[16].mesh)].primitives[1];
    c.edit(edited);
    std::ostringstream out;
    ASSERT_TRUE(gltf.WriteGltfSceneToStream(&edited.model, out, false, false));
    const std::string file = dir_ + c.name + ".gltf";
    WriteAll(file, out.str());
    ASSERT_TRUE(Import({file, "gun", "Gun", {}, false}, &error)) << c.name << ": " << error;
    EXPECT_EQ(report_.exact, c.exact) << c.name;
    if (c.exact) {
      EXPECT_EQ(ReadAll(dir_ + "gun.dat"), gun) << c.name;
    } else {
      ASSERT_EQ(report_.notes.size(), 1u) << c.name;
      EXPECT_NE(report_.notes[0].find("changed since KELVO wrote it"), std::string::npos);
      EXPECT_EQ(report_.textured, 0);  // converted faces are shaded
      EXPECT_GT(report_.shaded, 0);
      // In the limb's own coordinates, not placed where the limb stands in the file.
      for (int p = 0; p < actor_->polygonCount[16]; ++p) {
        for (const auto& point : PointsOf(*actor_, 16, p)) EXPECT_LT(std::abs(point[1]), 150);
      }
    }
  }
  // Accessors that lie about their size: never taken as KELVO's, never read past their buffer.
  for (const char* lie : {"count", "offset"}) {
    Gun edited;
    ASSERT_TRUE(gltf.LoadASCIIFromString(&edited.model, &error, &warning, bytes.data(),
                                         static_cast<unsigned>(bytes.size()), ""));
    tinygltf::Primitive& shaded =
        edited.model.meshes[static_cast<size_t>(edited.model.nodes[16].mesh)].primitives[1];
    tinygltf::Accessor& colours =
        edited.model.accessors[static_cast<size_t>(shaded.attributes.at("COLOR_0"))];
    if (std::string(lie) == "count") {
      edited.model.accessors[static_cast<size_t>(shaded.indices)].count = 1u << 30;
    } else {
      colours.byteOffset = 1u << 30;
    }
    std::ostringstream out;
    ASSERT_TRUE(gltf.WriteGltfSceneToStream(&edited.model, out, false, false));
    const std::string file = dir_ + "lying-" + lie + ".gltf";
    WriteAll(file, out.str());
    if (Import({file, "gun", "Gun", {}, false}, &error)) {
      EXPECT_FALSE(report_.exact) << lie;
    } else {
      EXPECT_NE(error.find(file), std::string::npos) << error;
    }
  }
}

// The sample's glTF passed through Blender 3.4 unchanged, with its extras
// (tests/interchange/blender/pass_through.py): every limb comes back as the model's own file.
TEST_F(ImportTest, SamplePassedThroughAModellerComesBackExactly) {
  const std::string sample = std::string(KELVO_SOURCE_DIR) + "/data/sample/";
  const std::string file =
      std::string(KELVO_SOURCE_DIR) + "/tests/interchange/blender/sample-through-blender.glb";
  WriteAll(dir_ + kPaletteFile, ReadAll(sample + kPaletteFile));
  for (int limb = 0; limb < kLimbCount; ++limb) {
    const LimbInfo& info = kLimbTable[limb];
    std::string error;
    ASSERT_TRUE(Import({file, info.meshFile, info.displayName, {}, false}, &error)) << error;
    EXPECT_TRUE(report_.exact) << info.displayName;
    EXPECT_EQ(ReadAll(dir_ + info.meshFile), ReadAll(sample + info.meshFile)) << info.displayName;
  }
}

// One mesh as a modeller writes it (tests/interchange/blender/make_fixtures.py, Blender 3.4 with
// each exporter's defaults): every format must give the OBJ's polygons, within one model unit,
// upright, placed as the object stands and not mirrored, in the colours the modeller shows.
class ModellerFilesTest : public ImportTest {
 protected:
  struct Face {
    Points points;
    std::vector<int> colours;
  };

  std::vector<Face> Faces(const std::string& file, const std::string& node, bool local = false) {
    MeshImportRequest request{kBlender + file, "Head", node, {}, false};
    request.local = local;
    std::string error;
    EXPECT_TRUE(Import(request, &error)) << file << ": " << error;
    std::vector<Face> faces;
    if (!actor_) return faces;
    for (int p = 0; p < actor_->polygonCount[14]; ++p) {
      faces.push_back({PointsOf(*actor_, 14, p), ColoursOf(*actor_, 14, p)});
    }
    actor_.reset();
    return faces;
  }

  // Every face of `got` is a face of `want` (the same corners within one model unit, in either
  // turn, from any first corner), and the counts agree.
  static void ExpectSameFaces(const std::vector<Face>& want, const std::vector<Face>& got,
                              const std::string& what) {
    EXPECT_EQ(got.size(), want.size()) << what;
    auto near = [](const std::array<int16_t, 3>& a, const std::array<int16_t, 3>& b) {
      for (size_t c = 0; c < 3; ++c) {
        if (std::abs(a[c] - b[c]) > 1) return false;
      }
      return true;
    };
    for (const Face& face : got) {
      bool found = false;
      for (const Face& other : want) {
        if (other.points.size() != face.points.size()) continue;
        const size_t n = face.points.size();
        for (size_t start = 0; start < n && !found; ++start) {
          for (int turn : {1, -1}) {
            bool all = true;
            for (size_t k = 0; k < n && all; ++k) {
              const size_t j = (start + n + static_cast<size_t>(turn) * k) % n;
              all = near(face.points[k], other.points[j]) && face.colours[k] == other.colours[j];
            }
            found = found || all;
          }
        }
      }
      EXPECT_TRUE(found) << what << ": a face starting at (" << face.points[0][0] << ", "
                         << face.points[0][1] << ", " << face.points[0][2] << ") is not the OBJ's";
    }
  }

  const std::string kBlender = std::string(KELVO_SOURCE_DIR) + "/tests/interchange/blender/";
};

TEST_F(ModellerFilesTest, EveryFormatGivesTheObjPolygons) {
  // The OBJ itself against the helmet as modelled (Blender's x, y, z; +Z up, -Y the front): in
  // the Actor's axes (x, -z, y), 200 model units a metre, the top up (y < 0), the front near.
  const std::vector<Face> obj = Faces("helmet.obj", "");
  ASSERT_EQ(obj.size(), 6u);
  Points corners;
  for (const Face& face : obj)
    corners.insert(corners.end(), face.points.begin(), face.points.end());
  std::sort(corners.begin(), corners.end());
  corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
  Points modelled = {{-20, 0, -12},  {20, 0, -12},  {20, 0, 12},   {-20, 0, 12},
                     {-10, -50, -4}, {16, -50, -4}, {16, -50, 10}, {-10, -50, 10}};
  std::sort(modelled.begin(), modelled.end());
  EXPECT_EQ(corners, modelled);

  struct Case {
    const char* file;
    const char* node;
    const char* like;  // the OBJ it must equal
    const char* likeNode;
  };
  const Case cases[] = {
      {"helmet.glb", "", "helmet.obj", ""},
      {"helmet.fbx", "", "helmet.obj", ""},
      {"helmet.dae", "", "helmet.obj", ""},
      // Written +Z up in metres: the file's axis settings (and a half turn on the object).
      {"helmet-zup.fbx", "", "helmet.obj", ""},
      {"helmet.ply", "", "helmet.obj", ""},
      {"moved.glb", "", "moved.obj", ""},
      {"moved.fbx", "", "moved.obj", ""},
      {"moved.dae", "", "moved.obj", ""},
      {"pair.glb", "Helmet", "pair.obj", "Helmet"},
      {"pair.fbx", "Helmet", "pair.obj", "Helmet"},
      {"pair.dae", "Helmet", "pair.obj", "Helmet"},
      {"pair.glb", "Visor", "pair.obj", "Visor"},
      {"pair.fbx", "Visor", "pair.obj", "Visor"},
      {"pair.dae", "Visor", "pair.obj", "Visor"},
  };
  for (const Case& c : cases) {
    ExpectSameFaces(Faces(c.like, c.likeNode), Faces(c.file, c.node),
                    std::string(c.file) + " " + c.node);
  }
  // PLY and STL carry no material: the shape alone, in white's nearest entry.
  for (const char* file : {"helmet.ply", "helmet.stl"}) {
    const std::vector<Face> faces = Faces(file, "");
    std::vector<Face> plain = obj;
    for (Face& face : plain) face.colours.assign(face.colours.size(), 0);
    ExpectSameFaces(plain, faces, file);
  }

  // The lifted helmet lands higher than the one at the origin by its 0.3 m (60 model units).
  const std::vector<Face> moved = Faces("moved.glb", "");
  int highest = 0;
  for (const Face& face : moved) {
    for (const auto& point : face.points) highest = std::min<int>(highest, point[1]);
  }
  EXPECT_EQ(highest, -110);
  EXPECT_TRUE(report_.placed);
  // --local: the node's own coordinates, as at the origin.
  for (const char* file : {"moved.glb", "moved.dae"}) {
    ExpectSameFaces(obj, Faces(file, "", true), std::string(file) + " --local");
    EXPECT_FALSE(report_.placed);
  }
}

// An FBX file whose axis or unit settings are out of range: the settings are left aside with a
// note, the mesh is still read.
TEST_F(ModellerFilesTest, FbxSettingsOutOfRangeAreLeftAsideWithANote) {
  const std::string fbx = ReadAll(kBlender + "helmet.fbx");
  // A property's value follows its name and its three type strings, the last one empty.
  auto valueOf = [&](const std::string& name, const std::string& type, char code) {
    const size_t at = fbx.find(name + "S");
    const size_t value = fbx.find(type, at) + type.size();
    EXPECT_EQ(fbx.substr(value, 6), std::string("S\0\0\0\0", 5) + code) << name;
    return value + 6;
  };
  struct Case {
    const char* name;
    size_t at;
    std::string bytes;
  };
  const double negative = -1;
  const Case cases[] = {
      {"up axis 7", valueOf("UpAxis", "Integer", 'I'), std::string("\7\0\0\0", 4)},
      {"unit -1", valueOf("UnitScaleFactor", "Number", 'D'),
       std::string(reinterpret_cast<const char*>(&negative), sizeof negative)},
  };
  for (const Case& c : cases) {
    std::string bent = fbx;
    bent.replace(c.at, c.bytes.size(), c.bytes);
    WriteAll(dir_ + "bent.fbx", bent);
    std::string error;
    ASSERT_TRUE(Import({dir_ + "bent.fbx", "Head", "", {}, false}, &error)) << c.name << error;
    ASSERT_EQ(report_.notes.size(), 1u) << c.name;
    EXPECT_NE(report_.notes[0].find("axis and unit settings are not valid"), std::string::npos);
    EXPECT_EQ(actor_->polygonCount[14], 6) << c.name;
  }
}

TEST(MeshNames, LimbsAreNamedByDisplayNameFileLabelOrMeshFileInAnyCase) {
  const std::pair<const char*, int> cases[] = {
      {"Right Bicep", 1}, {"right bicep", 1}, {"R_BICEP", 1}, {"uar.dat", 1}, {"UAR", 1},
      {"Waist", 13},      {"gun", 16},        {"Bicep", -1},  {"", -1},       {"uar.da", -1}};
  for (const auto& [name, limb] : cases) EXPECT_EQ(LimbNamed(name), limb) << name;
}

}  // namespace
}  // namespace kelvo
