// LoadActor and SaveActor on a data directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "../support/notice_stream.h"
#include "model/files.h"
#include "model_test_util.h"

namespace kelvo {
namespace {

// Builds actor.dat from the settings: seven lines of a label, a tab and a value, with the output
// name last, so a load reads back exactly the saved settings.
std::string ActorFileFor(const ActorSettings& s) {
  return "ModelViewZ\t" + std::to_string(s.modelViewZ) + "\nModelViewY\t" +
         std::to_string(s.modelViewY) + "\nFirst\t" + std::to_string(s.firstExportFrame) +
         "\nEnd\t" + std::to_string(s.endExportFrame) + "\nTile\t" +
         std::to_string(s.firstTileNumber) + "\nSlot\t" + std::to_string(s.firstTileSlot) +
         "\nOutput\t" + s.outputName.data() + "\n";
}

// Every file of a directory and its content.
std::map<std::string, std::string> Snapshot(const testing::TempFolder& dir) {
  // Keyed by file name, so two snapshots compare equal whatever the listing order; any entry that
  // is not a regular file is recorded as "<dir>", so a directory standing where a file was shows
  // up.
  std::map<std::string, std::string> files;
  // Lists only the folder's own entries, not those inside subfolders.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path(""))) {
    const std::string name = entry.path().filename().string();
    files[name] = entry.is_regular_file() ? test::ReadFile(entry.path().string()) : "<dir>";
  }
  return files;
}

// Compares whole tables, slots past each polygon count included, so it proves that a failed load
// changed nothing at all; FirstDifference ignores those slots.
bool SameActor(const Actor& a, const Actor& b) {
  return a.settings == b.settings && a.limbs == b.limbs && a.polygonCount == b.polygonCount &&
         a.kinds == b.kinds && a.polygons == b.polygons && a.descriptors == b.descriptors &&
         a.pose == b.pose && a.frameOffset == b.frameOffset;
}

class DataDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = test::RichActor(1);
    // A plain file name; the load test below shows that a path or an unfit name is refused.
    saved_->settings.outputName = {"out_0123.art"};
    std::string error;
    ASSERT_TRUE(SaveActor(*saved_, banks_, dir_.Prefix(), &error)) << error;
    // Written after the save, so actor.dat holds exactly the text ActorFileFor gives for the saved
    // settings.
    test::WriteFile(dir_.Path("actor.dat"), ActorFileFor(saved_->settings));
  }

  testing::TempFolder dir_;
  // Default banks, passed to every load and save of the fixture.
  TextureBanks banks_;
  // The Actor the folder was saved from, compared against each load.
  std::unique_ptr<Actor> saved_;
};

TEST_F(DataDirectory, SaveThenLoadReproducesEveryValue) {
  auto loaded = std::make_unique<Actor>();
  std::string error;
  ASSERT_TRUE(LoadActor(*loaded, banks_, dir_.Prefix(), &error)) << error;
  // An empty string means no difference in any field the files carry.
  EXPECT_EQ(test::FirstDifference(*saved_, *loaded), "");

  // A second save of what was loaded writes the same bytes.
  const auto before = Snapshot(dir_);
  ASSERT_TRUE(SaveActor(*loaded, banks_, dir_.Prefix(), &error)) << error;
  // Equal snapshots mean the same names and the same bytes, so the save left no temporary file
  // behind.
  EXPECT_EQ(Snapshot(dir_), before) << "same files, no temporaries left";
  EXPECT_EQ(before.size(), 20u);
  EXPECT_EQ(before.at("waist.dat").substr(0, 2), "1 ") << "Waist holds 1 + 13 * 3 polygons";
  // RichActor gives one limb no polygons, and a limb with none is saved as an empty file.
  EXPECT_EQ(before.at("llr.dat"), "") << "Right Calf has none";
}

TEST_F(DataDirectory, FailedLoadNamesTheProblemAndLeavesTheActorUntouched) {
  std::string full;
  for (int j = 0; j < 128; ++j) full += "1 0 0 0\n0\t0\t0\tC0\n0\t0\t0\n";
  std::string cutGun = test::ReadFile(dir_.Path("gun.dat"));
  // Cut 4 bytes short, so the file ends before what it last held is complete; only the file-name
  // start of the message is checked.
  cutGun.resize(cutGun.size() - 4);
  std::string badDefines = test::ReadFile(dir_.Path("defines.dat"));
  const size_t line4 = badDefines.find("R_Hand\t") + 7;
  badDefines.replace(line4, badDefines.find(',', line4) - line4, "x");
  struct Case {
    const char* file;
    std::string content;  // "" removes the file
    std::string message;
  };
  const Case cases[] = {
      {"defines.dat", "", "defines.dat: cannot open: No such file or directory"},
      {"head.dat", "", "head.dat: cannot open: No such file or directory"},
      {"defines.dat", badDefines,
       "defines.dat:4: expected a number for the JointOffset x of Right Hand, found \"x,\""},
      {"animat.dat", "anim_0 1,2,3\n", "animat.dat:2: file ends early, expected the line of Chest"},
      {"head.dat", full, "head.dat:382: more than 127 polygons"},
      {"gun.dat", cutGun, "gun.dat:"},
      {"hair.dat", "4 2 12 0\n", "hair.dat:1: texture number 12 of polygon 0 is outside 0..9"},
      {"hair.dat", "6 0 0 0\n", "hair.dat:1: point count 6 of polygon 0 is outside 1..4"},
      {"actor.dat", test::ActorFileText("tiles00200.art"), "actor.dat:7: output file name"},
      {"actor.dat", test::ActorFileText("/tmp/x.art"), "must be a plain file name"},
  };
  for (const Case& c : cases) {
    testing::TempFolder dir;
    // Each case gets a fresh copy of the fixture's files, so the change one case makes never
    // reaches the next.
    for (const auto& [name, content] : Snapshot(dir_)) test::WriteFile(dir.Path(name), content);
    if (c.content.empty()) {
      std::filesystem::remove(dir.Path(c.file));
    } else {
      test::WriteFile(dir.Path(c.file), c.content);
    }
    // The load target differs from the saved Actor, so any value a failed load wrote would show
    // against the copy.
    auto actor = test::RichActor(7);
    const auto before = std::make_unique<Actor>(*actor);
    std::string error;
    EXPECT_FALSE(LoadActor(*actor, banks_, dir.Prefix(), &error)) << c.file;
    // rfind with position 0 matches only at the start, so this checks that the message begins with
    // the folder's prefix.
    EXPECT_EQ(error.rfind(dir.Prefix(), 0), 0u) << error;
    // Only a part of the message is matched, so each case gives what matters and not every word.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_TRUE(SameActor(*actor, *before)) << c.file;
  }
}

TEST_F(DataDirectory, AMeshListEndedByTextLoadsAndSaysSo) {
  // A hand-edited hair.dat with a closing line; the Polygons before it are the saved ones.
  const std::string hair = test::ReadFile(dir_.Path("hair.dat"));
  const auto endLine = 1 + std::count(hair.begin(), hair.end(), '\n');
  test::WriteFile(dir_.Path("hair.dat"), hair + "end\nnotes 1 2 3\n");
  auto loaded = std::make_unique<Actor>();
  // Prefilled, to show that LoadActor appends its warnings rather than replacing the vector.
  std::vector<std::string> warnings{"kept"};
  std::string error;
  ASSERT_TRUE(LoadActor(*loaded, banks_, dir_.Prefix(), &error, &warnings)) << error;
  // The polygons before the closing line are exactly the saved ones.
  EXPECT_EQ(test::FirstDifference(*saved_, *loaded), "");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "kept") << "appended to what the caller had";
  EXPECT_EQ(warnings[1], dir_.Path("hair.dat") + ":" + std::to_string(endLine) +
                             ": the polygon list ends at \"end\", which is not a number; the rest "
                             "of the file is ignored");

  // A load that fails hands over no warning with the Actor it did not load.
  std::filesystem::remove(dir_.Path("gun.dat"));
  // hair.dat still carries its closing line, yet the failed load must leave the vector empty.
  warnings.clear();
  EXPECT_FALSE(LoadActor(*loaded, banks_, dir_.Prefix(), &error, &warnings));
  EXPECT_TRUE(warnings.empty());
}

TEST_F(DataDirectory, FailedSaveLeavesEveryOldFileWhole) {
  const auto before = Snapshot(dir_);
  auto changed = test::RichActor(2);
  std::string error;

  // A directory where a mesh file belongs: found before anything is replaced.
  std::filesystem::remove(dir_.Path("hair.dat"));
  // A directory in place of hair.dat; the save must find it before it replaces any file.
  std::filesystem::create_directory(dir_.Path("hair.dat"));
  EXPECT_FALSE(SaveActor(*changed, banks_, dir_.Prefix(), &error));
  EXPECT_EQ(error, dir_.Path("hair.dat") + ": cannot write: not a regular file");
  auto after = Snapshot(dir_);
  EXPECT_EQ(after.at("hair.dat"), "<dir>");
  // Apart from hair.dat, which is now a directory, every file must be as before.
  after["hair.dat"] = before.at("hair.dat");
  EXPECT_EQ(after, before) << "old files whole, no temporaries left";

  // A polygon that could not be read back: nothing is written at all.
  changed->polygons[16][0].pointCount = 5;
  EXPECT_FALSE(SaveActor(*changed, banks_, dir_.Prefix(), &error));
  EXPECT_EQ(error, dir_.Prefix() + "gun.dat: polygon 0 has 5 points, it cannot be saved");

  // A data directory that does not exist.
  EXPECT_FALSE(SaveActor(*saved_, banks_, dir_.Prefix() + "missing/", &error));
  // The error names defines.dat inside the folder that does not exist.
  EXPECT_EQ(error, dir_.Prefix() + "missing/defines.dat: cannot write: No such file or directory");
}

// Two editors on one folder: a save that finds the files changed since this program's load or
// save refuses, names them, and lets a second save go over exactly those files.
TEST_F(DataDirectory, ASaveNeverDestroysAnotherProgramsSaveUnasked) {
  auto mine = std::make_unique<Actor>();
  // Records what this editor's load and saves found on disk; each later save given it compares the
  // folder against it.
  ModelFiles files;
  std::string error;
  ASSERT_TRUE(LoadActor(*mine, banks_, dir_.Prefix(), &error, nullptr, &files)) << error;
  // Nothing on disk changed since the load, so the save goes through.
  ASSERT_TRUE(SaveActor(*mine, banks_, dir_.Prefix(), &error, &files)) << "nothing changed";

  // Another program saves a different model; the same bytes again would change nothing.
  ASSERT_TRUE(SaveActor(*saved_, banks_, dir_.Prefix(), &error)) << error;
  // The other program wrote the very bytes this editor loaded, so the folder does not count as
  // changed.
  ASSERT_TRUE(SaveActor(*mine, banks_, dir_.Prefix(), &error, &files)) << "the same bytes";
  auto theirs = test::RichActor(2);
  ASSERT_TRUE(SaveActor(*theirs, banks_, dir_.Prefix(), &error)) << error;
  const auto theirFiles = Snapshot(dir_);

  // A change of this editor's own, so its save would write new bytes over the other program's
  // files.
  mine->frameOffset[0].x = 77;
  EXPECT_FALSE(SaveActor(*mine, banks_, dir_.Prefix(), &error, &files));
  EXPECT_TRUE(files.refusedChanged);
  // The error names the first changed file and counts the rest.
  EXPECT_TRUE(error.starts_with(dir_.Prefix() + "defines.dat (and ")) << error;
  EXPECT_TRUE(error.ends_with(
      " more of the model's files): changed on disk since this editor loaded or saved the model "
      "(another program saved it?); not saved over it"))
      << error;
  // The refused save wrote nothing: the folder still holds the other program's files.
  EXPECT_EQ(Snapshot(dir_), theirFiles);

  // Changed again meanwhile: refused again. Then a second save goes over what it was told of.
  test::WriteFile(dir_.Path("gun.dat"), "");
  EXPECT_FALSE(SaveActor(*mine, banks_, dir_.Prefix(), &error, &files));
  EXPECT_TRUE(files.refusedChanged);
  // This save follows a refusal that saw the folder as it now stands, so it goes over those files
  // and clears refusedChanged.
  ASSERT_TRUE(SaveActor(*mine, banks_, dir_.Prefix(), &error, &files)) << error;
  EXPECT_FALSE(files.refusedChanged);
  auto loaded = std::make_unique<Actor>();
  ASSERT_TRUE(LoadActor(*loaded, banks_, dir_.Prefix(), &error)) << error;
  EXPECT_EQ(loaded->frameOffset[0].x, 77);
  // The record was updated by the save itself, so the next save finds nothing changed.
  ASSERT_TRUE(SaveActor(*mine, banks_, dir_.Prefix(), &error, &files)) << "its own save is known";
}

// A load waits while another program saves the folder, and says so; a save waits for loads.
TEST_F(DataDirectory, LoadsAndSavesWaitForTheFolder) {
  std::string error;
  // Another lock holder saving the folder; loads and saves given ModelFiles must wait for it.
  FolderLock other;
  ASSERT_TRUE(other.Take(dir_.Prefix(), FolderUse::kWrite, {}, &error)) << error;
  auto actor = std::make_unique<Actor>();
  ModelFiles files;
  testing::NoticeStream notices;
  // A wait of 0 gives up at once, as the message's "after 0 s" shows; notices collects what the
  // wait reports.
  files.wait = {0, &notices};
  EXPECT_FALSE(LoadActor(*actor, banks_, dir_.Prefix(), &error, nullptr, &files));
  // The folder's path is the prefix without its trailing separator.
  const std::string folder = dir_.Prefix().substr(0, dir_.Prefix().size() - 1);
  EXPECT_EQ(error, folder +
                       ": another program is still saving the model in this folder after 0 s; "
                       "gave up waiting");
  // Giving up at once reports no wait on the notices.
  EXPECT_EQ(notices.str(), "");
  EXPECT_FALSE(SaveActor(*saved_, banks_, dir_.Prefix(), &error, &files));
  EXPECT_TRUE(error.ends_with("gave up waiting")) << error;
  const auto before = Snapshot(dir_);

  // Releases the lock only after the load has said it is waiting, so the load below must wait and
  // then succeed.
  std::thread finish([&other, &notices] {
    notices.WaitFor("waiting for it to finish");
    other.Release();
  });
  // A longer wait, so the load can outlast the lock.
  files.wait = {10000, &notices};
  const bool loaded = LoadActor(*actor, banks_, dir_.Prefix(), &error, nullptr, &files);
  // Joined before any ASSERT can return, because the thread refers to locals of this test.
  finish.join();
  ASSERT_TRUE(loaded) << error;
  EXPECT_NE(notices.str().find("waiting for it to finish"), std::string::npos) << notices.str();
  // The save that gave up left the folder exactly as before.
  EXPECT_EQ(Snapshot(dir_), before) << "a save that gave up wrote nothing, left nothing";
}

TEST(SaveActor, NewFileKeepsTheOldFilesPermissions) {
  testing::TempFolder dir;
  test::WriteFile(dir.Path("head.dat"), "");
  // A mode other than the usual default, so keeping it can be told apart from making a fresh file.
  std::filesystem::permissions(dir.Path("head.dat"), std::filesystem::perms(0640));
  auto actor = std::make_unique<Actor>();
  std::string error;
  // An empty Actor saves an empty head.dat as a new file in place of the old one, and that new
  // file must take the old file's mode rather than one from the umask.
  ASSERT_TRUE(SaveActor(*actor, TextureBanks{}, dir.Prefix(), &error)) << error;
  EXPECT_EQ(std::filesystem::status(dir.Path("head.dat")).permissions(),
            std::filesystem::perms(0640));
}

}  // namespace
}  // namespace kelvo
