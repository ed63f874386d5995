// The keys for watching and finding one's place: the jumps between animations arrive where `a`
// would, playback's frame follows the clock round the animation, the onion skin's frame is the
// one before in the loop, and the info line names what the value table's columns are.
#include "editor/watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "../support/null_platform.h"
#include "editor_test_util.h"
#include "model/animations.h"

namespace kelvo {
namespace {

void PressWatchKey(test::EditorHarness& h, uint16_t code, WatchState& watch) {
  Session session{*h.actor, h.editor, *h.textures, h.dataDirectory, h.now, nullptr, {}};
  HandleWatchKey(watch, session, KeyEvent{code, true, false});
}

TEST(AnimationJumps, ArriveAtTheNextAndPreviousAnimationAsTheFrameKeysWould) {
  struct Case {
    int from;
    int next;      // Ctrl+PgDn
    int previous;  // Ctrl+PgUp
  };
  // STANDING 0, WALKING 1-12, DUCKING 13, CRAWLING 14-25, LJUMPING 26-37, RJUMPING 38-49;
  // 50 and 51 belong to none.
  const Case cases[] = {
      {0, 1, 38},   {1, 13, 0},   {7, 13, 0},  {12, 13, 0}, {13, 14, 1}, {14, 26, 13}, {25, 26, 13},
      {26, 38, 14}, {37, 38, 14}, {38, 0, 26}, {49, 0, 26}, {50, 0, 38}, {51, 0, 38},
  };
  for (const Case& c : cases) {
    for (const bool forward : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "from " << c.from << (forward ? " on" : " back"));
      const int to = forward ? c.next : c.previous;
      test::EditorHarness jumped;
      jumped.editor.currentFrame = static_cast<int8_t>(c.from);
      WatchState watch;
      PressWatchKey(jumped, forward ? key::kCtrlPageDown : key::kCtrlPageUp, watch);
      EXPECT_EQ(jumped.editor.currentFrame, to);
      EXPECT_TRUE(IsAnimationStart(to));

      // `a` typed until it arrives at the same frame, at the same clock, leaves the same state.
      test::EditorHarness stepped;
      stepped.editor.currentFrame = static_cast<int8_t>(c.from);
      stepped.Press("a");
      while (stepped.editor.currentFrame != to) stepped.Press("a");
      EXPECT_EQ(jumped.editor, stepped.editor);
      char label[kStatusTextSize];
      EXPECT_EQ(jumped.Message(), FormatFrameLabel(to, label, sizeof label));
      EXPECT_TRUE(*jumped.actor == *test::SmallActor()) << "a jump changes no model";
      EXPECT_EQ(watch, WatchState{});
    }
  }
}

TEST(AnimationJumps, EveryAnimationIsReachedBothWays) {
  for (const bool forward : {true, false}) {
    int frame = 26;
    int visited = 0;
    do {
      frame = forward ? NextAnimationStart(frame) : PreviousAnimationStart(frame);
      ++visited;
    } while (frame != 26 && visited <= kFrameCount);
    EXPECT_EQ(visited, static_cast<int>(kNamedAnimations.size())) << forward;
  }
}

TEST(Playback, FollowsTheClockRoundTheAnimationFromTheFrameItStartedOn) {
  struct Case {
    int start;
    int32_t elapsed;
    int fps;
    int shown;
  };
  const Case cases[] = {
      {26, 0, 10, 26},        {26, 99, 10, 26},  {26, 100, 10, 27}, {26, 1100, 10, 37},
      {26, 1200, 10, 26},     {30, 850, 10, 26}, {26, 100, 20, 28}, {5, 0, 10, 5},
      {12, 100, 10, 1},       {0, 5000, 10, 0},  {13, 700, 50, 13}, {50, 900, 10, 50},
      {1, 1000 * 3600, 7, 1},  // an hour later, 25200 frames on: a whole number of loops
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaybackFrame(c.start, 5000, 5000 + c.elapsed, c.fps), c.shown)
        << c.start << " after " << c.elapsed << " ms at " << c.fps;
  }
  // Across the clock's wrap the time since the start still counts up.
  EXPECT_EQ(PlaybackFrame(26, INT32_MAX - 50, INT32_MIN + 249, 10), 29);
}

TEST(OnionSkin, ShowsTheFrameBeforeInTheLoopAndNothingForASingleFrame) {
  const std::pair<int, int> cases[] = {{26, 37}, {27, 26}, {37, 36}, {1, 12}, {2, 1},
                                       {0, -1},  {13, -1}, {50, -1}, {51, -1}};
  for (const auto& [frame, behind] : cases) EXPECT_EQ(OnionFrameOf(frame), behind) << frame;
}

TEST(InfoLine, NamesThePlaceTheModeAndTheColumnsOfTheSelectedRow) {
  test::EditorHarness h;
  struct Case {
    const char* keys;
    const char* text;
  };
  // Chest: polygon 0 shaded, 1 textured.
  const Case cases[] = {
      {"", "LJUMPING 1/12  zoom  x y z colour"},
      {"Z", "LJUMPING 1/12  view  x y z colour"},
      {"r a a a", "LJUMPING 4/12  point  x y z colour"},
      {".", "LJUMPING 4/12  point  x y z"},
      {"Down*4", "LJUMPING 4/12  point  alp bet gam"},
      {"r A*4", "CRAWLING 12/12  poly  alp bet gam"},
      {"A*25 r", "STANDING 1/1  anim  alp bet gam"},
      {"A A", "UNUSED 1/1  anim  alp bet gam"},
  };
  for (const Case& c : cases) {
    h.Press(c.keys);
    EXPECT_EQ(InfoLineText(h.editor, *h.actor), c.text) << c.keys;
  }
}

// With the aids off the screen is the one it always was; each on changes it only where it draws.
TEST(ScreenAids, OffIsTheScreenAsItWasAndOnDrawsOnlyTheirOwn) {
  testing::NullPlatform platform;
  auto gfx = std::make_unique<Gfx>();
  auto work = std::make_unique<RenderWork>();
  FrameBuffer frame;
  VideoState video;
  BuildTrigTables(gfx->trig);
  gfx->target = &frame;
  EnterGraphicsMode(video, platform, Palette{}, frame);
  auto actor = test::SmallActor();
  auto textures = std::make_unique<TextureBanks>();
  auto draw = [&](int currentFrame, const ScreenAids& aids) {
    EditorState editor;
    editor.currentFrame = static_cast<int8_t>(currentFrame);
    editor.magnified = 0;  // the whole actor
    DrawEditorScreen(editor, *actor, *textures, 10, Drawing{frame, video, *gfx, *work}, aids);
    return frame.pixels;
  };
  auto count = [](const auto& pixels, uint8_t colour) {
    return std::count(pixels.begin(), pixels.end(), colour);
  };
  for (const int currentFrame : {27, 0}) {
    const auto plain = draw(currentFrame, {});
    const auto onion = draw(currentFrame, {.onionSkin = true});
    const auto info = draw(currentFrame, {.infoLine = true});
    // Frame 27 has frame 26 behind it; STANDING has no frame before. (The palette strip shows
    // the colour too.)
    if (currentFrame == 27) {
      EXPECT_GT(count(onion, kOnionColour), count(plain, kOnionColour));
    } else {
      EXPECT_EQ(onion, plain);
    }
    int changed = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
      if (onion[i] != plain[i]) {
        ++changed;
        EXPECT_EQ(onion[i], kOnionColour) << "the onion skin only adds its own colour";
      }
      const int y = static_cast<int>(i) / kScreenWidth;
      if (info[i] != plain[i]) {
        EXPECT_TRUE(y >= kInfoLineY && y < kInfoLineY + 6) << "info line outside its row";
        EXPECT_EQ(info[i], kNameColour);
      }
    }
    EXPECT_NE(info, plain);
  }
}

}  // namespace
}  // namespace kelvo
