// The keys that change what the editor shows, its mode, frame and views, and the file keys.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../support/temp_folder.h"
#include "editor_test_util.h"
#include "model/files.h"

namespace kelvo {
namespace {

using test::EditorHarness;

// Each lowercase key turns its setting on and the capital turns it off, except z, which turns
// magnification off while Z turns it on. The p pair reports the same message both ways.
TEST(DisplayKeys, TogglesAndTheirMessages) {
  struct Case {
    const char* keys;
    const char* message;
  };
  const Case cases[] = {
      {"c", "background colour toggled"},
      {"c C", "background colour toggled"},
      {"g", "displaying current limb only"},
      {"g G", "displaying all limbs"},
      {"h", "limb hidden"},
      {"h H", "limb shown"},
      {"v", "reference cursor turned on"},
      {"v V", "reference cursor turned off"},
      {"z", "magnification turned off"},
      {"z Z", "magnification turned on"},
      {"p", "location of editing data changed"},
      {"p P", "location of editing data changed"},
      {"e", "frames exported"},
  };
  for (const Case& c : cases) {
    EditorHarness h;
    h.Press(c.keys);
    EXPECT_EQ(h.Message(), c.message) << c.keys;
  }
  // One harness takes all the keys in turn, so the settings are checked together: on after the
  // lowercase keys and off after the capitals.
  EditorHarness h;
  h.Press("c g h v z p");
  EXPECT_EQ(h.editor.alternativeBackground, 1);
  EXPECT_EQ(h.editor.currentLimbOnly, 1);
  EXPECT_EQ(h.editor.limbHidden[0], 1);
  EXPECT_EQ(h.editor.referenceCursor, 1);
  EXPECT_EQ(h.editor.magnified, 0);
  EXPECT_EQ(h.editor.editingDataOffset, 138);
  h.Press("C G H V Z P");
  EXPECT_EQ(h.editor.alternativeBackground, 0);
  EXPECT_EQ(h.editor.currentLimbOnly, 0);
  EXPECT_EQ(h.editor.limbHidden[0], 0);
  EXPECT_EQ(h.editor.referenceCursor, 0);
  EXPECT_EQ(h.editor.magnified, 1);
  EXPECT_EQ(h.editor.editingDataOffset, 0);
}

// H hides the current limb, and < and > move the limb from 9 to 8 and back. Clearing limb 9 leaves
// limb 8 hidden, so each limb keeps its own flag.
TEST(DisplayKeys, HiddenFlagsBelongToEachLimb) {
  EditorHarness h;
  h.editor.currentLimb = 9;  // Left Hand
  h.Press("H < H");
  EXPECT_EQ(h.editor.limbHidden[9], 1);
  EXPECT_EQ(h.editor.limbHidden[8], 1);
  h.Press("> H");
  EXPECT_EQ(h.editor.limbHidden[9], 0);
  EXPECT_EQ(h.editor.limbHidden[8], 1);
}

// The requests after Esc hold none of E's flags. Neither key changes the actor.
TEST(DisplayKeys, ExportAndEscAreRequestsToTheMainLoop) {
  EditorHarness h;
  const Actor before = *h.actor;
  h.Press("E");
  EXPECT_EQ(h.requests, (EditorRequests{false, true, true}));
  h.Press("Esc");
  EXPECT_EQ(h.requests, (EditorRequests{true, false, false}));
  EXPECT_TRUE(*h.actor == before);
}

TEST(ReferencePolygon, StepsWrapAndFlash) {
  struct Case {
    int limb;
    int start;
    const char* keys;
    int reference;
    bool flash;
  };
  // Chest has three polygons, so ] from 2 wraps to 0 and [ from 0 wraps to 2. A start of 9 past
  // the end goes to 0 with ] and to the last polygon with [.
  const Case cases[] = {
      {0, 2, "]", 0, true},     {0, 0, "[", 2, true},  {0, 1, "] ]", 0, true},
      {7, 0, "]", 0, false},    {7, 0, "[", 0, false},  // no polygons: nothing, no flash
      {7, 0, "Space", 0, true},                         // Space flashes anyway
      {0, 9, "]", 0, true},     {0, 9, "[", 2, true},   // left past the end by a load
  };
  for (const Case& c : cases) {
    EditorHarness h;
    h.editor.currentLimb = static_cast<uint8_t>(c.limb);
    h.editor.referencePolygon[c.limb] = static_cast<uint8_t>(c.start);
    h.Press(c.keys);
    EXPECT_EQ(h.editor.referencePolygon[c.limb], c.reference) << c.keys << " from " << c.start;
    EXPECT_EQ(h.editor.referenceFlash, c.flash) << c.keys;
    if (c.flash) {
      EXPECT_EQ(h.editor.timers.flash.start, h.now);
    }
  }
}

// The readout takes limb 0's angles from frame 26, the harness's starting frame, as the Frames
// test shows when a from 26 gives LJUMPING (2). Values of 128 and above print without a sign.
TEST(ReferencePolygon, LimbAnglesReadoutIsUnsigned) {
  EditorHarness h;
  h.actor->pose[0][26] = {250, 3, 0};
  h.Press("\\");
  EXPECT_EQ(h.Message(), "alp: 250  bet: 3  gam: 0");
  h.actor->pose[0][26] = {255, 128, 7};
  h.Press("|");
  EXPECT_EQ(h.Message(), "alp: 255  bet: 128  gam: 7");
}

TEST(Modes, CycleForwardAndBackWithTheirMessages) {
  EditorHarness h;
  h.editor.editMode = kPositionLimb;
  h.editor.magnified = 0;
  const char* forward[] = {"now positioning model view", "now positioning point",
                           "now positioning poly", "now positioning animation",
                           "now positioning limbs"};
  const uint8_t modes[] = {kPositionView, kPositionPoint, kPositionPoly, kPositionAnim,
                           kPositionLimb};
  // Starting from limb mode, r runs through view, point, poly, anim and back to limb.
  for (int i = 0; i < 5; ++i) {
    h.Press("r");
    EXPECT_EQ(h.editor.editMode, modes[i]);
    EXPECT_EQ(h.Message(), forward[i]);
  }
  h.Press("R");
  EXPECT_EQ(h.editor.editMode, kPositionAnim);
  // R goes backwards: from anim through poly and point to view.
  h.Press("R R R");
  EXPECT_EQ(h.editor.editMode, kPositionView);
  h.editor.magnified = 1;
  // With magnification on, R from view wraps to limb, and r back to view names the magnified view.
  h.Press("R r");
  EXPECT_EQ(h.Message(), "now positioning magnified model view");
  // The point mode's message is followed by its second line.
  h.Press("r");
  EXPECT_EQ(h.editor.currentMessage, slot::kPositioningPoint);
  EXPECT_EQ(h.editor.status.slots[slot::kPositioningPoint].next, slot::kAnglesWholePolygon);
}

TEST(Frames, StepWrapAndLabel) {
  struct Case {
    int from;
    const char* keys;
    int to;
    const char* label;
  };
  // Frames where one animation ends and another begins print both names, and frame 51 wraps to 0
  // and back.
  const Case cases[] = {
      {11, "a", 12, "WALKING (12)"}, {12, "a", 13, "DUCKING"},
      {25, "a", 26, "LJUMPING (1)"}, {48, "a", 49, "RJUMPING (12) / RFALLING"},
      {27, "A", 26, "LJUMPING (1)"}, {14, "A", 13, "DUCKING"},
      {51, "a", 0, "STANDING"},  // wraps at both ends
      {0, "A", 51, "UNUSED"},        {36, "a", 37, "LJUMPING (12) / LFALLING"},
  };
  for (const Case& c : cases) {
    EditorHarness h;
    h.editor.currentFrame = static_cast<int8_t>(c.from);
    h.Press(c.keys);
    EXPECT_EQ(h.editor.currentFrame, c.to) << c.from << " " << c.keys;
    EXPECT_EQ(h.Message(), c.label) << c.from << " " << c.keys;
  }
  // Entering the animation mode afterwards shows the frame's label.
  EditorHarness h;
  h.editor.editMode = kPositionPoly;
  // a moves frame 26 to 27, and entering anim mode with r shows that frame's label.
  h.Press("a r");
  EXPECT_EQ(h.Message(), "LJUMPING (2)");
}

// The views-per-frame setting cycles through 5, 7 and 8 in both directions; F from 5 wraps to 8.
TEST(Frames, ViewsPerFrameCycleBothWays) {
  EditorHarness h;
  h.Press("f");
  EXPECT_EQ(h.editor.framesPerObject, 5);
  EXPECT_EQ(h.Message(), "set to five frames per object");
  h.Press("f");
  EXPECT_EQ(h.editor.framesPerObject, 7);
  EXPECT_EQ(h.Message(), "set to seven frames per object");
  h.Press("f");
  EXPECT_EQ(h.editor.framesPerObject, 8);
  EXPECT_EQ(h.Message(), "set to eight frames per object");
  h.Press("F");
  EXPECT_EQ(h.editor.framesPerObject, 7);
  h.Press("F");
  EXPECT_EQ(h.editor.framesPerObject, 5);
  h.Press("F");
  EXPECT_EQ(h.editor.framesPerObject, 8);
}

class FileKeys : public ::testing::Test {
 protected:
  // Copies the sample model into a fresh temporary folder, points dataDirectory at its prefix and
  // loads it, so each test saves and loads real files.
  void SetUp() override {
    testing::CopySample(dir_);
    h_.dataDirectory = temp_.Prefix();
    std::string error;
    ASSERT_TRUE(LoadActor(*h_.actor, *h_.textures, h_.dataDirectory, &error)) << error;
  }
  // A test may move the folder away under another name, which then goes too.
  void TearDown() override {
    // A test that renamed the folder leaves dir_ pointing at the new name, and only that folder is
    // removed here.
    if (dir_ != temp_.path()) std::filesystem::remove_all(dir_);
  }
  testing::TempFolder temp_{"filekeys"};
  std::filesystem::path dir_ = temp_.path();
  EditorHarness h_;
};

TEST_F(FileKeys, SaveThenLoadRoundTrips) {
  h_.actor->frameOffset[3].x = 1234;
  // A Session is built by hand so the test can read matchesFiles after HandleKey.
  Session session{*h_.actor, h_.editor, *h_.textures, h_.dataDirectory, h_.now, nullptr, {}};
  HandleKey(session, KeyEvent{'S', false, false});
  EXPECT_EQ(h_.Message(), "saved");
  EXPECT_TRUE(session.matchesFiles);
  const Actor saved = *h_.actor;
  h_.actor->frameOffset[3].x = 0;
  // Loading brings back 1234 from the saved files, and the whole actor must equal the saved copy.
  h_.Press("l");
  EXPECT_EQ(h_.Message(), "loaded");
  EXPECT_TRUE(*h_.actor == saved);
}

TEST_F(FileKeys, FailedSaveSaysSoAndKeepsTheOldFiles) {
  const std::string oldAnimation = testing::ReadWholeFile(dir_ / "animat.dat");
  // A file the save cannot replace (a folder in its place), even for root.
  std::filesystem::remove(dir_ / "hair.dat");
  std::filesystem::create_directory(dir_ / "hair.dat");
  // The unsaved change shows whether the save reached animat.dat.
  h_.actor->frameOffset[3].x = 1234;
  std::ostringstream errors;
  Session session{*h_.actor, h_.editor, *h_.textures, h_.dataDirectory, h_.now, &errors, {}};
  HandleKey(session, KeyEvent{'s', false, false});
  EXPECT_FALSE(session.matchesFiles);
  EXPECT_EQ(h_.editor.currentMessage, slot::kFileError);
  EXPECT_EQ(h_.Message(), "not saved: hair.dat");
  EXPECT_NE(errors.str().find("not saved"), std::string::npos);
  // animat.dat still holds its old contents after the failed save.
  EXPECT_EQ(testing::ReadWholeFile(dir_ / "animat.dat"), oldAnimation);
}

// A folder whose name holds ": " is not cut there on the status line.
TEST_F(FileKeys, TheStatusLineNamesTheFileWhateverTheFolderIsCalled) {
  // The folder is renamed to one containing ": ", and dataDirectory gets a trailing slash.
  const std::filesystem::path odd = dir_.parent_path() / (dir_.filename().string() + "co: lon");
  std::filesystem::remove_all(odd);
  std::filesystem::rename(dir_, odd);
  dir_ = odd;
  h_.dataDirectory = odd.string() + "/";
  std::filesystem::remove(dir_ / "hair.dat");
  std::filesystem::create_directory(dir_ / "hair.dat");
  h_.Press("S");
  EXPECT_EQ(h_.Message(), "not saved: hair.dat");
  {
    std::ofstream broken(dir_ / "head.dat", std::ios::trunc);
    broken << "4 0 0 50\n1 2\n";
  }
  h_.Press("L");
  // A load error names the file and the line where parsing stopped, even in this folder.
  EXPECT_EQ(h_.Message(), "not loaded: head.dat:3");
}

// Another editor saved the folder since this one loaded it: S refuses, asks for the model to be
// kept as a recovery copy, and a second S saves over.
TEST_F(FileKeys, ASaveOverAnotherProgramsSaveIsRefusedOnceAndKeepsTheModel) {
  // files records the state of the model files as this editor loaded them, and SaveActor then
  // changes them on disk behind it.
  ModelFiles files;
  std::string error;
  ASSERT_TRUE(LoadActor(*h_.actor, *h_.textures, h_.dataDirectory, &error, nullptr, &files));
  auto theirs = std::make_unique<Actor>(*h_.actor);
  theirs->frameOffset[5].x = 555;
  ASSERT_TRUE(SaveActor(*theirs, *h_.textures, h_.dataDirectory, &error)) << error;

  h_.actor->frameOffset[3].x = 1234;
  std::ostringstream errors;
  Session first{*h_.actor, h_.editor, *h_.textures, h_.dataDirectory, h_.now, &errors, {}};
  first.files = &files;
  // The first S finds the files changed, refuses, and asks the main loop to keep a recovery copy.
  HandleKey(first, KeyEvent{'S', false, false});
  EXPECT_FALSE(first.matchesFiles);
  EXPECT_TRUE(first.requests.keepRecovery);
  EXPECT_EQ(h_.Message(), "not saved: files changed; S overwrites");
  // Two lines go to the error stream: the refusal naming animat.dat, and the hint to press S
  // again.
  EXPECT_EQ(errors.str(), "kelvo: not saved: " + h_.dataDirectory +
                              "animat.dat: changed on disk since this editor loaded or saved the "
                              "model (another program saved it?); not saved over it\n"
                              "kelvo: press S again to save this editor's model over them\n");

  // A second S with the same ModelFiles saves over the other program's files and clears the
  // recovery request.
  Session second{*h_.actor, h_.editor, *h_.textures, h_.dataDirectory, h_.now, &errors, {}};
  second.files = &files;
  HandleKey(second, KeyEvent{'S', false, false});
  EXPECT_TRUE(second.matchesFiles);
  EXPECT_FALSE(second.requests.keepRecovery);
  EXPECT_EQ(h_.Message(), "saved");
}

TEST_F(FileKeys, FailedLoadKeepsTheActorAndSaysSo) {
  {
    std::ofstream broken(dir_ / "head.dat", std::ios::trunc);
    broken << "4 0 0 50\n1 2\n";
  }
  h_.actor->frameOffset[3].x = 1234;
  const Actor before = *h_.actor;
  std::ostringstream errors;
  Session session{*h_.actor, h_.editor, *h_.textures, h_.dataDirectory, h_.now, &errors, {}};
  HandleKey(session, KeyEvent{'L', false, false});
  EXPECT_TRUE(*h_.actor == before);
  EXPECT_EQ(h_.Message(), "not loaded: head.dat:3");  // the file and its line
  EXPECT_NE(errors.str().find("head.dat"), std::string::npos) << errors.str();
}

}  // namespace
}  // namespace kelvo
