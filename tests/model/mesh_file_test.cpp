// Limb mesh files on text in memory.
#include <gtest/gtest.h>

#include <memory>

#include "model/file_formats.h"
#include "model_test_util.h"

namespace kelvo {
namespace {

// The limb index whose file FormatMesh names head.dat in its messages, as the last test shows.
constexpr int kHead = 14;

// Formats one limb; a failure is recorded but the text is returned anyway, so the comparison that
// follows still runs.
std::string Save(const Actor& actor, int limb) {
  std::string text, error;
  EXPECT_TRUE(FormatMesh(actor, limb, &text, &error)) << error;
  return text;
}

TEST(MeshFile, ReadsTheSquareExample) {
  auto actor = std::make_unique<Actor>();
  // The header gives the point count 4, kind 0, texture number 0 and texture scale 50; four lines
  // of x, y, z and C with a colour follow, then a last line with alp, bet and gam.
  const std::string text =
      "4 0 0 50\n-10\t-10\t0\tC16\n10\t-10\t0\tC16\n10\t10\t0\tC17\n-10\t10\t0\tC17\n0\t0\t0\n";
  std::string error;
  ASSERT_TRUE(ParseMesh(text, "head.dat", kHead, *actor, &error)) << error;
  ASSERT_EQ(actor->polygonCount[kHead], 1);
  const Polygon& p = actor->polygons[kHead][0];
  EXPECT_EQ(p.pointCount, 4);
  EXPECT_EQ(p.textureScale, 50);
  EXPECT_EQ(p.points[2], (std::array<int16_t, 3>{10, 10, 0}));
  // Kind 0 is shaded: the four colours 16, 16, 17 and 17 go into the descriptor.
  EXPECT_EQ(actor->descriptors[kHead][0], ShadedDescriptor(4, {16, 16, 17, 17}));
  EXPECT_EQ(Save(*actor, kHead), text) << "written back byte for byte";
}

TEST(MeshFile, ShadedThreePointsAndKindThree) {
  auto actor = std::make_unique<Actor>();
  const std::string text =
      "3 0 5 9\n1\t2\t3\tC20\n4\t5\t6\tC21\n7\t8\t9\tC22\n1\t2\t3\n"
      "3 3 0 9\n1 2 3 X30\n4,5,6,X31\n7\t8\t9\tC32\n-1\t256\t0x1F\n";
  std::string error;
  ASSERT_TRUE(ParseMesh(text, "head.dat", kHead, *actor, &error)) << error;
  ASSERT_EQ(actor->polygonCount[kHead], 2);
  const RenderDescriptor& d = actor->descriptors[kHead][0];
  EXPECT_EQ(d.kind, kShadedFill);
  EXPECT_EQ(d.vertexCount, 3);
  // A shaded polygon keeps no texture, though the first header gave 5.
  EXPECT_EQ(d.texture, TextureRef{});
  // Each point gives an offset of three times its index and its colour: 0 with 20, 3 with 21, 6
  // with 22; the first pair is repeated at the end to close the outline.
  EXPECT_EQ(d.entries, (std::array<int16_t, 15>{0, 20, 3, 21, 6, 22, 0, 20}));
  // Any kind other than 1 and 2 is drawn shaded but kept as read.
  EXPECT_EQ(actor->kinds[kHead][1], 3);
  EXPECT_EQ(actor->descriptors[kHead][1], ShadedDescriptor(3, {30, 31, 32}));
  EXPECT_EQ(actor->polygons[kHead][1].points[1], (std::array<int16_t, 3>{4, 5, 6}));
  EXPECT_EQ((std::array{actor->polygons[kHead][1].alp, actor->polygons[kHead][1].bet,
                        actor->polygons[kHead][1].gam}),
            (std::array<uint8_t, 3>{255, 0, 31}));
  // The shaded texture number is ignored and saved as 0; kind 3 is saved as 3.
  EXPECT_EQ(Save(*actor, kHead),
            "3 0 0 9\n1\t2\t3\tC20\n4\t5\t6\tC21\n7\t8\t9\tC22\n1\t2\t3\n"
            "3 3 0 9\n1\t2\t3\tC30\n4\t5\t6\tC31\n7\t8\t9\tC32\n255\t0\t31\n");
}

TEST(MeshFile, TexturedPolygonsIgnoreTheColoursAndSaveTheirTextureNumber) {
  auto actor = std::make_unique<Actor>();
  // The colours of textured polygons, even odd ones like C-7 and C0x55, are read but not kept.
  const std::string text =
      "4 1 0 60\n0\t0\t0\tC99\n1\t0\t0\tC-7\n1\t1\t0\tC0x55\n0\t1\t0\tC1\n0\t0\t0\n"
      "2 2 7 300\n0\t0\t0\tC5\n1\t0\t0\tC5\n0\t0\t0\n"
      "4 257 011 1\n0\t0\t0\tC5\n1\t0\t0\tC5\n0\t0\t0\tC5\n0\t0\t0\tC5\n0\t0\t0\n";
  std::string error;
  ASSERT_TRUE(ParseMesh(text, "head.dat", kHead, *actor, &error)) << error;
  ASSERT_EQ(actor->polygonCount[kHead], 3);
  // Kind 1 takes its texture from the small bank, kind 2 from the large one.
  EXPECT_EQ(actor->kinds[kHead][0], kTextured16);
  EXPECT_EQ(actor->polygons[kHead][0].textureScale, 60);
  EXPECT_EQ(actor->descriptors[kHead][0],
            TexturedDescriptor(kTextured16, {TextureBank::kSmall, 0}));
  EXPECT_EQ(actor->kinds[kHead][1], kTextured32);
  EXPECT_EQ(actor->polygons[kHead][1].pointCount, 2);
  EXPECT_EQ(actor->polygons[kHead][1].textureScale, 44);  // 300 cut to 8 bits
  EXPECT_EQ(actor->descriptors[kHead][1],
            TexturedDescriptor(kTextured32, {TextureBank::kLarge, 7}));
  EXPECT_EQ(actor->descriptors[kHead][1].vertexCount, 4) << "textured outlines have 4 vertices";
  // Kind 257 is stored as its low 8 bits, 1; octal 011 is texture 9.
  EXPECT_EQ(actor->kinds[kHead][2], kTextured16);
  EXPECT_EQ(actor->descriptors[kHead][2].texture, (TextureRef{TextureBank::kSmall, 9}));
  // The save writes the colours its format gives textured polygons, not the ones read; the kind
  // and texture number are written as stored.
  EXPECT_EQ(Save(*actor, kHead),
            "4 1 0 60\n0\t0\t0\tC0\n1\t0\t0\tC3\n1\t1\t0\tC64\n0\t1\t0\tC64\n0\t0\t0\n"
            "2 2 7 44\n0\t0\t0\tC0\n1\t0\t0\tC3\n0\t0\t0\n"
            "4 1 9 1\n0\t0\t0\tC0\n1\t0\t0\tC3\n0\t0\t0\tC64\n0\t0\t0\tC64\n0\t0\t0\n");
}

TEST(MeshFile, EndsAtZeroOrEndOfFileAndKeepsLeftoverSlots) {
  auto actor = std::make_unique<Actor>();
  // Preset values show what a parse rewrites: the count, but not slot 1.
  actor->polygonCount[kHead] = 3;
  actor->polygons[kHead][1].textureScale = 77;
  std::string error;
  // Text with only white space holds no polygon and still parses.
  ASSERT_TRUE(ParseMesh(" \n\t", "head.dat", kHead, *actor, &error)) << error;
  EXPECT_EQ(actor->polygonCount[kHead], 0);
  EXPECT_EQ(Save(*actor, kHead), "") << "no polygons, an empty file";
  ASSERT_TRUE(ParseMesh("1 0 0 5\n1\t1\t1\tC1\n0\t0\t0\n0\nnot read 9 9\n", "head.dat", kHead,
                        *actor, &error))
      << error;
  EXPECT_EQ(actor->polygonCount[kHead], 1);
  EXPECT_EQ(actor->polygons[kHead][1].textureScale, 77) << "slots past the count are not cleared";
}

// Hand-edited files end their list with a line of text (or a point count of 0): the Polygons
// before it load, the rest of the file is ignored, and a warning says where.
TEST(MeshFile, AHeaderThatIsNotANumberEndsTheListWithAWarning) {
  const std::string one = "1 0 0 5\n1\t1\t1\tC1\n0\t0\t0\n";
  std::string full;
  for (int j = 0; j < kMaxPolygons; ++j) full += one;
  struct Case {
    std::string text;
    int polygons;
    const char* warning;  // "" for none
  };
  const Case cases[] = {
      {one + "end\n", 1, "head.dat:4: the polygon list ends at \"end\""},
      {one + "end\n4 0 0 0\n9 9 9\n", 1, "head.dat:4: the polygon list ends at \"end\""},
      {"# head\n" + one, 0, "head.dat:1: the polygon list ends at \"#\""},
      {one + "\n\n  x4 0 0 0\n", 1, "head.dat:6: the polygon list ends at \"x4\""},
      {one + "-\n", 1, "head.dat:4: the polygon list ends at \"-\""},
      {one + "0x\n", 1, "head.dat:4: the polygon list ends at \"0x\""},
      {full + "end\n", kMaxPolygons, "head.dat:382: the polygon list ends at \"end\""},
      // A point count of 0 ends the list too, and says so when more follows.
      {one + "0\nend\n", 1, "head.dat:4: the polygon list ends at a point count of 0"},
      {one + "0\n" + one + one, 1, "head.dat:4: the polygon list ends at a point count of 0"},
      {"\n0\n" + one, 0, "head.dat:2: the polygon list ends at a point count of 0"},
      {one + "0\n\n  \n", 1, ""},
      {one, 1, ""},
  };
  for (const Case& c : cases) {
    auto actor = std::make_unique<Actor>();
    std::string error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(ParseMesh(c.text, "head.dat", kHead, *actor, &error, &warnings))
        << c.text.substr(0, 40) << ": " << error;
    EXPECT_EQ(actor->polygonCount[kHead], c.polygons) << c.text.substr(0, 40);
    // An empty warning means none is expected: a point count of 0 followed only by white space
    // ends the list quietly.
    if (*c.warning == '\0') {
      EXPECT_TRUE(warnings.empty()) << warnings.front();
    } else {
      ASSERT_EQ(warnings.size(), 1u) << c.text.substr(0, 40);
      // Only the start and end of the warning are fixed; the middle may say more.
      EXPECT_TRUE(warnings[0].starts_with(c.warning)) << warnings[0];
      EXPECT_TRUE(warnings[0].ends_with("; the rest of the file is ignored")) << warnings[0];
    }
  }
}

TEST(MeshFile, RefusesWhatWouldOverrunOrLoseTheMesh) {
  std::string full;
  // A list already at kMaxPolygons, so any further polygon overruns it.
  for (int j = 0; j < kMaxPolygons; ++j) full += "1 0 0 0\n0\t0\t0\tC0\n0\t0\t0\n";
  struct Case {
    std::string text;
    const char* message;
  };
  // The second case, a full list closed by 0, must load: the 0 ends the list and is not counted as
  // a polygon.
  const Case cases[] = {
      {full + "1 0 0 0\n0\t0\t0\tC0\n0\t0\t0\n", "head.dat:382: more than 127 polygons"},
      {full + "0\n", ""},
      {"5 0 0 0\n", "head.dat:1: point count 5 of polygon 0 is outside 1..4"},
      {"1 0 0 0\n0\t0\t0\tC0\n0\t0\t0\n-1 0 0 0\n",
       "head.dat:4: point count -1 of polygon 1 is outside 1..4"},
      {"4 1 10 0\n", "head.dat:1: texture number 10 of polygon 0 is outside 0..9"},
      {"4 2 -1 0\n", "head.dat:1: texture number -1 of polygon 0 is outside 0..9"},
      {"4 1 0 60\n0\t0\t0\tC0\n0\t0\t0\tC0\n",
       "head.dat:4: file ends early, expected a number for the x of point 2 of polygon 0"},
      {"1 0 0 0\n0\t0\t0\tC0\n0\t0",
       "head.dat:3: file ends early, expected a separator before the gam"},
      {"1 0 0 0\n0\t0\t0\tC0\n0\t0\t0\n99999999999 0 0 0\n",
       "head.dat:4: number \"99999999999\" is out of range"},
      {"1 0 0 0\n0\t0\t0\tCx\n", "head.dat:2: expected a number for the colour of point 0"},
      {"1 0 zero 0\n", "head.dat:1: expected the texture number of polygon 0, found \"zero\""},
      // "08" would read as 0 and end the list quietly, losing the rest on the next save.
      {"1 0 0 0\n0\t0\t0\tC0\n0\t0\t0\n08 0 0 0\n",
       "head.dat:4: \"08\" is not a number (a leading 0 makes it octal"},
      {"4 1 09 0\n", "head.dat:1: \"09\" is not a number"},
  };
  for (const Case& c : cases) {
    auto actor = std::make_unique<Actor>();
    std::string error;
    const bool ok = ParseMesh(c.text, "head.dat", kHead, *actor, &error);
    // An empty message marks the case that must load, with its list full.
    if (*c.message == '\0') {
      EXPECT_TRUE(ok) << error;
      EXPECT_EQ(actor->polygonCount[kHead], kMaxPolygons);
    } else {
      EXPECT_FALSE(ok) << c.text.substr(0, 40);
      // The message is matched as a part, with its file and line.
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
}

TEST(MeshFile, SavingRefusesPolygonsThatWouldNotReadBack) {
  auto actor = std::make_unique<Actor>();
  actor->polygonCount[kHead] = 2;
  actor->polygons[kHead][0].pointCount = 4;
  actor->polygons[kHead][1].pointCount = 0;  // would end the list early when read back
  std::string text, error;
  EXPECT_FALSE(FormatMesh(*actor, kHead, &text, &error));
  // Polygon 0, with 4 points, passes; polygon 1 is the one named, with the limb's file.
  EXPECT_EQ(error, "head.dat: polygon 1 has 0 points, it cannot be saved");
}

}  // namespace
}  // namespace kelvo
