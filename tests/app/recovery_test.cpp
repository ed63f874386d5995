// Where a recovery copy may go, in order, and what is said about it.
#include "app/recovery.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// Sets (or unsets) an environment variable for one scope.
class ScopedEnv {
 public:
  // Saves the variable's current value, if any, before changing it, so the destructor can put it
  // back; a null value unsets the variable for the scope.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Restores the saved value, or unsets the variable if it had none; name_ is the caller's
  // pointer, not a copy, so that string must outlive this object.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Moves the process into another working folder for one scope and returns to the folder it left
// when destroyed.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const fs::path& to) : old_(fs::current_path()) {
    fs::current_path(to);
  }
  ~ScopedCurrentFolder() { fs::current_path(old_); }

 private:
  fs::path old_;
};

TEST(RecoveryPlaces, StateFolderThenBesideTheModelThenHereThenTheTemporaryFolder) {
  // The process id keeps this folder apart from those of other test processes running at the same
  // time.
  const fs::path root = fs::temp_directory_path() / ("kelvo-places-" + std::to_string(::getpid()));
  fs::create_directories(root / "work" / "models" / "soldier");
  ScopedCurrentFolder here(root / "work");
  // XDG_STATE_HOME "/state" should give the parent "/state/kelvo", and the trailing slash of
  // TMPDIR "/scratch/" should be dropped to give "/scratch".
  ScopedEnv state("XDG_STATE_HOME", "/state");
  ScopedEnv temporary("TMPDIR", "/scratch/");

  // The model path ends in a slash, yet the place beside it still takes its name from "soldier".
  std::vector<RecoveryPlace> places = RecoveryPlaces("models/soldier/");
  ASSERT_EQ(places.size(), 4u);
  EXPECT_EQ(places[0].label, "in the state folder");
  EXPECT_EQ(places[0].parent, "/state/kelvo");
  // The state folder may be created if it is missing, but the folder beside the model must already
  // exist.
  EXPECT_TRUE(places[0].makeParent);
  EXPECT_TRUE(places[0].stem.starts_with("unsaved-")) << places[0].stem;
  EXPECT_EQ(places[1].label, "beside the model folder");
  EXPECT_EQ(places[1].parent, (root / "work" / "models").string());
  EXPECT_TRUE(places[1].stem.starts_with("soldier-unsaved-")) << places[1].stem;
  EXPECT_FALSE(places[1].makeParent);
  EXPECT_EQ(places[2].label, "in the current folder");
  EXPECT_EQ(places[2].parent, (root / "work").string());
  EXPECT_EQ(places[3].label, "in the temporary folder");
  EXPECT_EQ(places[3].parent, "/scratch");
  EXPECT_TRUE(places[3].stem.starts_with("kelvo-unsaved-")) << places[3].stem;

  // A model in the current folder: beside it is the current folder's parent. A model just
  // below it: beside it is the current folder, which is not tried twice.
  places = RecoveryPlaces("");
  ASSERT_EQ(places.size(), 4u);
  // For a model path of "" the model is the current folder, so the place beside it is root and its
  // stem comes from the name "work".
  EXPECT_EQ(places[1].parent, root.string());
  EXPECT_TRUE(places[1].stem.starts_with("work-unsaved-")) << places[1].stem;
  fs::create_directories(root / "work" / "mine");
  places = RecoveryPlaces("mine");
  // For "mine", beside the model is the current folder itself, so that place appears once and only
  // three places remain.
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[1].parent, (root / "work").string());
  EXPECT_EQ(places[2].label, "in the temporary folder");
  fs::remove_all(root);
}

// With no state, home or temp variables set, the first place has an empty parent and only a
// reason, and the temporary folder falls back to "/tmp".
TEST(RecoveryPlaces, WithoutHomeTheStateFolderSaysWhy) {
  ScopedEnv state("XDG_STATE_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  ScopedEnv temporary("TMPDIR", nullptr);
  const std::vector<RecoveryPlace> places = RecoveryPlaces("/");
  ASSERT_GE(places.size(), 3u);
  EXPECT_EQ(places[0].parent, "");
  EXPECT_EQ(places[0].why, "neither XDG_STATE_HOME nor HOME is set");
  EXPECT_EQ(places[1].parent, "/");
  // The model "/" has no name, so the place beside it takes the "kelvo-unsaved-" stem.
  EXPECT_TRUE(places[1].stem.starts_with("kelvo-unsaved-")) << places[1].stem;
  EXPECT_EQ(places.back().parent, "/tmp");
}

TEST(RecoveryNotice, SaysWhereAndWhyTheFirstPlacesCouldNot) {
  RecoveryOutcome first{true, "/s/kelvo/unsaved-1", "in the state folder", {}};
  EXPECT_EQ(RecoveryNotice("the model had unsaved changes", first),
            "the model had unsaved changes; they are kept in /s/kelvo/unsaved-1\n"
            "  open them with: kelvo /s/kelvo/unsaved-1");
  // Once an earlier place has failed, the notice names the place used and lists each reason; a
  // path with a space is quoted in the open command.
  RecoveryOutcome later{true,
                        "/m/co: lon-unsaved-1",
                        "beside the model folder",
                        {"not in the state folder: /s/kelvo: Not a directory"}};
  EXPECT_EQ(RecoveryNotice("the model had unsaved changes", later),
            "the model had unsaved changes; they are kept beside the model folder, in "
            "/m/co: lon-unsaved-1\n"
            "  not in the state folder: /s/kelvo: Not a directory\n"
            "  open them with: kelvo '/m/co: lon-unsaved-1'");
  // A failed outcome has no path or label, and the notice lists every reason without an open
  // command.
  RecoveryOutcome none{
      false, "", "", {"not in the state folder: a", "not in the current folder: b"}};
  EXPECT_EQ(RecoveryNotice("the model had unsaved changes", none),
            "the model had unsaved changes and they could not be kept anywhere:\n"
            "  not in the state folder: a\n"
            "  not in the current folder: b");
}

}  // namespace
}  // namespace kelvo
