// Importing one limb's mesh from a modeller's files: faces to polygons, colours to the palette,
// units and axes, and every refusal leaving the old mesh file as it was.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <tiny_gltf.h>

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
  // Two meshes and no --node: refused with the names.
  EXPECT_FALSE(Import({dir_ + "two.obj", "gun", "", {}, false}, &error));
  EXPECT_NE(error.find("'Blade', 'Handle'"), std::string::npos) << error;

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

// PLY: one mesh, taken whole without --node; byte colours; --units scales.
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
2 0 -3 5 5 5
0 0 -3 5 5 5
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

// KELVO's own extras come back only while the mesh is the one they describe.
TEST_F(ImportTest, OwnExtrasAreTakenOnlyForTheMeshTheyDescribe) {
  const std::string sample = std::string(KELVO_SOURCE_DIR) + "/data/sample/";
  auto actor = std::make_unique<Actor>();
  auto textures = std::make_unique<TextureBanks>();
  Palette palette{};
  std::string error, bytes;
  ASSERT_TRUE(ReadPalette(palette, sample + kPaletteFile, &error)) << error;
  ASSERT_TRUE(LoadActor(*actor, *textures, sample, &error)) << error;
  ASSERT_TRUE(BuildGltf(*actor, palette, *textures, false, &bytes, nullptr, &error)) << error;

  tinygltf::TinyGLTF gltf;
  tinygltf::Model model;
  std::string warning;
  ASSERT_TRUE(gltf.LoadASCIIFromString(&model, &error, &warning, bytes.data(),
                                       static_cast<unsigned>(bytes.size()), ""));
  auto save = [&](const std::string& name) {
    std::ostringstream out;
    ASSERT_TRUE(gltf.WriteGltfSceneToStream(&model, out, false, false));
    WriteAll(dir_ + name, out.str());
  };
  save("same.gltf");
  // The Gun's first vertex moved, as a modeller would.
  const tinygltf::Primitive& first =
      model.meshes[static_cast<size_t>(model.nodes[16].mesh)].primitives[0];
  const tinygltf::Accessor& positions =
      model.accessors[static_cast<size_t>(first.attributes.at("POSITION"))];
  const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(positions.bufferView)];
  reinterpret_cast<float*>(model.buffers[0].data.data() + view.byteOffset)[0] += 0.05f;
  save("moved.gltf");

  const std::string gun = ReadAll(sample + "gun.dat");
  ASSERT_TRUE(Import({dir_ + "same.gltf", "gun", "Gun", {}, false}, &error)) << error;
  EXPECT_TRUE(report_.exact);
  EXPECT_EQ(ReadAll(dir_ + "gun.dat"), gun);

  ASSERT_TRUE(Import({dir_ + "moved.gltf", "gun", "gun", {}, false}, &error)) << error;
  EXPECT_FALSE(report_.exact);
  ASSERT_EQ(report_.notes.size(), 1u);
  EXPECT_NE(report_.notes[0].find("changed since KELVO wrote it"), std::string::npos);
  EXPECT_EQ(report_.textured, 0);  // converted faces are shaded
  EXPECT_GT(report_.shaded, 0);
}

TEST(MeshNames, LimbsAreNamedByDisplayNameFileLabelOrMeshFileInAnyCase) {
  const std::pair<const char*, int> cases[] = {
      {"Right Bicep", 1}, {"right bicep", 1}, {"R_BICEP", 1}, {"uar.dat", 1}, {"UAR", 1},
      {"Waist", 13},      {"gun", 16},        {"Bicep", -1},  {"", -1},       {"uar.da", -1}};
  for (const auto& [name, limb] : cases) EXPECT_EQ(LimbNamed(name), limb) << name;
}

}  // namespace
}  // namespace kelvo
