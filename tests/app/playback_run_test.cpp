// Playback in a headless run of the whole program on the sample: the frames follow the stepped
// clock at the --fps rate, the key that stops it does nothing else, the editor is back on the
// frame it started from, and neither the model nor the undo history changed.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../support/null_platform.h"
#include "../support/temp_folder.h"
#include "app/program.h"
#include "editor/watch.h"
#include "model/animations.h"

namespace kelvo {
namespace {

struct Pass {
  int32_t clock = 0;
  bool playing = false;
  int shown = -1;  // the frame the playback picture shows, found by its pixels
};

// What each pass drew and how the run left the editor.
struct RunRecord {
  std::vector<Pass> passes;
  int currentFrame = -1;
  bool helpOpen = false;
  bool infoLine = false;
  bool unsaved = false;
  size_t historySteps = 0;
  std::string errors;
};

// The playback pictures of every frame of an animation, drawn apart from the run.
class PlaybackPictures {
 public:
  explicit PlaybackPictures(const Context& c, int fps) : fps_(fps) {
    BuildTrigTables(gfx_->trig);
    gfx_->target = frame_.get();
    EnterGraphicsMode(video_, platform_, c.palette, *frame_);
  }
  int Find(const Context& c) {
    const AnimationSpan span = AnimationSpanOf(c.editor.currentFrame);
    for (int f = span.first; f < span.end; ++f) {
      EditorState editor = c.editor;
      editor.currentFrame = static_cast<int8_t>(f);
      WatchState watch{.aids = {}, .playing = true, .playStart = 0};
      DrawPlaybackScreen(watch, editor, c.actor, c.textures, 0, fps_,
                         Drawing{*frame_, video_, *gfx_, *work_});
      if (frame_->pixels == c.frame.pixels) return f;
    }
    return -1;
  }

 private:
  int fps_;
  testing::NullPlatform platform_;
  std::unique_ptr<Gfx> gfx_ = std::make_unique<Gfx>();
  std::unique_ptr<RenderWork> work_ = std::make_unique<RenderWork>();
  std::unique_ptr<FrameBuffer> frame_ = std::make_unique<FrameBuffer>();
  VideoState video_;
};

RunRecord RunKeys(const std::string& keys, const std::string& fps) {
  const testing::TempFolder temp("playback");
  const testing::ScopedEnvironment state("XDG_STATE_HOME", temp.path().string());
  const std::string sample = std::string(KELVO_SOURCE_DIR) + "/data/sample";
  RunRecord run;
  std::unique_ptr<PlaybackPictures> pictures;
  Services services = DefaultServices();
  std::ostringstream out, errors;
  services.out = &out;
  services.errors = &errors;
  services.drawEditorScreen = [&](Context& c) {
    DrawEditorScreenOf(c);
    Pass pass{c.platform.Milliseconds(), c.watch.playing, -1};
    if (pass.playing) {
      if (!pictures) pictures = std::make_unique<PlaybackPictures>(c, c.options.animations.fps);
      pass.shown = pictures->Find(c);
    }
    run.passes.push_back(pass);
    run.currentFrame = c.editor.currentFrame;
    run.helpOpen = c.help.open;
    run.infoLine = c.watch.aids.infoLine;
    run.unsaved = c.Unsaved();
    run.historySteps = c.history.steps.size();
  };
  std::vector<const char*> argv = {"kelvo", "--keys", keys.c_str(), "--clock-step",
                                   "10",    "--fps",  fps.c_str(),  sample.c_str()};
  EXPECT_EQ(RunProgram(static_cast<int>(argv.size()), argv.data(), services), 1) << errors.str();
  run.errors = errors.str();
  return run;
}

TEST(PlaybackRun, FramesFollowTheSteppedClockAndTheStopKeyDoesNothingElse) {
  struct Case {
    const char* stop;  // the key that ends playback, after 250 ms of it
    const char* fps;
    int msPerFrame;
  };
  // Each would change the model, the frame, the history or the run if it reached the editor.
  const Case cases[] = {
      {"X", "10", 100},  {"a", "10", 100},      {"F5", "20", 50},        {"Esc", "10", 100},
      {"F1", "10", 100}, {"Ctrl+Z", "10", 100}, {"Ctrl+PgDn", "25", 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop);
    // An edit first (one undo step), then play from frame 26; F2 after the stop shows that the
    // run went on and keys reach the editor again.
    const RunRecord run = RunKeys(std::string("r r S+Right F5 +250ms ") + c.stop + " F2", c.fps);
    int played = 0;
    int32_t startedAt = -1;
    for (const Pass& pass : run.passes) {
      if (!pass.playing) continue;
      if (startedAt < 0) startedAt = pass.clock;
      ++played;
      EXPECT_EQ(pass.shown, 26 + (pass.clock - startedAt) / c.msPerFrame) << "at " << pass.clock;
    }
    EXPECT_EQ(played, 25) << "passes from F5 to the stop key, 10 ms apart";
    EXPECT_EQ(run.currentFrame, 26);
    EXPECT_FALSE(run.helpOpen);
    EXPECT_TRUE(run.infoLine);
    EXPECT_TRUE(run.unsaved) << "the edit before playback stays";
    EXPECT_EQ(run.historySteps, 1u) << "playback adds no step and the stop key undid none";
    ASSERT_FALSE(run.passes.empty());
    EXPECT_FALSE(run.passes.back().playing);
  }
}

TEST(PlaybackRun, LeavesAnUneditedModelAsItsFilesHoldIt) {
  const RunRecord run = RunKeys("Ctrl+PgUp F5 +1500ms X", "10");
  // Ctrl+PgUp goes to CRAWLING (14-25); at 10 frames a second it wraps after 25.
  std::vector<int> shown;
  for (const Pass& pass : run.passes) {
    if (pass.playing && (shown.empty() || shown.back() != pass.shown)) shown.push_back(pass.shown);
  }
  EXPECT_EQ(shown, (std::vector<int>{14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 14, 15, 16}));
  EXPECT_EQ(run.currentFrame, 14);
  EXPECT_FALSE(run.unsaved);
  EXPECT_EQ(run.historySteps, 0u);
  EXPECT_EQ(run.errors.find("unsaved"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace kelvo
