// The export draws its pictures on any number of threads and writes the same bytes: the sample
// with every option that changes what is written, and every actor of the export fuzz corpus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "../../fuzz/fuzz_export_checks.h"
#include "../support/temp_folder.h"
#include "export/export.h"
#include "export_test_util.h"
#include "model/files.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  // Wraps testing::ReadWholeFile so that Result and the corpus test read files the same way.
  return testing::ReadWholeFile(path);
}

// Runs in a directory of its own, which it removes again.
class ParallelExport : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    // Named after the process ID so that test processes running side by side do not share a
    // directory.
    dir_ = fs::temp_directory_path() / ("kelvo-parallel-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leaves the directory before removing it.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }

  // Every file the export left, by name, its summary and warnings, the pictures shown and the
  // last of them as the frame buffer holds it.
  static std::map<std::string, std::string> Result(testing::ExportPieces& pieces, bool exported) {
    std::map<std::string, std::string> result;
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
      // Paths from the iterator begin with "./", so they never collide with the plain keys added
      // below.
      if (entry.is_regular_file()) result[entry.path().string()] = ReadFile(entry.path());
    }
    result["exported"] = exported ? "yes" : "no";
    result["out"] = pieces.out.str();
    result["errors"] = pieces.errors.str();
    result["shown"] = std::to_string(pieces.screen.framesShown);
    // The last picture left in the frame buffer must match as well, not only the files.
    result["frame"] = std::string(pieces.frame->pixels.begin(), pieces.frame->pixels.end());
    return result;
  }

  fs::path old_;
  fs::path dir_;
};

TEST_F(ParallelExport, TheSampleIsTheSameOnOneThreadAndOnMany) {
  const std::string sample = std::string(KELVO_SOURCE_DIR) + "/data/sample/";
  struct Case {
    const char* what;
    int views;
    int16_t first, end, slot;
    bool png;
  };
  const Case cases[] = {
      {"the default export", 8, 0, 38, 0, false},
      {"seven views, with pictures", 7, 10, 16, 0, true},
      {"five views from a late frame", 5, 40, 52, 3, false},
      {"running out of tile slots", 8, 0, 52, 0, false},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> first;
    // The one-thread run is the reference; the three-thread run must match it entry by entry,
    // including "exported".
    for (int jobs : {1, 3}) {
      testing::ExportPieces pieces;
      std::string error;
      LoadTextures(*pieces.textures, sample + "tiles014.art");
      ASSERT_TRUE(ReadPalette(pieces.palette, sample + "palette.dat", &error)) << error;
      ASSERT_TRUE(LoadActor(*pieces.actor, *pieces.textures, sample, &error)) << error;
      pieces.actor->settings.firstExportFrame = c.first;
      pieces.actor->settings.endExportFrame = c.end;
      pieces.actor->settings.firstTileSlot = c.slot;
      pieces.framesPerObject = c.views;
      pieces.printSummary = true;
      if (c.png) pieces.pngDirectory = "png";
      ExportJob job = pieces.Job();
      job.jobs = jobs;
      const bool exported = ExportSprites(job, &error);
      const auto result = Result(pieces, exported);
      // Cleared after each run so that the next run starts from an empty directory and writes new
      // files rather than replacing these.
      fs::remove_all("png");
      fs::remove("tiles020.art");
      fs::remove(kTileStreamName);
      if (jobs == 1) {
        first = result;
        EXPECT_TRUE(exported) << c.what << ": " << error;
        continue;
      }
      // With equal sizes, every key of first found with equal content means the two maps are the
      // same.
      EXPECT_EQ(result.size(), first.size()) << c.what << ", " << jobs << " threads";
      for (const auto& [name, content] : first) {
        EXPECT_TRUE(result.count(name) != 0 && result.at(name) == content)
            << c.what << ", " << jobs << " threads: " << name << " differs";
      }
    }
  }
}

TEST_F(ParallelExport, EveryCorpusActorIsTheSameOnOneThreadAndOnFour) {
  const fs::path corpus = fs::path(KELVO_SOURCE_DIR) / "fuzz" / "corpus" / "export";
  auto actor = std::make_unique<Actor>();
  int inputs = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    const std::string bytes = ReadFile(entry.path());
    fuzz::FuzzInput in(bytes);
    fuzz::BuildExtremeActor(in, *actor);
    static constexpr int kViews[] = {5, 7, 8};
    // The view count, the start and the viewer's x come from the corpus bytes, so each input
    // exercises its own case.
    const int views = kViews[in.InRange(0, 2)];
    // Several frames, so that the threads share the work.
    const int first = actor->settings.firstExportFrame & 0xFF;
    actor->settings.endExportFrame = static_cast<int16_t>(std::min(first + 3, kFrameCount));
    const Vec3 view{fuzz::ExtremeWord(in), actor->settings.modelViewY, actor->settings.modelViewZ};
    std::string art[2];
    for (int run = 0; run < 2; ++run) {
      testing::ExportPieces pieces;
      pieces.framesPerObject = views;
      *pieces.actor = *actor;
      *pieces.textures = *fuzz::Pieces().textures;
      ExportJob job = pieces.Job();
      job.modelView = &view;
      job.jobs = run == 0 ? 1 : 4;
      std::string error;
      ASSERT_TRUE(ExportSprites(job, &error)) << entry.path() << ": " << error;
      // The second run replaces the first run's ART file, which is read back by the name in
      // actor's settings along with the summary and warnings.
      art[run] =
          ReadFile(actor->settings.outputName.data()) + pieces.out.str() + pieces.errors.str();
    }
    ASSERT_EQ(art[0], art[1]) << entry.path();
    ++inputs;
  }
  // Fails when the corpus folder is empty, rather than passing with nothing checked.
  EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace kelvo
