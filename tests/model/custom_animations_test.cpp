// animations.txt: the model's own animations, read, written, loaded and saved with the model;
// the list of every animation, built-in then custom; the custom ART file's defaults.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "../support/hostile_files.h"
#include "model/animations.h"
#include "model/file_formats.h"
#include "model/files.h"
#include "model_test_util.h"

namespace kelvo {
namespace {

// Appends a custom animation of `frames` frames, each pose numbered from `seed`.
void AddCustom(Actor& actor, const char* name, int frames, int seed) {
  // The new animation's frames go where the current list ends: at kFrameCount when there is no
  // custom animation yet, and at kFrameCount + 3 after a three-frame one.
  int frame = AnimationList(actor).FrameCount();
  // Takes the next free slot and counts it, so every AnimationList built afterwards includes this
  // animation.
  CustomAnimation& added = actor.custom.list[actor.custom.count++];
  // copy writes only the name's characters and adds no terminator.
  std::string(name).copy(added.name.data(), std::string(name).size());
  added.frames = static_cast<uint8_t>(frames);
  for (int k = 0; k < frames; ++k, ++frame) {
    // x differs per animation and frame (seed 20, frame 63 gives -2063), while y and z sit at the
    // two ends of the int16 range so a round trip exercises both limits.
    actor.frameOffset[frame] = {static_cast<int16_t>(-seed * 100 - k), 32767, -32768};
    for (int limb = 0; limb < kLimbCount; ++limb) {
      // Angles stay within uint8 for the seeds used here: seed 20, frame 63, limb 16 gives 99; the
      // fixed 255 checks the top of the range.
      actor.pose[limb][frame] = {static_cast<uint8_t>(seed + k + limb), 255,
                                 static_cast<uint8_t>(k)};
    }
  }
}

// The text of one frame: its frame line and 17 limb lines.
std::string FrameText(int k, const std::string& limbValues = "1,\t2,\t3") {
  // A frame is 18 lines, so a one-frame animation with its header line takes 19 lines, which the
  // line numbers in the error tests below rely on.
  std::string text = "frame_" + std::to_string(k) + "\t0,\t0,\t0\n";
  for (const LimbInfo& limb : kLimbTable)
    text += std::string(limb.fileLabel) + "\t" + limbValues + "\n";
  return text;
}

TEST(CustomAnimationFile, WritingAndReadingGiveTheSameAnimations) {
  for (const bool settings : {false, true}) {
    SCOPED_TRACE(settings ? "with the ART settings" : "without");
    // The run without the ART settings shows that both settings may be absent from the file.
    auto actor = test::RichActor(3);
    AddCustom(*actor, "SHOOT", 3, 10);
    AddCustom(*actor, "DIE_2", 64, 20);
    if (settings) {
      actor->custom.outputName = {"enemy.art"};
      actor->custom.firstTileNumber = 0;
    }
    const std::string text = FormatCustomAnimations(*actor);
    // The copy keeps the built-in frames, and only the parse refills the custom list.
    auto read = std::make_unique<Actor>(*actor);
    read->custom = {};
    std::string error;
    ASSERT_TRUE(ParseCustomAnimations(text, "animations.txt", *read, &error)) << error;
    // The original was built in memory and never set fileRead, so the flag is cleared before
    // comparing.
    read->custom.fileRead = false;
    EXPECT_EQ(read->custom, actor->custom);
    EXPECT_EQ(read->pose, actor->pose);
    EXPECT_EQ(read->frameOffset, actor->frameOffset);
    // Formatting what was read must give the same text, so the format is stable.
    EXPECT_EQ(FormatCustomAnimations(*read), text);
  }
}

TEST(CustomAnimationFile, AMalformedLineIsRefusedByFileAndLine) {
  const std::string one = "animation\tSHOOT\t1\n" + FrameText(1);
  struct Case {
    const char* what;
    std::string text;
    int line;
    const char* says;
  };
  std::string badLimb = one;
  badLimb.replace(badLimb.find("R_Bicep"), 7, "L_Bicep");
  std::string badAngle = one;
  badAngle.replace(badAngle.rfind("1,\t2,\t3"), 7, "1,\t256,\t3");
  std::string shortLine = one;
  shortLine.replace(shortLine.find("1,\t2,\t3"), 7, "1,\t2");
  std::string badOffset = one;
  badOffset.replace(badOffset.find("0,\t0,\t0"), 7, "0,\t40000,\t0");
  const Case cases[] = {
      {"an unknown line", "pose\tSHOOT\t1\n", 1, "expected \"animation\""},
      {"a lower-case name", "animation\tshoot\t1\n" + FrameText(1), 1, "capitals, digits and _"},
      {"a built-in name", "animation\tWALKING\t1\n" + FrameText(1), 1, "built-in"},
      {"a long name", "animation\tABCDEFGHIJKLM\t1\n", 1, "longer than 12"},
      {"a name twice", one + one, 20, "named twice"},
      {"no frames", "animation\tSHOOT\t0\n", 1, "not in 1..64"},
      {"too many frames", "animation\tSHOOT\t65\n", 1, "not in 1..64"},
      {"a missing frame count", "animation\tSHOOT\n", 1, "a name and a frame count"},
      {"the file ends early", "animation\tSHOOT\t2\n" + FrameText(1), 19,
       "ends before \"frame_2\""},
      {"frames out of order", "animation\tSHOOT\t1\n" + FrameText(2), 2, "expected \"frame_1\""},
      {"a limb out of order", badLimb, 4, "expected \"R_Bicep\""},
      {"an angle out of range", badAngle, 19, "0..255"},
      {"two angles", shortLine, 3, "three numbers"},
      {"an offset out of range", badOffset, 2, "-32768..32767"},
      {"a setting after an animation", one + "Output_file\tx.art\n", 20, "before the first"},
      {"a setting twice", "First_tile_number\t1\nFirst_tile_number\t2\n", 2, "set twice"},
      {"a tile number out of range", "First_tile_number\t40000\n", 1, "0..32767"},
      {"a path as the output", "Output_file\t../x.art\n", 1, "plain file name"},
      {"a hexadecimal angle", "animation\tSHOOT\t1\n" + FrameText(1, "0x1,\t2,\t3"), 3,
       "whole number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto actor = std::make_unique<Actor>();
    std::string error;
    EXPECT_FALSE(ParseCustomAnimations(c.text, "dir/animations.txt", *actor, &error));
    // rfind from position 0 acts as a starts-with check: the message must begin with the path as
    // given, then the line number.
    EXPECT_EQ(error.rfind("dir/animations.txt:" + std::to_string(c.line) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  // 33 animations: the 33rd is refused.
  std::string many;
  for (int i = 0; i < 33; ++i) many += "animation\tA" + std::to_string(i) + "\t1\n" + FrameText(1);
  auto actor = std::make_unique<Actor>();
  std::string error;
  EXPECT_FALSE(ParseCustomAnimations(many, "animations.txt", *actor, &error));
  EXPECT_NE(error.find(":" + std::to_string(32 * 19 + 1) + ": more than 32"), std::string::npos)
      << error;
}

TEST(CustomAnimationFile, CommentsBlankLinesAndCommasOrBlanksAreTaken) {
  const std::string text = "# enemy\n\r\nanimation SHOOT 1\r\n" + FrameText(1, "1 2 3");
  auto actor = std::make_unique<Actor>();
  std::string error;
  ASSERT_TRUE(ParseCustomAnimations(text, "animations.txt", *actor, &error)) << error;
  EXPECT_EQ(actor->custom.count, 1);
  // The first custom frame is kFrameCount, and every limb got "1 2 3", so limb 5 stands for any of
  // them.
  EXPECT_EQ((actor->pose[5][kFrameCount]), (Angles{1, 2, 3}));
}

TEST(AnimationList, BuiltInThenCustomFramesLabelsAndStarts) {
  auto actor = std::make_unique<Actor>();
  // With no custom animation, the list holds just the built-in frames and named animations.
  AnimationList none(*actor);
  EXPECT_EQ(none.FrameCount(), kFrameCount);
  EXPECT_EQ(none.size(), kNamedAnimations.size());
  AddCustom(*actor, "SHOOT", 3, 1);
  AddCustom(*actor, "DEAD", 1, 2);
  const AnimationList list(*actor);
  EXPECT_EQ(list.FrameCount(), kFrameCount + 4);
  struct Case {
    int frame;
    const char* label;
    bool start;
  };
  // The cases imply kFrameCount is 52: SHOOT's three frames are 52 to 54, DEAD is 55, and 56 lies
  // past the last frame. A one-frame animation has no "(n)" in its label.
  for (const Case& c :
       {Case{0, "STANDING", true}, Case{37, "LJUMPING (12) / LFALLING", false},
        Case{51, "UNUSED", false}, Case{52, "SHOOT (1)", true}, Case{54, "SHOOT (3)", false},
        Case{55, "DEAD", true}, Case{56, "UNUSED", false}}) {
    char label[40];
    EXPECT_STREQ(list.FormatLabel(c.frame, label, sizeof label), c.label) << c.frame;
    EXPECT_EQ(list.IsStart(c.frame), c.start) << c.frame;
  }
  // Animation indices put the built-in animations first, so the two custom ones are 6 and 7 here.
  EXPECT_TRUE(list.IsCustom(6));
  EXPECT_EQ(LowerCaseName(list[7]), "dead");
}

TEST(AnimationList, TheCustomArtFileFollowsTheBuiltInOne) {
  struct Case {
    const char* output;
    const char* custom;
  };
  // A run of digits ending the stem is incremented (020 to 021, 099 to 100, 9 to 10). Otherwise
  // "1" is put before the extension, as in a9b.art.
  for (const Case& c : {Case{"tiles020.art", "tiles021.art"}, Case{"tiles099.art", "tiles100.art"},
                        Case{"sprites.art", "sprites1.art"}, Case{"x9", "x10"},
                        Case{"a9b.art", "a9b1.art"}, Case{"longname9.art", "longname10.art"}}) {
    auto actor = std::make_unique<Actor>();
    actor->settings.outputName = {};
    std::string(c.output).copy(actor->settings.outputName.data(), std::string(c.output).size());
    std::string error;
    // A result longer than 13 characters, such as longname10.art, is refused with an empty name.
    EXPECT_EQ(CustomArtName(*actor, &error), std::string(c.custom).size() <= 13 ? c.custom : "")
        << c.output;
  }
  auto actor = std::make_unique<Actor>();
  std::string error;
  // A default actor yields 5620, and a built-in first tile of 32400 pushes the custom one past the
  // limit, giving -1 and an error naming the setting.
  EXPECT_EQ(CustomFirstTileNumber(*actor, &error), 5620);
  actor->settings.firstTileNumber = 32400;
  EXPECT_EQ(CustomFirstTileNumber(*actor, &error), -1);
  EXPECT_NE(error.find("First_tile_number"), std::string::npos);
  // Values set in the custom file override the derived ones.
  actor->custom.firstTileNumber = 7;
  actor->custom.outputName = {"mine.art"};
  EXPECT_EQ(CustomFirstTileNumber(*actor, &error), 7);
  EXPECT_EQ(CustomArtName(*actor, &error), "mine.art");
}

class CustomModelFolder : public ::testing::Test {
 protected:
  // Each test starts from a saved model folder whose actor.dat holds the fixed text from
  // test::ActorFileText.
  void SetUp() override {
    auto actor = test::RichActor(1);
    std::string error;
    ASSERT_TRUE(SaveActor(*actor, banks_, dir_.Prefix(), &error)) << error;
    test::WriteFile(dir_.Path("actor.dat"), test::ActorFileText());
  }
  std::string Path() const { return dir_.Path(kCustomAnimationFile); }

  // A fresh temporary folder for each test; the model files go under its prefix.
  testing::TempFolder dir_;
  TextureBanks banks_;
};

TEST_F(CustomModelFolder, AModelWithoutTheFileSavesNoneAndOneWithItKeepsIt) {
  auto actor = std::make_unique<Actor>();
  std::string error;
  ASSERT_TRUE(LoadActor(*actor, banks_, dir_.Prefix(), &error)) << error;
  EXPECT_EQ(actor->custom, CustomAnimations{});
  ASSERT_TRUE(SaveActor(*actor, banks_, dir_.Prefix(), &error)) << error;
  // A model without custom animations leaves no animations.txt behind.
  EXPECT_FALSE(std::filesystem::exists(Path()));

  AddCustom(*actor, "SHOOT", 2, 5);
  ASSERT_TRUE(SaveActor(*actor, banks_, dir_.Prefix(), &error)) << error;
  auto loaded = std::make_unique<Actor>();
  ASSERT_TRUE(LoadActor(*loaded, banks_, dir_.Prefix(), &error)) << error;
  EXPECT_EQ(loaded->custom.count, 1);
  // A load that read the file marks it, which is what makes the empty save below keep the file.
  EXPECT_TRUE(loaded->custom.fileRead);
  EXPECT_EQ(loaded->pose, actor->pose);

  // The last animation deleted: the file stays, empty, so SHOOT does not come back.
  loaded->custom.count = 0;
  loaded->custom.list = {};
  ASSERT_TRUE(SaveActor(*loaded, banks_, dir_.Prefix(), &error)) << error;
  // The file is written with no content at all rather than removed.
  EXPECT_EQ(test::ReadFile(Path()), "");
  ASSERT_TRUE(LoadActor(*actor, banks_, dir_.Prefix(), &error)) << error;
  EXPECT_EQ(actor->custom.count, 0);
}

TEST_F(CustomModelFolder, AMalformedFileLoadsNothing) {
  auto actor = test::RichActor(9);
  const auto before = std::make_unique<Actor>(*actor);
  test::WriteFile(Path(), "animation\tSHOOT\t1\nframe_1\t0,\t0\n");
  std::string error;
  EXPECT_FALSE(LoadActor(*actor, banks_, dir_.Prefix(), &error));
  EXPECT_NE(error.find("animations.txt:2: "), std::string::npos) << error;
  // FileAndLineOf reduces the error to the file name relative to the folder, plus the line number.
  EXPECT_EQ(FileAndLineOf(error, dir_.Prefix()), "animations.txt:2");
  // A failed load leaves the actor exactly as it was.
  EXPECT_TRUE(*actor == *before);
}

TEST_F(CustomModelFolder, AFileThatIsNoRegularFileOrTooLargeIsRefused) {
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> make;
    const char* says;
  };
  const Case cases[] = {
      {"a FIFO", testing::MakeFifo, "not a regular file"},
      {"a directory", [](const std::string& p) { return std::filesystem::create_directory(p); },
       "not a regular file"},
      {"a huge sparse file",
       [](const std::string& p) { return testing::MakeSparseFile(p, off_t{1} << 33); },
       "too large"},
      {"a link to a device",
       [](const std::string& p) {
         // The link itself resolves to a device, so following it gives no regular file.
         std::filesystem::create_symlink("/dev/zero", p);
         return true;
       },
       "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The path is cleared first because the previous case left something there, and
    // create_directory and create_symlink need it free.
    std::filesystem::remove_all(Path());
    ASSERT_TRUE(c.make(Path()));
    auto actor = std::make_unique<Actor>();
    std::string error;
    EXPECT_FALSE(LoadActor(*actor, banks_, dir_.Prefix(), &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST_F(CustomModelFolder, ASaveRefusesWhenAnotherProgramWroteTheFileMeanwhile) {
  auto actor = std::make_unique<Actor>();
  ModelFiles files;
  std::string error;
  // files records what the load found on disk; the save compares against it.
  ASSERT_TRUE(LoadActor(*actor, banks_, dir_.Prefix(), &error, nullptr, &files)) << error;
  test::WriteFile(Path(), "animation\tSHOOT\t1\n" + FrameText(1));
  // The file appeared after the load, so the save refuses instead of overwriting it and sets
  // refusedChanged.
  EXPECT_FALSE(SaveActor(*actor, banks_, dir_.Prefix(), &error, &files));
  EXPECT_TRUE(files.refusedChanged);
  EXPECT_NE(error.find("animations.txt"), std::string::npos) << error;
  // The other program's text is still there.
  EXPECT_NE(test::ReadFile(Path()), "");
}

}  // namespace
}  // namespace kelvo
