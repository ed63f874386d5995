/*
 * These tests cover the sample copy behind --new. CopySample copies the files that ModelFileNames
 * names from data/sample into a folder. The tests check that the copy matches byte for byte, that
 * the model readers can load it, and that new files get the usual permissions. Snapshot records
 * the temporary folder before and after each refusal or failed write, so the tests can prove
 * nothing was added, removed or changed. Other tests run the whole program with --new, parse the
 * option's folder, and check how ShellWord quotes that folder for the printed hint.
 */
#include "app/new_actor.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

#include "../support/temp_folder.h"
#include "app/command_line.h"
#include "app/program.h"
#include "model/files.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// The sample in the source tree; most tests read it directly, and a --new run is expected to name
// this same path in its message.
const std::string kSample = std::string(KELVO_SOURCE_DIR) + "/data/sample";

std::string ReadAll(const fs::path& path) {
  return testing::ReadWholeFile(path);
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every entry under `root` with its kind and, for files and links, what it holds.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  // Keys are paths relative to the root, and the map keeps them sorted, so two snapshots are equal
  // only if no entry was added, removed or changed. The iterator does not descend through
  // directory links, so a link is recorded by its target text, and a dangling link is still
  // listed.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_symlink()) {
      entries[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      entries[name] = "file " + ReadAll(entry.path());
    } else {
      entries[name] = entry.is_directory() ? "folder" : "other";
    }
  }
  return entries;
}

// The folder holds exactly the sample's model files, byte for byte, and they load.
void ExpectTheSampleIn(const fs::path& folder) {
  for (const std::string& name : ModelFileNames()) {
    EXPECT_EQ(ReadAll(folder / name), ReadAll(fs::path(kSample) / name)) << name;
  }
  // The entry count makes any extra file in the folder fail the check, so callers remove their own
  // files first, as the test with notes.txt does.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
            static_cast<long>(ModelFileNames().size()));
  TextureBanks textures;
  Palette palette;
  auto actor = std::make_unique<Actor>();
  std::string error;
  const std::string data = folder.string() + "/";
  // The paths are built by joining with a trailing slash; the test expects LoadTextures to return
  // 1 for the sample's texture file.
  EXPECT_EQ(LoadTextures(textures, data + "tiles014.art"), 1);
  EXPECT_TRUE(ReadPalette(palette, data + "palette.dat", &error)) << error;
  EXPECT_TRUE(LoadActor(*actor, textures, data, &error)) << error;
}

TEST(NewActor, TheModelFilesAreTheOnesADataDirectoryHolds) {
  const std::vector<std::string> names = ModelFileNames();
  // Each listed name must exist as a regular file in the sample, so every copy has a source.
  ASSERT_EQ(names.size(), 22u);
  for (const std::string& name : names) {
    EXPECT_TRUE(fs::is_regular_file(fs::path(kSample) / name)) << name;
  }
}

TEST(NewActor, CopiesTheSampleIntoANewFolderMakingItsParents) {
  const testing::TempFolder temp("new");
  // Two parent folders above the target do not exist yet; CopySample must create them.
  const fs::path folder = temp.path() / "actors" / "new" / "soldier";
  std::string error;
  ASSERT_TRUE(CopySample(kSample, folder.string(), &error)) << error;
  ExpectTheSampleIn(folder);
  // New files get the usual permissions, not a temporary file's private ones.
  struct stat info {};
  ASSERT_EQ(::stat((folder / "body.dat").c_str(), &info), 0);
  // The umask can only be read by setting it, so it is set to 0 and then put back at once. With a
  // mask of 022, a new file must have mode 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(NewActor, UsesAnExistingFolderAndKeepsWhatElseIsInIt) {
  // Runs the same case with and without a trailing slash on the folder name.
  for (const char* suffix : {"", "/"}) {
    const testing::TempFolder temp("new");
    const fs::path folder = temp.path() / "soldier";
    fs::create_directory(folder);
    WriteText(folder / "notes.txt", "mine");
    std::string error;
    ASSERT_TRUE(CopySample(kSample, folder.string() + suffix, &error)) << error;
    EXPECT_EQ(ReadAll(folder / "notes.txt"), "mine");
    fs::remove(folder / "notes.txt");
    ExpectTheSampleIn(folder);
  }
}

TEST(NewActor, RefusalsChangeNothing) {
  struct Case {
    const char* what;
    // Prepares the temporary folder; returns the folder to copy into.
    std::function<fs::path(const fs::path& temp, fs::path& sample)> setUp;
    const char* says;
  };
  // For each case, setUp prepares the temporary folder. The copy must then fail, its error must
  // contain the case's text, and the folder's snapshot must be the same as before.
  const Case cases[] = {
      {"a model file already there",
       [](const fs::path& t, fs::path&) {
         fs::create_directory(t / "d");
         WriteText(t / "d" / "body.dat", "mine");
         return t / "d";
       },
       "/d/body.dat: already exists; kelvo --new never overwrites a file, so it copied nothing"},
      {"a model file's name taken by a dangling link",
       [](const fs::path& t, fs::path&) {
         fs::create_directory(t / "d");
         // The link points to a path that does not exist, so an existence check that follows links
         // would miss it, yet the name is taken.
         fs::create_symlink(t / "nowhere", t / "d" / "gun.dat");
         return t / "d";
       },
       "/d/gun.dat: already exists"},
      {"a file as the folder",
       [](const fs::path& t, fs::path&) {
         WriteText(t / "d", "a file");
         return t / "d";
       },
       "/d: exists and is not a folder"},
      {"a link to a folder elsewhere",
       [](const fs::path& t, fs::path&) {
         fs::create_directory(t / "elsewhere");
         // A link to a real folder is refused as well, and nothing is written through it into
         // "elsewhere".
         fs::create_directory_symlink(t / "elsewhere", t / "d");
         return t / "d";
       },
       "/d: is a symbolic link"},
      {"a dangling link as the folder",
       [](const fs::path& t, fs::path&) {
         fs::create_symlink(t / "nowhere", t / "d");
         return t / "d";
       },
       "/d: is a symbolic link"},
      {"a file where a parent folder should be",
       [](const fs::path& t, fs::path&) {
         WriteText(t / "f", "a file");
         // The parent is a regular file, so the folder cannot be made, and the system's "Not a
         // directory" text appears in the error.
         return t / "f" / "d";
       },
       "/f/d: Not a directory"},
      {"a sample with a file missing",
       [](const fs::path& t, fs::path& sample) {
         fs::copy(kSample, t / "sample");
         fs::remove(t / "sample" / "head.dat");
         // The case sets the sample path through the out parameter, so CopySample reads this
         // changed copy instead of the source sample.
         sample = t / "sample";
         return t / "new" / "d";
       },
       "/sample/head.dat: cannot open: No such file or directory"},
      {"a sample with a FIFO for a file",
       [](const fs::path& t, fs::path& sample) {
         fs::copy(kSample, t / "sample");
         fs::remove(t / "sample" / "animat.dat");
         // The expected message shows the FIFO is refused as not a regular file, and the snapshot
         // shows no half-done copy was left behind.
         EXPECT_EQ(::mkfifo((t / "sample" / "animat.dat").c_str(), 0600), 0);
         sample = t / "sample";
         return t / "d";
       },
       "/sample/animat.dat: cannot read: not a regular file"},
  };
  for (const Case& c : cases) {
    const testing::TempFolder temp("new");
    // The source sample is the default; only the two sample cases replace it.
    fs::path sample = kSample;
    const fs::path folder = c.setUp(temp.path(), sample);
    // Taken after setUp, so only changes made by CopySample count.
    const auto before = Snapshot(temp.path());
    std::string error;
    EXPECT_FALSE(CopySample(sample.string(), folder.string(), &error)) << c.what;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(Snapshot(temp.path()), before) << c.what;
  }
}

// A full disk, as the file-size limit makes one: the write fails part of the way through.
void CopyWithFilesLimitedTo4K(const std::string& folder) {
  ::signal(SIGXFSZ, SIG_IGN);
  // Ignoring SIGXFSZ makes a write past the limit fail with "File too large" instead of ending the
  // process. With every file capped at 4096 bytes, the copy fails partway; the test expects
  // animat.dat to be the file that fails.
  const rlimit limit{4096, 4096};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::string error;
  const bool copied = CopySample(kSample, folder, &error);
  // The error goes to standard error, which is where EXPECT_EXIT matches the expected message.
  std::cerr << error;
  std::_Exit(copied ? 0 : 1);  // no exit handlers in the forked copy of the test
}

TEST(NewActorDeathTest, AFailedWriteLeavesNoFileAndNoFolderItMade) {
  const testing::TempFolder temp("new");
  const fs::path fresh = temp.path() / "new" / "soldier";
  // EXPECT_EXIT runs the call in a child process, so the file-size limit and the ignored signal
  // never reach the test process.
  EXPECT_EXIT(CopyWithFilesLimitedTo4K(fresh.string()), ::testing::ExitedWithCode(1),
              "new/soldier/animat.dat: cannot write: File too large");
  // Neither the target folder nor the "new" parent that the copy created is left.
  EXPECT_FALSE(fs::exists(temp.path() / "new"));

  const fs::path existing = temp.path() / "existing";
  fs::create_directory(existing);
  EXPECT_EXIT(CopyWithFilesLimitedTo4K(existing.string()), ::testing::ExitedWithCode(1),
              "existing/animat.dat: cannot write: File too large");
  // Files copied before the failing one are removed too, so the folder that already existed is
  // empty again.
  EXPECT_TRUE(fs::is_empty(existing));
}

TEST(NewActor, RunFromTheBuildTreeCopiesTheSourceSampleAndSaysHowToOpenIt) {
  const testing::TempFolder temp("new");
  const std::string folder = (temp.path() / "my soldier").string();
  Services services = DefaultServices();
  std::ostringstream out;
  std::ostringstream errors;
  services.out = &out;
  services.errors = &errors;
  const char* const words[] = {"kelvo", "--new", folder.c_str()};
  // Status 0 on success. The folder name has a space, so the open hint quotes it.
  EXPECT_EQ(RunProgram(3, words, services), 0) << errors.str();
  EXPECT_EQ(out.str(), "kelvo: copied the sample actor from " + kSample + " into " + folder +
                           "\n  open it with: kelvo '" + folder + "'\n");
  EXPECT_EQ(errors.str(), "");
  ExpectTheSampleIn(folder);

  // The second time every file is there already.
  out.str("");
  // Status 2 for the refusal. The errors stream was not cleared, which is correct here because the
  // first run left it empty.
  EXPECT_EQ(RunProgram(3, words, services), 2);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(errors.str(), "kelvo: " + folder +
                              "/actor.dat: already exists; kelvo --new never overwrites a file, "
                              "so it copied nothing\n");
}

TEST(NewActor, CommandLineTakesOneFolderAndNothingElse) {
  struct Case {
    std::vector<const char*> words;
    const char* folder;  // nullptr: refused
    const char* says;
  };
  // A case whose folder is nullptr must fail to parse; an empty "says" matches any error text,
  // including none.
  const Case cases[] = {
      {{"--new", "mysoldier"}, "mysoldier", ""},
      {{"--new=a b"}, "a b", ""},
      {{"--views", "5", "--new", "-automake"}, "-automake", ""},
      {{"--new"}, nullptr, "--new needs the name of a folder"},
      {{"--new="}, nullptr, "--new needs the name of a folder"},
      {{"--new", "a", "b"}, nullptr, "takes no other argument ('b')"},
      {{"-automake", "--new", "a"}, nullptr, "takes no other argument ('-automake')"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> words = c.words;
    words.insert(words.begin(), "kelvo");
    CommandLine line;
    std::string error;
    const bool parsed =
        ParseCommandLine(static_cast<int>(words.size()), words.data(), line, &error);
    EXPECT_EQ(parsed, c.folder != nullptr) << c.words[0] << " " << error;
    if (parsed) {
      EXPECT_EQ(line.newDirectory, c.folder);
    }
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST(NewActor, ShellWordQuotesOnlyWhatNeedsIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"mysoldier", "mysoldier"},     {"/tmp/actors/a-b_c.d+1", "/tmp/actors/a-b_c.d+1"},
      {"my soldier", "'my soldier'"}, {"it's", "'it'\\''s'"},
      {"$HOME/x", "'$HOME/x'"},       {"-automake", "./-automake"},
      {"-a b", "'./-a b'"},
  };
  // Words made only of the shown plain characters stay bare, and other words are wrapped in single
  // quotes with each inner quote written as '\''. A leading '-' gets "./" so the word cannot read
  // as an option; the prefix goes inside the quotes when both rules apply.
  for (const auto& [text, word] : cases) EXPECT_EQ(ShellWord(text), word) << text;
}

}  // namespace
}  // namespace kelvo
