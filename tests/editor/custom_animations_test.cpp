// The keys of the model's own animations through the history, as the program hands them over:
// Ctrl+N, Ctrl+Ins, Ctrl+Del, Ctrl+R with their refusals, undo and redo; frame stepping across
// frame 51 with and without custom animations; the frame keys on a custom frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/history.h"
#include "editor/key_help.h"
#include "editor_test_util.h"
#include "model/animations.h"

namespace kelvo {
namespace {

class CustomKeys : public ::testing::Test {
 protected:
  // Keys as the main loop passes them: while a name is typed every key is the name's.
  void Press(std::string_view script) {
    std::vector<ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(ParseKeyScript(script, steps, &error)) << error;
    for (const ScriptStep& step : steps) {
      for (int32_t i = 0; i < step.repeat; ++i) {
        Session session{*h_.actor, h_.editor, *h_.textures, h_.dataDirectory, h_.now += 10,
                        nullptr,   {}};
        const KeyEvent key{step.code, step.extended, step.shift};
        if (!h_.editor.renaming && IsUndoKey(key)) {
          Undo(session, history_);
        } else if (!h_.editor.renaming && IsRedoKey(key)) {
          Redo(session, history_);
        } else {
          HandleKeyWithHistory(session, history_, key);
        }
      }
    }
  }
  std::string Name(int index) const { return h_.actor->custom.list[index].name.data(); }
  int Frames(int index) const { return h_.actor->custom.list[index].frames; }
  Angles Pose(int limb, int frame) const { return h_.actor->pose[limb][frame]; }
  void Frame(int frame) { h_.editor.currentFrame = static_cast<int16_t>(frame); }

  test::EditorHarness h_;
  History history_;
};

TEST_F(CustomKeys, FrameSteppingWrapsAtTheLastFrameThereIs) {
  struct Case {
    int customFrames;  // 0: no custom animation
    int from;
    const char* keys;
    int to;
    const char* label;
  };
  const Case cases[] = {
      {0, 51, "a", 0, "STANDING"},     {0, 0, "A", 51, "UNUSED"},
      {2, 51, "a", 52, "ACTION1 (1)"}, {2, 52, "a a", 0, "STANDING"},
      {2, 0, "A", 53, "ACTION1 (2)"},  {1, 51, "a", 52, "ACTION1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.customFrames) + " custom frames, from " + std::to_string(c.from));
    h_.actor = test::SmallActor();
    history_ = History{};
    if (c.customFrames > 0) Press("Ctrl+N");
    for (int k = 1; k < c.customFrames; ++k) Press("Ctrl+Ins");
    Frame(c.from);
    Press(c.keys);
    EXPECT_EQ(h_.editor.currentFrame, c.to);
    EXPECT_EQ(h_.Message(), c.label);
  }
}

TEST_F(CustomKeys, NewAnimationCopiesTheCurrentFrameUnderTheFirstFreeName) {
  Frame(5);
  Press("Ctrl+N");
  ASSERT_EQ(h_.actor->custom.count, 1);
  EXPECT_EQ(Name(0), "ACTION1");
  EXPECT_EQ(Frames(0), 1);
  EXPECT_EQ(h_.editor.currentFrame, kFrameCount);
  EXPECT_EQ(Pose(3, kFrameCount), Pose(3, 5));
  EXPECT_EQ(h_.actor->frameOffset[kFrameCount], h_.actor->frameOffset[5]);
  EXPECT_EQ(h_.Message(), "ACTION1");
  Press("Ctrl+R S H O O T Enter Ctrl+N");
  EXPECT_EQ(Name(1), "ACTION1");  // free again
  Press("Ctrl+N");
  EXPECT_EQ(Name(2), "ACTION2");
  EXPECT_EQ(h_.editor.currentFrame, kFrameCount + 2);
  Press("Ctrl+N*29");
  EXPECT_EQ(h_.actor->custom.count, 32);
  const auto full = std::make_unique<Actor>(*h_.actor);
  Press("Ctrl+N");
  EXPECT_TRUE(*h_.actor == *full);
  EXPECT_EQ(h_.Message(), "no room: 32 animations already");
}

TEST_F(CustomKeys, InsertAndDeleteMoveTheLaterAnimationsFrames) {
  Frame(3);
  Press("Ctrl+N");  // ACTION1: frame 52, a copy of frame 3
  Frame(7);
  Press("Ctrl+N");  // ACTION2: frame 53, a copy of frame 7
  Frame(kFrameCount);
  Press("Ctrl+Ins");
  EXPECT_EQ(Frames(0), 2);
  EXPECT_EQ(h_.editor.currentFrame, kFrameCount + 1);
  EXPECT_EQ(h_.Message(), "ACTION1 (2)");
  EXPECT_EQ(Pose(2, kFrameCount + 1), Pose(2, 3));
  EXPECT_EQ(Pose(2, kFrameCount + 2), Pose(2, 7));  // ACTION2 moved up

  Frame(kFrameCount);
  Press("Ctrl+Del");
  EXPECT_EQ(Frames(0), 1);
  EXPECT_EQ(h_.editor.currentFrame, kFrameCount);  // the next frame took its place
  EXPECT_EQ(Pose(2, kFrameCount + 1), Pose(2, 7));
  EXPECT_EQ(Pose(2, kFrameCount + 2), Angles{});  // nothing left past the last frame

  Press("Ctrl+Del");  // its only frame: the animation goes
  ASSERT_EQ(h_.actor->custom.count, 1);
  EXPECT_EQ(Name(0), "ACTION2");
  EXPECT_EQ(h_.editor.currentFrame, kFrameCount - 1);
  EXPECT_EQ(Pose(2, kFrameCount), Pose(2, 7));
  EXPECT_EQ(h_.actor->custom.list[1], CustomAnimation{});

  Frame(kFrameCount);
  Press("Ctrl+Ins*70");
  EXPECT_EQ(Frames(0), kMaxCustomFrames);
  EXPECT_EQ(h_.Message(), "no room: 64 frames already");
}

TEST_F(CustomKeys, BuiltInFramesRefuseInsertDeleteAndRename) {
  const auto before = std::make_unique<Actor>(*h_.actor);
  struct Case {
    const char* keys;
    const char* message;
  };
  for (const Case& c : {Case{"Ctrl+Ins", "built-in frame: none inserted"},
                        Case{"Ctrl+Del", "built-in frame: not deleted"},
                        Case{"Ctrl+R", "built-in animation: not renamed"}}) {
    Frame(13);
    Press(c.keys);
    EXPECT_EQ(h_.Message(), c.message);
    EXPECT_FALSE(h_.editor.renaming);
    EXPECT_TRUE(*h_.actor == *before);
    EXPECT_EQ(history_.steps.size(), 0u);
  }
}

TEST_F(CustomKeys, RenameTakesCapitalsAndRefusesClashesAndBuiltInNames) {
  Press("Ctrl+N Ctrl+N");  // ACTION1, ACTION2 (current)
  struct Case {
    const char* keys;
    const char* name;  // of the current animation after the keys
    const char* message;
  };
  const Case cases[] = {
      {"Ctrl+R d i e _ 2 Enter", "DIE_2", "DIE_2"},
      {"Ctrl+R a b Backspace c Enter", "AC", "AC"},
      {"Ctrl+R A C T I O N 1 Enter", "AC", "name taken: not renamed"},
      {"Ctrl+R W A L K I N G Enter", "AC", "built-in name: not renamed"},
      {"Ctrl+R Enter", "AC", "no name typed: not renamed"},
      {"Ctrl+R X Y Esc", "AC", "not renamed"},
      {"Ctrl+R a b c d e f g h i j k l m n Enter", "ABCDEFGHIJKL", "ABCDEFGHIJKL"},
      {"Ctrl+R A - ! Up Z Enter", "AZ", "AZ"},  // what a name cannot hold is passed over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Press(c.keys);
    EXPECT_FALSE(h_.editor.renaming);
    EXPECT_EQ(Name(1), c.name);
    EXPECT_EQ(Name(0), "ACTION1");
    EXPECT_EQ(h_.Message(), c.message);
  }
}

TEST_F(CustomKeys, EveryKeyIsOneStepThatUndoAndRedoTakeBackAndForth) {
  const auto start = std::make_unique<Actor>(*h_.actor);
  Frame(9);
  Press("Ctrl+N Ctrl+Ins Ctrl+Ins Ctrl+R S H O O T Enter Ctrl+Del");
  const auto end = std::make_unique<Actor>(*h_.actor);
  ASSERT_EQ(history_.steps.size(), 5u);
  const char* names[] = {"frame deleted", "animation renamed", "frame inserted", "frame inserted",
                         "new animation"};
  for (const char* name : names) {
    Press("Ctrl+Z");
    EXPECT_EQ(h_.Message(), std::string("undone: ") + name);
  }
  EXPECT_TRUE(*h_.actor == *start);
  EXPECT_EQ(h_.editor.currentFrame, 9);
  Press("Ctrl+Y*5");
  EXPECT_TRUE(*h_.actor == *end);
  EXPECT_EQ(Name(0), "SHOOT");
  EXPECT_EQ(Frames(0), 2);
}

TEST_F(CustomKeys, FrameKeysWorkOnCustomFrames) {
  Frame(20);
  Press("Ctrl+N");  // ACTION1 at 52
  Frame(30);
  Press("Ctrl+N");  // ACTION2 at 53
  // X on an animation's first frame copies the frame before it in frame order.
  Press("X");
  EXPECT_EQ(Pose(4, kFrameCount + 1), Pose(4, 20));
  Frame(kFrameCount);
  Press("X");
  EXPECT_EQ(Pose(4, kFrameCount), Pose(4, 51));
  // A pose key in limb mode turns the current limb in the custom frame only.
  h_.editor.editMode = kPositionLimb;
  const Angles before = Pose(0, kFrameCount);
  Press("S+Ins");
  EXPECT_NE(Pose(0, kFrameCount), before);
  EXPECT_EQ(Pose(0, kFrameCount + 1), Pose(0, 20));
}

TEST(CustomKeyHelp, TheKeysHaveTheLastPageSoThePagesBeforeKeepTheirPlaces) {
  const std::vector<TopicPage> topics = TopicPages();
  ASSERT_FALSE(topics.empty());
  EXPECT_EQ(topics.back().title, "KELVO keys: your animations");
  ASSERT_FALSE(topics.back().lines.empty());
  EXPECT_EQ(topics.back().lines.front().text, "Animations of your own");
  EXPECT_EQ(topics[topics.size() - 2].title, "KELVO files");
}

}  // namespace
}  // namespace kelvo
