// actor.dat, defines.dat and animat.dat on text in memory.
#include <gtest/gtest.h>

#include <memory>

#include "model/file_formats.h"
#include "model_test_util.h"

namespace kelvo {
namespace {

// A defines.dat whose Limb `changed` line is `line` and every other line is plain.
std::string DefinesWith(int changed, const std::string& line) {
  // Lines are numbered from 1, so limb `changed` sits on line changed + 1; this is how the error
  // cases below get "defines.dat:4" for limb 3.
  std::string text;
  for (int limb = 0; limb < kLimbCount; ++limb) {
    // Each plain line holds joint 1, 2, 3 and carried values 4, 5, 6, so a neighbouring limb that
    // reads {1, 2, 3} shows the parser stayed on its own line.
    text +=
        limb == changed ? line : std::string(kLimbTable[limb].fileLabel) + "\t1,\t2,\t3\t4,\t5,\t6";
    text += "\n";
  }
  return text;
}

TEST(DefinesFile, ReadsEachLineAsSixNumbersWithOneCharacterConsumedAfterEach) {
  struct Case {
    const char* line;
    Vec3 joint;
    std::array<uint8_t, 3> carried;
  };
  // Each number takes its base from its prefix: a leading 0 is octal and 0x is hex. Joints wrap as
  // 16-bit signed values, so 40000 becomes 40000 − 65536 = −25536 and 65536 becomes 0. Carried
  // values wrap to 8 bits, so −1 becomes 255 and 257 becomes 1. In the last case "08" reads as
  // octal 0 and the 8 is the one character consumed; " 9," and "\t7" then give 9 and 7.
  const Case cases[] = {
      {"R_Bicep\t10,\t-20,\t300\t1,\t2,\t3", {10, -20, 300}, {1, 2, 3}},
      {"whatever 1 2 3 4 5 6", {1, 2, 3}, {4, 5, 6}},  // each consumed character is a blank
      {"R_Bicep\t010,\t0x1F,\t-0x10\t010,\t0x1F,\t-1", {8, 31, -16}, {8, 31, 255}},
      {"R_Bicep\t40000,\t-40000,\t65536\t256,\t257,\t-256", {-25536, 25536, 0}, {0, 1, 0}},
      {"R_Bicep\t08 9,\t7\t0,\t0,\t0", {0, 9, 7}, {0, 0, 0}},  // "08" stops at 8, which is consumed
  };
  for (const Case& c : cases) {
    auto actor = std::make_unique<Actor>();
    std::string error;
    ASSERT_TRUE(ParseDefines(DefinesWith(1, c.line), "defines.dat", *actor, &error))
        << c.line << ": " << error;
    // Only limb 1 is changed; limb 2 is checked so that a line whose characters are consumed
    // differently still leaves the next line's numbers in step.
    EXPECT_EQ(actor->limbs[1].joint, c.joint) << c.line;
    EXPECT_EQ(actor->limbs[1].carried, c.carried) << c.line;
    EXPECT_EQ(actor->limbs[2].joint, (Vec3{1, 2, 3})) << "the next line is still in step";
  }
}

TEST(DefinesFile, WritesLabelsTabsAndCommasAndCarriedValuesUnsigned) {
  auto actor = std::make_unique<Actor>();
  // Limb 0 stays zero to check the first line's layout; the carried 255 must come out as 255, not
  // as −1.
  actor->limbs[1] = {{10, -20, 300}, {1, 2, 255}};
  const std::string text = FormatDefines(*actor);
  // The substring runs through the second newline, that is, the first two lines.
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
            "Chest\t0,\t0,\t0\t0,\t0,\t0\nR_Bicep\t10,\t-20,\t300\t1,\t2,\t255\n");
  // One newline per limb means no header and no blank trailing line; the next check rules out CRLF
  // endings.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kLimbCount);
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(AnimationFile, CutsAnglesToEightBitsAndWritesThemBackUnsigned) {
  auto actor = std::make_unique<Actor>();
  // Formatting a zeroed actor gives a well-formed file to edit; find returns the first match,
  // which is frame 0's line.
  std::string text = FormatAnimation(*actor);
  // Frame 0's line of Right Bicep, then frame 1's frame line.
  const std::string bicep = "R_Bicep\t0,\t0,\t0\n";
  // Angles keep 8 bits: −1 reads as 255, 256 as 0 and 0x1F as 31.
  text.replace(text.find(bicep), bicep.size(), "R_Bicep\t-1,\t256,\t0x1F\n");
  const std::string frame1 = "anim_1\t0,\t0,\t0\n";
  // A frame line also accepts blanks instead of tab-and-comma separators, and 010 reads as octal
  // 8.
  text.replace(text.find(frame1), frame1.size(), "anim_1 010 -5 0x7FFF\n");
  std::string error;
  ASSERT_TRUE(ParseAnimation(text, "animat.dat", *actor, &error)) << error;
  // pose is indexed by limb first, then frame: this is limb 1, R_Bicep, in frame 0.
  EXPECT_EQ(actor->pose[1][0], (Angles{255, 0, 31}));
  EXPECT_EQ(actor->frameOffset[1], (Vec3{8, -5, 32767}));
  const std::string saved = FormatAnimation(*actor);
  EXPECT_NE(saved.find("anim_0\t0,\t0,\t0\nChest\t0,\t0,\t0\nR_Bicep\t255,\t0,\t31\n"),
            std::string::npos);
  EXPECT_NE(saved.find("anim_1\t8,\t-5,\t32767\n"), std::string::npos);
  // Each frame is its anim_ line plus one line per limb.
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), kFrameCount * (kLimbCount + 1));
}

TEST(ActorFile, ReadsSixNumbersAndTheOutputName) {
  ActorSettings settings;
  std::string error;
  ASSERT_TRUE(
      ParseActorSettings("z 010\ny -0x10\r\nfirst 1 end 52 tile 3584 slot 0x1F out abcdefghi.art\n",
                         "actor.dat", settings, &error))
      << error;
  EXPECT_EQ(settings.modelViewZ, 8);
  EXPECT_EQ(settings.modelViewY, -16);
  EXPECT_EQ(settings.firstExportFrame, 1);
  EXPECT_EQ(settings.endExportFrame, 52);
  EXPECT_EQ(settings.firstTileNumber, 3584);
  EXPECT_EQ(settings.firstTileSlot, 31);
  // Thirteen characters is the longest name accepted; the next test refuses fourteen.
  EXPECT_STREQ(settings.outputName.data(), "abcdefghi.art");  // 13 characters

  // An end frame past the animation is kept: the export clamps it and says so.
  ASSERT_TRUE(ParseActorSettings("z 1 y 2 f 0 e 60 t 0 s 0 o x.art", "actor.dat", settings, &error))
      << error;
  // Values may also sit on a single line, separated only by blanks.
  EXPECT_EQ(settings.endExportFrame, 60);
}

TEST(ActorFile, RefusesNamesThatAreNotPlainAndKeepsTheOldSettings) {
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {test::ActorFileText("abcdefghij.art"),
       "actor.dat:7: output file name \"abcdefghij.art\" is longer than 13 characters"},
      {test::ActorFileText("../x.art"),
       "actor.dat:7: output file name \"../x.art\" must be a plain"},
      {test::ActorFileText("d/x.art"), "must be a plain file name"},
      {test::ActorFileText(".."), "must be a plain file name"},
      {test::ActorFileText("a\\b"), "must be a plain file name"},
      {"z 1\ny 2\nf 0\ne\n",
       "actor.dat:5: file ends early, expected a number after the label of the end export"},
      {"z 1\ny 2\nf 0\ne 38\nt 0\ns 0\no\n", "actor.dat:8: file ends early, expected the output"},
      // A number that cannot be read is named at its own line, not at the line after it.
      {"z 4700\ny 089\nf 0\ne 38\nt 5120\ns 0\no tiles020.art\n",
       "actor.dat:2: \"089\" is not a number (a leading 0 makes it octal, whose digits are 0 to "
       "7), "
       "expected a number after the label of the ModelView y"},
      {"z 4700\ny 0\nf 0\ne 38x\nt 5120\ns 0\no tiles020.art\n",
       "actor.dat:4: \"38x\" is not a number, expected a number after the label of the end export "
       "frame"},
  };
  for (const Case& c : cases) {
    ActorSettings settings;
    // A non-default value makes a partial write visible, because the comparison with `before`
    // fails if any field was stored before the error.
    settings.modelViewZ = 1234;
    const ActorSettings before = settings;
    std::string error;
    EXPECT_FALSE(ParseActorSettings(c.text, "actor.dat", settings, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(settings, before);
  }
}

TEST(TextFiles, ErrorsNameTheFileTheLineAndTheField) {
  struct Case {
    bool defines;
    std::string text;
    const char* message;
  };
  std::string animation = FormatAnimation(Actor{});
  std::string shortAnimation = animation.substr(0, animation.find("anim_3"));
  std::string badAngle = animation;
  // Searching from "anim_2" finds frame 2's Left Foot line; "L_Foot" has six characters, so offset
  // 10 is the first character of the second angle in "L_Foot\t0,\t0,\t0".
  badAngle.replace(badAngle.find("L_Foot", badAngle.find("anim_2")) + 10, 1, "?");
  const Case cases[] = {
      {true, DefinesWith(3, "R_Hand\tten,\t0,\t0\t0,\t0,\t0"),
       "defines.dat:4: expected a number for the JointOffset x of Right Hand, found \"ten,\""},
      {true, DefinesWith(3, "R_Hand\t1,\t2,\t3"),
       "defines.dat:5: expected a number for the first carried value of Right Hand, found "
       "\"R_Thigh\""},
      {true, DefinesWith(16, ""), "defines.dat:18: file ends early, expected the line of Gun"},
      {true, "", "defines.dat:1: file ends early, expected the line of Chest"},
      {false, shortAnimation, "animat.dat:55: file ends early, expected the line of frame 3"},
      {false, badAngle, "animat.dat:50: expected a number for the bet of Left Foot in frame 2"},
  };
  for (const Case& c : cases) {
    auto actor = std::make_unique<Actor>();
    std::string error;
    const bool ok = c.defines ? ParseDefines(c.text, "defines.dat", *actor, &error)
                              : ParseAnimation(c.text, "animat.dat", *actor, &error);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace kelvo
