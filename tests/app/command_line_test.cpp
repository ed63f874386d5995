/*
 * Tests for the command-line parser, each feeding word lists through ParseCommandLine and checking
 * what it gives back. The checks cover the CommandLine fields it fills, the warnings
 * IgnoredWordWarnings raises for words it passes over, the complaints DataDirectoryProblem makes
 * about the chosen directory, and the refusals, each with its reason. Most tests run a table of
 * cases, each on a fresh CommandLine. OwnOptions reuses one CommandLine across parses, and its
 * expectations show that every parse starts again from the defaults.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "../support/temp_folder.h"

namespace kelvo {
namespace {

// Prepends the program name so the words reach ParseCommandLine as argv[1] onward. The vector is
// taken by value, so the insert leaves the caller's list alone. A null error pointer is allowed,
// and some tests pass none.
bool Parse(std::vector<const char*> words, CommandLine& line, std::string* error = nullptr) {
  words.insert(words.begin(), "kelvo");
  return ParseCommandLine(static_cast<int>(words.size()), words.data(), line, error);
}

// A directory gets a '/' only when it lacks one, and an empty word stays empty. Only the first
// positional word can be -automake, in any letter case. Options are removed before positions are
// counted, and after "--" a word starting with dashes is a directory.
TEST(CommandLine, ArgumentTable) {
  struct Case {
    std::vector<const char*> words;
    std::string dataDirectory;
    bool automake;
  };
  const Case cases[] = {
      {{}, "", false},
      {{"DATA"}, "DATA/", false},
      {{"data/model/"}, "data/model/", false},  // no second separator
      {{"-automake"}, "", true},
      {{"-AutoMake"}, "", true},
      {{"-AUTOMAKE", "DATA"}, "DATA/", true},
      {{"-automake", "DATA", "ignored", "too"}, "DATA/", true},
      {{"DATA", "-automake"}, "DATA/", false},  // only the first word can ask for automake
      {{"-automak"}, "-automak/", false},
      {{""}, "", false},  // an empty directory is the current one, never the root
      {{"/a/directory/name/far/longer/than/twenty-seven/characters"},
       "/a/directory/name/far/longer/than/twenty-seven/characters/",
       false},
      // options are taken out wherever they stand, so -automake keeps its place
      {{"--headless", "-automake", "--views", "5", "DATA"}, "DATA/", true},
      {{"--", "--odd-name"}, "--odd-name/", false},
  };
  // A fresh CommandLine per case keeps one case's fields from leaking into the next.
  for (const Case& c : cases) {
    CommandLine line;
    std::string error;
    // A case that fails to parse stops the test and shows the parser's reason.
    ASSERT_TRUE(Parse(c.words, line, &error)) << error;
    std::string shown;
    // Brackets make each word visible in a failure message, so {""} shows as "[]" rather than
    // nothing.
    for (const char* w : c.words) shown += std::string("[") + w + "]";
    EXPECT_EQ(line.dataDirectory, c.dataDirectory) << shown;
    EXPECT_EQ(line.automakeMode, c.automake) << shown;
  }
}

// Each ignored word gets one warning. A late -automake gets the reordered command to run instead,
// and a name with a space is quoted, e.g. 'my model'.
TEST(CommandLine, IgnoredWordsAreNamedWithTheOrderThatWorks) {
  struct Case {
    std::vector<const char*> words;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {{"DATA"}, {}},
      {{"-automake", "DATA"}, {}},
      {{"DATA", "-AutoMake"},
       {"'-AutoMake' after the data directory is ignored, so this is no export; -automake comes "
        "first: kelvo -automake DATA"}},
      {{"my model", "-automake"},
       {"'-automake' after the data directory is ignored, so this is no export; -automake comes "
        "first: kelvo -automake 'my model'"}},
      {{"-automake", "DATA", "-automake", "x"},
       {"'-automake' is ignored: only one data directory is taken",
        "'x' is ignored: only one data directory is taken"}},
  };
  for (const Case& c : cases) {
    CommandLine line;
    // Called without an error string, which exercises the nullptr default.
    ASSERT_TRUE(Parse(c.words, line));
    // Every case has at least one word, so c.words[0] is valid here.
    EXPECT_EQ(IgnoredWordWarnings(line), c.warnings) << c.words[0];
  }
}

// Parsing never looks at the disk; DataDirectoryProblem does. It returns an empty string for a
// directory that holds a model, and otherwise says what is wrong and how to go on.
TEST(CommandLine, TheDataDirectoryMustBeADirectory) {
  const std::string file = std::string(KELVO_SOURCE_DIR) + "/README.md";
  const std::string sample = std::string(KELVO_SOURCE_DIR) + "/data/sample";
  const std::string sampleWithSlash = sample + "/";
  struct Case {
    std::vector<const char*> words;
    std::string problem;
  };
  // A folder without a model says how to start one; so does the current one (the tests' own).
  const testing::TempFolder empty("no model");
  const std::string emptyDir = empty.path().string();
  const std::string hereHasNone =
      "no model in the current directory (it has no actor.dat); start one with: kelvo --new "
      "mysoldier, then: kelvo mysoldier";
  // An empty list and a lone -automake both mean the current directory. "-h" is no option here, so
  // it is looked up as a directory.
  const Case cases[] = {
      {{}, hereHasNone},
      {{"-automake"}, hereHasNone},
      {{emptyDir.c_str()},
       "no model in " + emptyDir + " (it has no actor.dat); start one with: " + "kelvo --new '" +
           emptyDir + "', then: kelvo '" + emptyDir + "'"},
      {{sample.c_str()}, ""},
      {{"-automake", sampleWithSlash.c_str()}, ""},
      {{"-h"}, "no such directory: -h; see --help"},
      {{"-automake", "/nonexistent-kelvo-dir"},
       "no such directory: /nonexistent-kelvo-dir; see --help"},
      {{file.c_str()}, "not a directory: " + file + "; see --help"},
  };
  // Each case must parse first, because the directory problems are judged only after parsing
  // succeeds.
  for (const Case& c : cases) {
    CommandLine line;
    ASSERT_TRUE(Parse(c.words, line));
    EXPECT_EQ(DataDirectoryProblem(line), c.problem);
  }
}

// A value may follow as the next word or after '=', as --views=7 shows. --scale goes to the
// platform settings, while --png, --views and --jobs go to the export options.
TEST(CommandLine, OwnOptions) {
  CommandLine line;
  ASSERT_TRUE(Parse({"DATA", "--png", "tiles", "--views=7", "--scale", "3", "--jobs", "3"}, line));
  EXPECT_EQ(line.options.pngDirectory, "tiles");
  EXPECT_EQ(line.options.views, 7);
  EXPECT_EQ(line.options.jobs, 3);
  EXPECT_EQ(line.platform.scale, 3);
  EXPECT_FALSE(line.platform.headless);

  // The same CommandLine is parsed again. Giving --keys switches on headless even though
  // --headless is not given.
  ASSERT_TRUE(Parse({"--keys", "r a S+Up", "--clock-step=10", "--screenshot", "x.png"}, line));
  EXPECT_TRUE(line.platform.headless);  // a key script means a headless run
  EXPECT_EQ(line.platform.keyScript, "r a S+Up");
  EXPECT_EQ(line.platform.clockStepMs, 10);
  EXPECT_EQ(line.platform.screenshotPath, "x.png");

  // These are the defaults a plain -automake run gets, even after the earlier parses set other
  // values into the same object.
  ASSERT_TRUE(Parse({"-automake"}, line));
  EXPECT_TRUE(line.platform.headless);
  EXPECT_EQ(line.platform.clockStepMs, -1);
  EXPECT_EQ(line.options.views, 8);
  EXPECT_EQ(line.options.jobs, 0);  // one per core
  // ExportJobs turns the default 0 into a count of at least one, and passes any other count
  // through unchanged, e.g. 5 stays 5.
  EXPECT_GE(ExportJobs(0), 1);
  EXPECT_EQ(ExportJobs(5), 5);

  EXPECT_FALSE(line.options.animations.atlas);
  EXPECT_FALSE(line.options.animations.gif);
  EXPECT_EQ(line.options.animations.zoom, 1);
  EXPECT_EQ(line.options.animations.fps, 10);
  // --gif before -automake does not stop -automake from counting as the first positional word.
  ASSERT_TRUE(Parse({"--gif", "-automake", "--zoom", "3", "--fps=12", "--atlas", "D"}, line));
  EXPECT_TRUE(line.options.animations.atlas);
  EXPECT_TRUE(line.options.animations.gif);
  EXPECT_EQ(line.options.animations.zoom, 3);
  EXPECT_EQ(line.options.animations.fps, 12);
  EXPECT_EQ(line.dataDirectory, "D/");
  // In the editor --fps times the playback as well.
  ASSERT_TRUE(Parse({"--fps", "4", "D"}, line));
  EXPECT_EQ(line.options.animations.fps, 4);
  // --units holds an optional number, so 12.5 is kept as given; the next parse leaves it without a
  // value.
  ASSERT_TRUE(Parse({"--import-mesh", "sword.obj", "DATA", "--limb=Gun", "--node", "Blade",
                     "--units", "12.5", "--append", "--local"},
                    line));
  EXPECT_EQ(line.import.file, "sword.obj");
  EXPECT_EQ(line.import.limb, "Gun");
  EXPECT_EQ(line.import.node, "Blade");
  EXPECT_EQ(line.import.units, 12.5);
  EXPECT_TRUE(line.import.append);
  EXPECT_TRUE(line.import.local);
  EXPECT_EQ(line.dataDirectory, "DATA/");
  ASSERT_TRUE(Parse({"--export-gltf", "actor.glb", "DATA"}, line));
  EXPECT_EQ(line.exportGltf, "actor.glb");
  EXPECT_FALSE(line.import.units.has_value());

  ASSERT_TRUE(Parse({"--help"}, line));
  EXPECT_TRUE(line.help);
  ASSERT_TRUE(Parse({"--version"}, line));
  EXPECT_TRUE(line.version);
}

// A clock step of 0 is refused only when the key script has a pause, such as "+5" or "+1s",
// because a stopped clock never lets a pause end.
TEST(CommandLine, AStoppedClockWithoutPausesIsFine) {
  CommandLine line;
  std::string error;
  EXPECT_TRUE(Parse({"--clock-step", "0", "--keys", "a b S+Up"}, line, &error)) << error;
  EXPECT_EQ(line.platform.clockStepMs, 0);
}

TEST(CommandLine, BadOptionsAreRefusedWithTheReason) {
  struct Case {
    std::vector<const char*> words;
    const char* says;
  };
  // --zoom and --fps need --atlas or --gif whenever an export or --new is asked for. An editor run
  // alone still takes --fps for playback.
  const Case cases[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate'; the options are: --help"},
      {{"--views", "6"}, "--views: '6' is not 5, 7 or 8"},
      {{"--views"}, "--views needs"},
      {{"--jobs", "0"}, "--jobs: '0' is not a number of threads from 1 to 64"},
      {{"--jobs=65"}, "--jobs: '65'"},
      {{"--jobs"}, "--jobs needs"},
      {{"--scale", "0"}, "--scale: '0'"},
      {{"--scale", "2x"}, "--scale: '2x'"},
      {{"--clock-step", "-5"}, "--clock-step: '-5'"},
      {{"--png"}, "--png needs a directory"},
      {{"--screenshot="}, "--screenshot needs a file name"},
      {{"--keys", "r Bogus"}, "'Bogus'"},
      {{"--headless=yes"}, "--headless takes no value"},
      {{"--atlas=yes"}, "--atlas takes no value"},
      {{"--gif=1"}, "--gif takes no value"},
      {{"--atlas", "--zoom", "0"}, "--zoom: '0' is not a whole factor from 1 to 8"},
      {{"--gif", "--zoom=9"}, "--zoom: '9' is not a whole factor from 1 to 8"},
      {{"--gif", "--zoom"}, "--zoom needs a whole factor"},
      {{"--atlas", "--fps", "0"}, "--fps: '0' is not a number of frames per second from 1 to 50"},
      {{"--atlas", "--fps", "51"}, "--fps: '51' is not"},
      {{"--atlas", "--fps", "2.5"}, "--fps: '2.5' is not"},
      // Alone they would shape nothing.
      {{"--zoom", "2"}, "--zoom shapes the pictures of --atlas and --gif; give one of them too"},
      {{"--png", "p", "--fps", "12", "-automake"},
       "--fps shapes the pictures of --atlas and --gif; give one of them too (or run the editor"},
      {{"--fps", "12", "--new", "D"}, "--fps shapes the pictures of --atlas and --gif"},
      // A stopped clock never lets a pause pass: the run would never end.
      {{"--clock-step", "0", "--keys", "a +5 b"}, "--clock-step 0 stops the clock"},
      {{"--keys", "+1s", "--clock-step=0"}, "--clock-step 0 stops the clock"},
      {{"--import-mesh", "a.obj", "DIR"}, "needs --limb NAME"},
      {{"--limb", "Gun", "DIR"}, "go with --import-mesh FILE"},
      {{"--append", "DIR"}, "go with --import-mesh FILE"},
      {{"--local", "DIR"}, "go with --import-mesh FILE"},
      {{"--import-mesh", "a.obj", "--limb", "Gun", "--local=no"}, "--local takes no value"},
      {{"--import-mesh", "a.obj", "--limb", "Gun", "--units", "0"}, "--units: '0'"},
      {{"--import-mesh", "a.obj", "--limb", "Gun", "--units=2m"}, "--units: '2m'"},
      {{"--import-mesh", "a.obj", "--limb", "Gun", "--append=yes"}, "--append takes no value"},
      {{"--export-gltf"}, "--export-gltf needs a value"},
      {{"--export-gltf", "a.glb", "-automake", "DIR"}, "each run alone"},
      {{"--export-gltf", "a.glb", "--import-mesh", "a.obj", "--limb", "Gun"}, "each run alone"},
  };
  for (const Case& c : cases) {
    CommandLine line;
    std::string error;
    EXPECT_FALSE(Parse(c.words, line, &error)) << c.words[0];
    // Only a substring is matched, so a short expected text also covers a longer message.
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace kelvo
