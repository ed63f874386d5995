// The bundled sample: the committed files are what the generator writes, they load, and the
// figure keeps to the colours and the picture the editor and the export rely on.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../../tools/sample_actor.h"
#include "../support/temp_folder.h"
#include "gfx/gfx.h"
#include "render/render_actor.h"

namespace kelvo {
namespace {

// Ends in '/' so that a file name can be appended directly, and so that LoadActor can take it as
// the folder prefix.
const std::string kSampleDirectory = std::string(KELVO_SOURCE_DIR) + "/data/sample/";

// The 22 files WriteSample must produce. The first test compares each of them with its committed
// copy and then counts the folder's entries, so any new file the generator writes must also be
// listed here.
const char* const kSampleFiles[] = {
    "actor.dat", "defines.dat", "animat.dat", "palette.dat", "tiles014.art", "body.dat",
    "uar.dat",   "lar.dat",     "hr.dat",     "ulr.dat",     "llr.dat",      "fr.dat",
    "ual.dat",   "lal.dat",     "hl.dat",     "ull.dat",     "lll.dat",      "fl.dat",
    "waist.dat", "head.dat",    "hair.dat",   "gun.dat"};

// An empty committed file is reported as missing, because ReadWholeFile gives an empty string both
// for a file it cannot read and for an empty one.
TEST(SampleActor, GeneratorReproducesTheCommittedFilesByteForByte) {
  const testing::TempFolder temp("sample");
  // The path is empty when mkdtemp failed, and every file step would then go wrong.
  ASSERT_FALSE(temp.path().empty());
  std::string error;
  ASSERT_TRUE(sample::WriteSample(temp.Prefix(), &error)) << error;
  for (const char* name : kSampleFiles) {
    const std::string committed = testing::ReadWholeFile(kSampleDirectory + name);
    ASSERT_FALSE(committed.empty()) << name << " is missing from data/sample";
    EXPECT_EQ(testing::ReadWholeFile(temp.Prefix() + name), committed)
        << name << " differs: rerun make_sample and commit data/sample";
  }
  // Counting the entries catches a file the generator writes that kSampleFiles does not name; the
  // byte comparison above cannot see such a file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()),
                          std::filesystem::directory_iterator()),
            static_cast<long>(std::size(kSampleFiles)));
}

TEST(SampleActor, CommittedFilesLoadBackIntoTheBuiltActor) {
  std::unique_ptr<Actor> built = sample::BuildActor();
  TextureBanks builtTextures = sample::BuildTextures();

  TextureBanks textures;
  ASSERT_EQ(LoadTextures(textures, kSampleDirectory + "tiles014.art"), 1);
  EXPECT_EQ(textures.small, builtTextures.small);
  EXPECT_EQ(textures.large, builtTextures.large);

  Palette palette;
  std::string error;
  ASSERT_TRUE(ReadPalette(palette, kSampleDirectory + "palette.dat", &error)) << error;
  sample::ColourRegisters registers = sample::BuildPalette();
  // BuildPalette stores three registers per colour in red, green, blue order, so colour i's red is
  // at 3 * i and its blue at 3 * i + 2.
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(palette[static_cast<size_t>(i)].red, registers[static_cast<size_t>(3 * i)]) << i;
    EXPECT_EQ(palette[static_cast<size_t>(i)].blue, registers[static_cast<size_t>(3 * i + 2)]) << i;
  }

  auto loaded = std::make_unique<Actor>();
  ASSERT_TRUE(LoadActor(*loaded, textures, kSampleDirectory, &error)) << error;
  EXPECT_EQ(loaded->settings, ActorSettings{});
  EXPECT_EQ(loaded->limbs, built->limbs);
  EXPECT_EQ(loaded->pose, built->pose);
  EXPECT_EQ(loaded->frameOffset, built->frameOffset);
  // This is an ASSERT, so the loops below index only polygons that exist in both actors.
  ASSERT_EQ(loaded->polygonCount, built->polygonCount);
  for (int l = 0; l < kLimbCount; ++l) {
    for (int p = 0; p < built->polygonCount[static_cast<size_t>(l)]; ++p) {
      const auto L = static_cast<size_t>(l), P = static_cast<size_t>(p);
      EXPECT_EQ(loaded->kinds[L][P], built->kinds[L][P]) << l << "/" << p;
      EXPECT_EQ(loaded->polygons[L][P], built->polygons[L][P]) << l << "/" << p;
      EXPECT_EQ(loaded->descriptors[L][P], built->descriptors[L][P]) << l << "/" << p;
    }
  }
}

// 255 is the export's empty colour: a figure pixel of that colour would be cut away. The
// editor's highlight ramps must not occur on the figure, or the cursor could not be seen.
bool ReservedColour(int c) {
  // Each highlight ramp is 16 entries long: 64..79 and 208..223. For example, 70 is reserved and
  // 80 is not.
  return c == 255 || (c >= 64 && c <= 79) || (c >= 208 && c <= 223);
}

TEST(SampleActor, FigureAndTexturesKeepClearOfTheEditorsColours) {
  std::unique_ptr<Actor> actor = sample::BuildActor();
  int shaded = 0, textured = 0;
  for (int l = 0; l < kLimbCount; ++l) {
    for (int p = 0; p < actor->polygonCount[static_cast<size_t>(l)]; ++p) {
      const RenderDescriptor& d =
          actor->descriptors[static_cast<size_t>(l)][static_cast<size_t>(p)];
      // Only shaded fills carry colours in their entries. Every other descriptor counts as
      // textured, and its colours are checked through the texture banks further down.
      if (d.kind != kShadedFill) {
        ++textured;
        continue;
      }
      ++shaded;
      // A colour sits at every odd entry, 2k + 1, and the first one sets the band. For example,
      // colours 100 and 120 both fall in band 3 (96..127), while 130 would not.
      const int first = d.entries[1];
      for (int k = 0; k <= d.vertexCount; ++k) {
        const int c = d.entries[static_cast<size_t>(2 * k + 1)];
        EXPECT_FALSE(ReservedColour(c)) << "limb " << l << " polygon " << p << " colour " << c;
        // One band of 32 per polygon, so the band keys move a polygon as a whole.
        EXPECT_EQ(c / 32, first / 32) << "limb " << l << " polygon " << p;
      }
    }
  }
  // These lower bounds stop a sample that has lost most of its polygons from passing the loops
  // above with almost nothing to check.
  EXPECT_GT(shaded, 100);
  EXPECT_GT(textured, 20);
  TextureBanks t = sample::BuildTextures();
  for (const auto& texture : t.small)
    for (uint8_t c : texture) EXPECT_FALSE(ReservedColour(c)) << int{c};
  for (const auto& texture : t.large)
    for (uint8_t c : texture) EXPECT_FALSE(ReservedColour(c)) << int{c};
}

TEST(SampleActor, PaletteKeepsTheEditorsTextsAndHighlightsReadable) {
  sample::ColourRegisters p = sample::BuildPalette();
  // Colour registers hold 6-bit values, so a full channel is 63 and the greatest possible luma is
  // 63.
  for (uint8_t v : p) EXPECT_LE(v, 63);
  auto luma = [&p](int i) {
    return 0.3 * p[static_cast<size_t>(3 * i)] + 0.59 * p[static_cast<size_t>(3 * i + 1)] +
           0.11 * p[static_cast<size_t>(3 * i + 2)];
  };
  EXPECT_EQ(luma(0), 0.0);  // the editor's normal background is black
  for (int text : {242, 248, 251, 254}) {
    // Each text colour must be at least 35 luma above the black background and at least 25 above
    // colour 255.
    EXPECT_GT(luma(text) - luma(0), 35) << text;
    EXPECT_GT(luma(text) - luma(255), 25) << text;
  }
  // The two highlight ramps differ from each other all along, and each from dark to light.
  for (int k = 0; k < 16; ++k) {
    // Entry k of one ramp is compared with entry k of the other, using the summed absolute
    // difference over red, green and blue.
    int a = 64 + k, b = 208 + k, distance = 0;
    for (int c = 0; c < 3; ++c)
      distance += std::abs(p[static_cast<size_t>(3 * a + c)] - p[static_cast<size_t>(3 * b + c)]);
    EXPECT_GT(distance, 30) << k;
  }
  // A ramp counts as rising from dark to light when its last entry is more than 10 luma above its
  // first.
  EXPECT_GT(luma(79) - luma(64), 10);
  EXPECT_GT(luma(223) - luma(208), 10);
}

TEST(SampleActor, MirroredLimbsAreTheRightOnesWithXNegated) {
  std::unique_ptr<Actor> a = sample::BuildActor();
  // Right limbs 1..6 are mirrored as limbs 7..12, which is right + 6.
  for (int right = 1; right <= 6; ++right) {
    const auto r = static_cast<size_t>(right), l = static_cast<size_t>(right + 6);
    EXPECT_EQ(a->limbs[l].joint.x, -a->limbs[r].joint.x) << right;
    EXPECT_EQ(a->limbs[l].joint.y, a->limbs[r].joint.y) << right;
    ASSERT_EQ(a->polygonCount[l], a->polygonCount[r]) << right;
    for (int p = 0; p < a->polygonCount[r]; ++p) {
      const auto P = static_cast<size_t>(p);
      ASSERT_EQ(a->kinds[l][P], a->kinds[r][P]);
      if (a->kinds[r][P] != kShaded) continue;  // textured ones are stored turned
      for (int k = 0; k < a->polygons[r][P].pointCount; ++k) {
        const auto& pr = a->polygons[r][P].points[static_cast<size_t>(k)];
        const auto& pl = a->polygons[l][P].points[static_cast<size_t>(k)];
        // Only x changes sign; y, z and the point order are kept as they are.
        EXPECT_EQ(pl[0], -pr[0]) << right << "/" << p;
        EXPECT_EQ(pl[1], pr[1]);
        EXPECT_EQ(pl[2], pr[2]);
      }
    }
  }
}

// Every frame at the eight export views, posed through the renderer: the figure must stay
// clear of the picture's edges and still fill a good part of it.
TEST(SampleActor, EveryFrameFitsTheExportPictureAtEveryView) {
  std::unique_ptr<Actor> actor = sample::BuildActor();
  auto gfx = std::make_unique<Gfx>();
  auto work = std::make_unique<RenderWork>();
  // The trig tables in gfx are filled before any PosePolygon call uses that gfx.
  BuildTrigTables(gfx->trig);
  for (int frame = 0; frame < kFrameCount; ++frame) {
    // Steps of 32 over 256 give the eight views 0, 32, ..., 224.
    for (int spin = 0; spin < 256; spin += 32) {
      View view;
      view.gam = static_cast<uint8_t>(spin);
      view.position = {0, actor->settings.modelViewY, actor->settings.modelViewZ};
      // The bounds start outside any value the projection below can reach on screen, so the first
      // point sets all four.
      int minX = 1000, maxX = -1000, minY = 1000, maxY = -1000;
      for (int l = 0; l < kLimbCount; ++l) {
        for (int p = 0; p < actor->polygonCount[static_cast<size_t>(l)]; ++p) {
          PosePolygon(*gfx, *work, *actor, l, p, frame, view);
          for (int k = 0;
               k < actor->polygons[static_cast<size_t>(l)][static_cast<size_t>(p)].pointCount;
               ++k) {
            // After each PosePolygon call, work->points holds that polygon's posed points as x, y,
            // z triples.
            const int x = work->points[static_cast<size_t>(3 * k)];
            const int y = work->points[static_cast<size_t>(3 * k + 1)];
            const int z = work->points[static_cast<size_t>(3 * k + 2)];
            // Every point must be more than 1000 deep, in front of the viewer, which also keeps
            // the divisions below away from zero.
            ASSERT_GT(z, 1000) << "frame " << frame;
            // Points are projected as x * 256 / z + 160. For example, x = 500 at z = 2000 gives 64
            // + 160 = 224; y is handled the same way around 100.
            minX = std::min(minX, x * 256 / z + 160);
            maxX = std::max(maxX, x * 256 / z + 160);
            minY = std::min(minY, y * 256 / z + 100);
            maxY = std::max(maxY, y * 256 / z + 100);
          }
        }
      }
      SCOPED_TRACE("frame " + std::to_string(frame) + " spin " + std::to_string(spin));
      // These limits keep the figure 8 pixels inside each edge of a 320 by 200 picture: 8..311
      // across and 8..191 down.
      EXPECT_GE(minX, 8);
      EXPECT_LE(maxX, 311);
      EXPECT_GE(minY, 8);
      EXPECT_LE(maxY, 191);
      // Crouched and crawling poses are lower; standing up the figure is over half the height.
      EXPECT_GE(maxY - minY, frame == 0 ? 100 : 60);
    }
  }
}

}  // namespace
}  // namespace kelvo
