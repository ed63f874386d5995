// Whole editing sessions as a user runs them: scripted keys on a copy of the sample, saved, read
// back and exported; and what Esc does with changes that were not saved.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "../support/temp_folder.h"
#include "app/program.h"
#include "model/files.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

class EditingSession : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "model");
    fs::create_directories(root_ / "state");
    testing::CopySample(root_ / "model");
    model_ = (root_ / "model").string();
  }

  // Runs the program with `words` (after the program name) in the folder `cwd`.
  int Run(std::vector<std::string> words, const fs::path& cwd) {
    const testing::ScopedWorkingDirectory here(cwd);
    std::vector<const char*> argv = {"kelvo"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    Services services = DefaultServices();
    out_.str("");
    errors_.str("");
    services.out = &out_;
    services.errors = &errors_;
    return RunProgram(static_cast<int>(argv.size()), argv.data(), services);
  }
  int Edit(const std::string& keys) {
    return Run({"--keys", keys, "--clock-step", "10", model_}, root_ / "edit");
  }
  std::string ExportOf(const std::string& dataDirectory, const std::string& name) {
    EXPECT_EQ(Run({"-automake", dataDirectory}, root_ / name), 1) << errors_.str();
    return testing::ReadWholeFile(root_ / name / "tiles020.art");
  }
  std::unique_ptr<Actor> Load(const std::string& dataDirectory) {
    auto actor = std::make_unique<Actor>();
    auto textures = std::make_unique<TextureBanks>();
    std::string error;
    EXPECT_TRUE(LoadActor(*actor, *textures, dataDirectory + "/", &error)) << error;
    return actor;
  }
  std::vector<fs::path> Recovered() {
    std::vector<fs::path> found;
    if (fs::exists(root_ / "state" / "kelvo"))
      for (const auto& entry : fs::directory_iterator(root_ / "state" / "kelvo"))
        found.push_back(entry.path());
    return found;
  }

  testing::TempFolder temp_{"session"};
  const fs::path root_ = temp_.path();
  // Unsaved work goes to a recovery folder under here, never into the user's home.
  testing::ScopedEnvironment state_{"XDG_STATE_HOME", (root_ / "state").string()};
  std::string model_;
  std::ostringstream out_, errors_;
};

// Pose a limb, type a point value, copy a frame, save: the files read back as edited, a second
// save changes no byte, and the export shows the change.
TEST_F(EditingSession, PoseTypeCopySaveReloadExport) {
  const std::string before = ExportOf(model_, "export-before");
  const auto original = Load(model_);
  // PositionLimb, Right Bicep, joint 10 left; cell (0,0) of its polygon := 42; frame 27 := 26.
  ASSERT_EQ(Edit("R > S+Left Del 4 2 a X S"), 1) << errors_.str();
  const auto saved = Load(model_);
  EXPECT_EQ(saved->limbs[1].joint.x, original->limbs[1].joint.x - 10);
  EXPECT_EQ(saved->limbs[7].joint.x, -saved->limbs[1].joint.x);
  EXPECT_EQ(saved->polygons[1][0].points[0][0], 42);
  for (int limb = 0; limb < kLimbCount; ++limb)
    EXPECT_EQ(saved->pose[limb][27], original->pose[limb][26]) << limb;
  EXPECT_EQ(saved->frameOffset[27], original->frameOffset[26]);
  EXPECT_TRUE(Recovered().empty());  // everything was saved

  const std::string defines = testing::ReadWholeFile(root_ / "model" / "defines.dat");
  const std::string animation = testing::ReadWholeFile(root_ / "model" / "animat.dat");
  ASSERT_EQ(Edit("S"), 1);
  EXPECT_EQ(testing::ReadWholeFile(root_ / "model" / "defines.dat"), defines);
  EXPECT_EQ(testing::ReadWholeFile(root_ / "model" / "animat.dat"), animation);

  const std::string after = ExportOf(model_, "export-after");
  EXPECT_FALSE(after.empty());
  EXPECT_NE(after, before);
}

// Build in Right Bicep: a new square, textured, mirrored to Left Bicep, bridged; saved, read back
// and exported.
TEST_F(EditingSession, BuildMirrorBridgeSaveReloadExport) {
  const auto original = Load(model_);
  const int right = original->polygonCount[1];
  const int left = original->polygonCount[7];
  ASSERT_EQ(Edit("> N T m j S"), 1) << errors_.str();
  const auto saved = Load(model_);
  EXPECT_EQ(saved->polygonCount[1], right + 2);  // the square and the bridge
  EXPECT_EQ(saved->polygonCount[7], left + 1);   // the mirror image
  EXPECT_EQ(saved->kinds[1][right], kTextured16);
  EXPECT_EQ(saved->kinds[7][left], kTextured16);
  EXPECT_EQ(saved->polygons[7][left].points[0][0], 50);  // x of (-50, -50, -250) negated
  EXPECT_EQ(saved->kinds[1][right + 1], kShaded);
  EXPECT_FALSE(ExportOf(model_, "export").empty());
}

// Esc with unsaved changes keeps them in a folder that opens as a model; the data files are
// untouched.
TEST_F(EditingSession, EscKeepsUnsavedChangesApart) {
  const std::string defines = testing::ReadWholeFile(root_ / "model" / "defines.dat");
  ASSERT_EQ(Edit("R > S+Left"), 1) << errors_.str();
  EXPECT_EQ(testing::ReadWholeFile(root_ / "model" / "defines.dat"), defines);
  const std::vector<fs::path> found = Recovered();
  ASSERT_EQ(found.size(), 1u) << errors_.str();
  EXPECT_NE(errors_.str().find("kelvo " + found[0].string()), std::string::npos) << errors_.str();
  const auto kept = Load(found[0].string());
  const auto original = Load(model_);
  EXPECT_EQ(kept->limbs[1].joint.x, original->limbs[1].joint.x - 10);
  // It opens as it is: the export runs from it.
  EXPECT_FALSE(ExportOf(found[0].string(), "export-kept").empty());

  // No change, nothing kept.
  ASSERT_EQ(Edit("r r a A"), 1);
  EXPECT_EQ(Recovered().size(), 1u);
}

// An animation of the model's own, not saved: Esc keeps it in the recovery copy, which opens
// with it; taken back by undo, the model is its files again and nothing is kept.
TEST_F(EditingSession, EscKeepsAnUnsavedAnimationOfItsOwn) {
  ASSERT_EQ(Edit("Ctrl+N Ctrl+Ins Ctrl+R D I E Enter"), 1) << errors_.str();
  EXPECT_FALSE(fs::exists(root_ / "model" / "animations.txt"));
  const std::vector<fs::path> found = Recovered();
  ASSERT_EQ(found.size(), 1u) << errors_.str();
  const auto kept = Load(found[0].string());
  ASSERT_EQ(kept->custom.count, 1);
  EXPECT_STREQ(kept->custom.list[0].name.data(), "DIE");
  EXPECT_EQ(kept->custom.list[0].frames, 2);

  ASSERT_EQ(Edit("Ctrl+N Ctrl+Z"), 1) << errors_.str();
  EXPECT_EQ(Recovered().size(), 1u);
}

// A whole session of every kind of change, a load among them, undone key by key back to its
// start: the save writes the sample's files byte for byte, and Esc keeps nothing.
TEST_F(EditingSession, UndoneToItsStartSavesTheSampleAgain) {
  const fs::path sample = fs::path(KELVO_SOURCE_DIR) / "data" / "sample";
  ASSERT_EQ(Edit("> . . D N 5 7 r S+Right*3 R S+Ins X Y q i T # ' ~ L > j a a X M O . U / "
                 "Ctrl+Z*60 S"),
            1)
      << errors_.str();
  for (const auto& entry : fs::directory_iterator(sample)) {
    EXPECT_EQ(testing::ReadWholeFile(root_ / "model" / entry.path().filename()),
              testing::ReadWholeFile(entry.path()))
        << entry.path().filename();
  }
  // Only L kept a copy: of the edits it would have replaced. Esc had nothing left to keep.
  ASSERT_EQ(Recovered().size(), 1u);
  EXPECT_NE(errors_.str().find("the model had unsaved changes before L read its files; they are "
                               "kept in " +
                               Recovered()[0].string()),
            std::string::npos)
      << errors_.str();
  fs::remove_all(Recovered()[0]);

  // Redo after undo brings the session back; Esc then keeps it.
  ASSERT_EQ(Edit("> D N Ctrl+Z Ctrl+Z Ctrl+Y Ctrl+Shift+Z"), 1) << errors_.str();
  ASSERT_EQ(Recovered().size(), 1u);
  const auto kept = Load(Recovered()[0].string());
  const auto original = Load(model_);
  EXPECT_EQ(kept->polygonCount[1], original->polygonCount[1]);  // one deleted, one added
  EXPECT_FALSE(kept->polygons[1][original->polygonCount[1] - 1] ==
               original->polygons[1][original->polygonCount[1] - 1]);
}

// Undoing back to what was saved leaves nothing unsaved; undoing past it does.
TEST_F(EditingSession, UnsavedFollowsTheModelThroughUndo) {
  ASSERT_EQ(Edit("> N S D Ctrl+Z"), 1) << errors_.str();
  EXPECT_TRUE(Recovered().empty());
  ASSERT_EQ(Edit("> N S Ctrl+Z"), 1) << errors_.str();
  EXPECT_EQ(Recovered().size(), 1u);
}

// The help takes the keys while it is up: the key that closes it does nothing else.
TEST_F(EditingSession, KeysThatCloseTheHelpDoNothingElse) {
  const std::string mesh = testing::ReadWholeFile(root_ / "model" / "uar.dat");
  ASSERT_EQ(Edit("> F1 D F1 F1 PgDn N F1 Up Esc S"), 1) << errors_.str();
  EXPECT_EQ(testing::ReadWholeFile(root_ / "model" / "uar.dat"), mesh);
  EXPECT_TRUE(Recovered().empty());
}

// E says on standard error what it wrote, with the file's full path.
TEST_F(EditingSession, ExportKeySaysWhereItsFileWent) {
  ASSERT_EQ(Edit("E"), 1) << errors_.str();
  const std::string full = (fs::canonical(root_ / "edit") / "tiles020.art").string();
  EXPECT_NE(errors_.str().find("kelvo: wrote "), std::string::npos) << errors_.str();
  EXPECT_NE(errors_.str().find(") to " + full + "\n"), std::string::npos) << errors_.str();
  EXPECT_EQ(out_.str().find("kelvo: wrote"), std::string::npos);
}

}  // namespace
}  // namespace kelvo
