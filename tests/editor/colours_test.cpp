#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor/commands.h"
#include "editor_test_util.h"

namespace kelvo::test {
namespace {

TEST(SameColourBand, HoldsOnlyInsideOneBandOfThePalette) {
  struct Case {
    int16_t a, b, width;
    bool same;
  };
  const Case cases[] = {
      {0, 15, 16, true},  {15, 16, 16, false}, {16, 31, -16, true},   {240, 255, 16, true},
      {0, 31, 32, true},  {31, 32, 32, false}, {224, 255, -32, true}, {5, 5, 16, true},
      {-1, 0, 16, false}, {-1, -1, 16, false}, {256, 256, 16, false}, {255, 256, 32, false},
      {3, 3, 0, false},  // no band has no width
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameColourBand(c.a, c.b, c.width), c.same) << c.a << " " << c.b << " " << c.width;
  }
}

// The small actor plus shaded polygons elsewhere: Right Bicep polygon 2 in band 0..15 with
// its other corners in other bands, Right Bicep polygon 3 first colour 16, Head polygon 0 in
// band 0..15.
struct Recolouring : EditorHarness {
  Recolouring() {
    AddShaded(*actor, 1, Square(0, 0, 0), {12, 100, 200, 250});
    AddShaded(*actor, 1, Square(0, 0, 0), {16, 1, 2, 3});
    AddShaded(*actor, 14, Square(0, 0, 0), {0, 0, 0, 0});
  }
  int16_t Colour(int limb, int polygon, int entry) const {
    return actor->descriptors[limb][polygon].entries[2 * entry + 1];
  }
  // The five shifted entries' colours.
  std::array<int16_t, 5> Colours(int limb, int polygon) const {
    std::array<int16_t, 5> colours{};
    for (int k = 0; k < 5; ++k) colours[k] = Colour(limb, polygon, k);
    return colours;
  }
};

using Five = std::array<int16_t, 5>;

TEST(ColourKeys, ShiftEveryShadedPolygonOfTheBandByWholeBands) {
  Recolouring h;  // current: Chest 0, colours 5, 6, 7, 8
  h.Press("Q");
  EXPECT_EQ(h.Colours(0, 0), (Five{245, 246, 247, 248, 245}));
  // All corners move together, whatever band they lie in; colours past 255 come back at 0.
  EXPECT_EQ(h.Colours(1, 2), (Five{252, 84, 184, 234, 252}));
  EXPECT_EQ(h.Colours(14, 0), (Five{240, 240, 240, 240, 240}));
  EXPECT_EQ(h.Colours(1, 3), (Five{16, 1, 2, 3, 16}));    // first colour in the next band
  EXPECT_EQ(h.Colours(0, 2), (Five{40, 41, 42, 40, 0}));  // band 32..47
  EXPECT_EQ(h.Colours(1, 0), (Five{64, 65, 66, 67, 64}));
}

TEST(ColourKeys, WrapPastTheTopOfThePalette) {
  Recolouring h;
  h.editor.currentLimb = 1;
  h.editor.currentPolygon[1] = 2;  // 12, 100, 200, 250
  h.Press("w");
  EXPECT_EQ(h.Colours(1, 2), (Five{44, 132, 232, 26, 44}));
  EXPECT_EQ(h.Colours(0, 0), (Five{37, 38, 39, 40, 37}));  // band 0..31 too
}

TEST(ColourKeys, PostTheirNoticeFirst) {
  struct Case {
    const char* key;
    const char* text;
    int16_t firstColour;  // of Chest 0, first colour 5
  };
  const Case cases[] = {
      {"q", "colour changed by pos16", 21}, {"Q", "colour changed by neg16", 245},
      {"w", "colour changed by pos32", 37}, {"W", "colour changed by neg32", 229},
      {"i", "intensity increased", 6},      {"I", "intensity decreased", 4},
  };
  for (const Case& c : cases) {
    EditorHarness h;
    h.Press(c.key);
    SCOPED_TRACE(c.key);
    EXPECT_EQ(h.editor.currentMessage, slot::kNotice);
    EXPECT_EQ(h.Message(), c.text);
    EXPECT_EQ(h.editor.timers.message.start, h.now);
    EXPECT_EQ(h.CurrentDescriptor().entries[1], c.firstColour);
  }
}

TEST(IntensityKeys, StepOneEntryInBandsOf32) {
  Recolouring h;
  h.Press("I");  // first colour 5: band 0..31 wraps to the top of the palette
  EXPECT_EQ(h.Colours(0, 0), (Five{4, 5, 6, 7, 4}));
  EXPECT_EQ(h.Colours(1, 3), (Five{15, 0, 1, 2, 15}));  // 16 shares band 0..31
  EXPECT_EQ(h.Colours(14, 0), (Five{255, 255, 255, 255, 255}));
}

TEST(IntensityKeys, ComparesWithTheBandTheCurrentPolygonStartedIn) {
  Recolouring h;
  h.actor->descriptors[0][0] = ShadedDescriptor(4, {31, 31, 31, 31});
  // Visited after the current polygon has left band 0..31: still moves with it.
  AddShaded(*h.actor, 5, Square(0, 0, 0), {20, 20, 20, 20});
  h.Press("i");
  EXPECT_EQ(h.Colours(0, 0), (Five{32, 32, 32, 32, 32}));
  EXPECT_EQ(h.Colours(5, 0), (Five{21, 21, 21, 21, 21}));
  EXPECT_EQ(h.Colours(0, 2), (Five{40, 41, 42, 40, 0}));  // band 32..63 stays this time
  h.Press("i");  // now the current polygon's band is 32..63
  EXPECT_EQ(h.Colours(0, 0), (Five{33, 33, 33, 33, 33}));
  EXPECT_EQ(h.Colours(0, 2), (Five{41, 42, 43, 41, 1}));
  EXPECT_EQ(h.Colours(5, 0), (Five{21, 21, 21, 21, 21}));
}

TEST(ColourKeys, ShiftTheTriangleAndTheEntryBehindIt) {
  EditorHarness h;
  h.editor.currentPolygon[0] = 2;  // 40, 41, 42, closing 40, then an unused entry 0
  h.Press("q");
  const auto& entries = h.CurrentDescriptor().entries;
  EXPECT_EQ(entries[1], 56);
  EXPECT_EQ(entries[3], 57);
  EXPECT_EQ(entries[5], 58);
  EXPECT_EQ(entries[7], 56);
  EXPECT_EQ(entries[9], 16);
  // Positions are not touched.
  EXPECT_EQ(entries[0], 0);
  EXPECT_EQ(entries[2], 3);
  EXPECT_EQ(entries[4], 6);
  EXPECT_EQ(entries[6], 0);
}

TEST(ColourKeys, SkipTexturedPolygonsAndOtherLimbsWhenConfined) {
  Recolouring h;
  // The textured polygons' words at the colour places (0, 64, 64, 0, 64) lie in band 0..15
  // and 64..79; they must not move.
  const auto before = std::make_unique<Actor>(*h.actor);
  h.Press("G q");
  EXPECT_EQ(h.Colours(0, 0), (Five{21, 22, 23, 24, 21}));
  EXPECT_TRUE(h.actor->descriptors[0][1] == before->descriptors[0][1]);
  EXPECT_TRUE(h.actor->descriptors[16][0] == before->descriptors[16][0]);
  EXPECT_TRUE(h.actor->descriptors[1] == before->descriptors[1]);
  EXPECT_TRUE(h.actor->descriptors[14] == before->descriptors[14]);
  EXPECT_EQ(h.Message(), "colour changed by pos16");
}

TEST(ColourKeys, OnlyPostTheirNoticeWithoutAShadedCurrentPolygon) {
  struct Case {
    int limb;
    int current;
  };
  // A textured polygon; an empty limb (its slot 0 holds zeros, which would match band 0..15);
  // a slot past the end.
  const Case cases[] = {{0, 1}, {16, 0}, {7, 0}, {0, 3}};
  for (const char* key : {"q", "W", "i", "I"}) {
    for (const Case& c : cases) {
      Recolouring h;
      h.editor.currentLimb = static_cast<uint8_t>(c.limb);
      h.editor.currentPolygon[c.limb] = static_cast<uint8_t>(c.current);
      const auto before = std::make_unique<Actor>(*h.actor);
      h.Press(key);
      SCOPED_TRACE(std::string(key) + " " + std::to_string(c.limb));
      EXPECT_TRUE(*h.actor == *before);
      EXPECT_EQ(h.editor.currentMessage, slot::kNotice);
    }
  }
}

}  // namespace
}  // namespace kelvo::test
