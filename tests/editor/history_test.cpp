// Undo and redo through the key handler on the sample actor: every kind of change comes back
// exactly, the selection returns to where the change was made, typing a number is one step,
// refusals add none and a new change drops what could be redone.
#include "editor/history.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/key_map.h"
#include "model/files.h"
#include "platform/key_script.h"

namespace kelvo {
namespace {

const std::string kSample = std::string(KELVO_SOURCE_DIR) + "/data/sample/";

// The editor on the sample, its keys going through the history as the program's do.
class HistoryHarness {
 public:
  std::unique_ptr<Actor> actor = std::make_unique<Actor>();
  std::unique_ptr<TextureBanks> textures = std::make_unique<TextureBanks>();
  EditorState editor;
  History history;
  std::string dataDirectory = kSample;
  int32_t now = 100000;

  HistoryHarness() {
    std::string error;
    LoadTextures(*textures, kSample + "tiles014.art");
    EXPECT_TRUE(LoadActor(*actor, *textures, kSample, &error)) << error;
  }

  void Press(const std::string& script) {
    std::vector<ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(ParseKeyScript(script, steps, &error)) << error;
    for (const ScriptStep& step : steps) {
      if (step.kind == ScriptStep::kPause) continue;
      for (int32_t repeat = 0; repeat < step.repeat; ++repeat) {
        now += 10;
        Session session{*actor, editor, *textures, dataDirectory, now, nullptr, {}};
        const KeyEvent key{step.code, step.extended, step.shift};
        if (IsUndoKey(key)) {
          Undo(session, history);
        } else if (IsRedoKey(key)) {
          Redo(session, history);
        } else {
          HandleKeyWithHistory(session, history, key);
        }
      }
    }
  }
  std::string Message() const {
    return editor.currentMessage < 0 ? "" : editor.status.slots[editor.currentMessage].text.data();
  }
};

struct ChangeCase {
  const char* name;
  const char* setup;   // moves to where the change is made (may change the model too)
  const char* change;  // one step
};

// Limb 1 (Right Bicep) has several polygons in the sample; "> .." picks its third.
const ChangeCase kChanges[] = {
    {"typed digit", "> . .", "7"},
    {"typed number", "> . .", "Del 1 2 3 Backspace 4 -"},
    {"delete", "> . .", "D"},
    {"new polygon", "> . .", "N"},
    {"mirror", "> . .", "M"},
    {"bridge", "> . . ]", "j"},
    {"texture", "> . .", "T"},
    {"texture choice", "> . . T", "#"},
    {"texture scale", "> . . T", "'"},
    {"colour band", "> . .", "q"},
    {"intensity", "> . .", "i"},
    {"whole frame copy", "a a a", "X"},
    {"arm walk", "", "Y"},
    {"point moved", "> . . r", "S+Right"},
    {"pose turned", "> R", "S+Ins"},
    {"joint moved", "> R", "S+Up"},
    {"frame offset moved", "R R", "}"},
    {"polygon to end", "> .", "/"},
    {"symmetric", "> . .", "O"},
    {"point copied", "> . . ] Down", "U"},
    {"load after edits", "> . . D N 5", "L"},
};

TEST(History, EveryKindOfChangeUndoesAndRedoesExactly) {
  for (const ChangeCase& c : kChanges) {
    SCOPED_TRACE(c.name);
    HistoryHarness h;
    h.Press(c.setup);
    const size_t stepsBefore = h.history.done;
    const Actor before = *h.actor;
    const EditorState selectedAt = h.editor;
    h.Press(c.change);
    const Actor after = *h.actor;
    const EditorState changedTo = h.editor;
    ASSERT_FALSE(after == before) << "the key changed nothing";
    // Somewhere else entirely before undoing.
    h.Press("< < a a a Tab");
    h.Press("Ctrl+Z");
    EXPECT_TRUE(*h.actor == before);
    EXPECT_EQ(h.editor.currentLimb, selectedAt.currentLimb);
    EXPECT_EQ(h.editor.currentFrame, selectedAt.currentFrame);
    EXPECT_EQ(CurrentPolygonOf(h.editor), CurrentPolygonOf(selectedAt));
    EXPECT_EQ(h.editor.selectedPoint, selectedAt.selectedPoint);
    EXPECT_EQ(h.editor.selectedComponent, selectedAt.selectedComponent);
    EXPECT_EQ(h.Message().rfind("undone: ", 0), 0u) << h.Message();
    EXPECT_EQ(h.history.done, stepsBefore);
    h.Press("Ctrl+Y");
    EXPECT_TRUE(*h.actor == after);
    EXPECT_EQ(CurrentPolygonOf(h.editor), CurrentPolygonOf(changedTo));
    EXPECT_EQ(h.editor.currentLimb, changedTo.currentLimb);
    EXPECT_EQ(h.Message().rfind("redone: ", 0), 0u) << h.Message();
    h.Press("Ctrl+Shift+Z");
    EXPECT_EQ(h.Message(), "nothing to redo");
    if (stepsBefore == 0) {
      h.Press("Ctrl+Z Ctrl+Z");
      EXPECT_EQ(h.Message(), "nothing to undo");
    }
  }
}

TEST(History, ANumberTypedIntoOneCellIsOneStep) {
  HistoryHarness h;
  h.Press("> .");
  const Actor start = *h.actor;
  h.Press("Del 1 2 3");
  const Actor typed = *h.actor;
  h.Press("Right 4 5");  // another cell: another step
  EXPECT_EQ(h.history.done, 2u);
  h.Press("Ctrl+Z");
  EXPECT_TRUE(*h.actor == typed);
  h.Press("Ctrl+Z");
  EXPECT_TRUE(*h.actor == start);
  // Typing again into the same cell after moving away and back starts a new step.
  h.Press("Ctrl+Y 9 Right Left Del 8");
  EXPECT_EQ(h.history.done, 3u);
}

TEST(History, RefusedCommandsAddNoStep) {
  HistoryHarness h;
  h.Press("> . K Del x r S+Right");  // refused under the lock
  h.Press("K 9*6");                  // the fifth digit is too large: refused, the number stays
  EXPECT_EQ(h.history.done, 1u);
  h.Press("G C H Z P V a A r R > < . , Space Enter [ ] f F \\");  // views and display only
  EXPECT_EQ(h.history.done, 1u);
  // A full limb refuses N.
  HistoryHarness full;
  full.Press("N*200");
  const size_t steps = full.history.done;
  full.Press("N");
  EXPECT_EQ(full.history.done, steps);
}

TEST(History, ANewChangeDropsTheRedoSteps) {
  HistoryHarness h;
  h.Press("N N");
  h.Press("Ctrl+Z Ctrl+Z");
  h.Press("D");
  EXPECT_EQ(h.history.steps.size(), 1u);
  h.Press("Ctrl+Y");
  EXPECT_EQ(h.Message(), "nothing to redo");
}

TEST(History, TheOldestStepsGoWhenTheBudgetIsFull) {
  HistoryHarness h;
  h.history.budget = 2000;
  h.Press("> r S+Right*20");
  EXPECT_EQ(h.history.done, 20u) << "the last 1000 steps stay whatever they hold";
  h.history.keptSteps = 1;
  h.Press("S+Right*80");
  EXPECT_LE(h.history.bytes, h.history.budget);
  EXPECT_GT(h.history.done, 1u);
  EXPECT_LT(h.history.done, 100u);
  h.Press("Ctrl+Z*200");
  EXPECT_EQ(h.Message(), "nothing to undo");
  // Every kept step still undoes and redoes cleanly.
  const Actor back = *h.actor;
  h.Press("Ctrl+Y*200 Ctrl+Z*200");
  EXPECT_TRUE(*h.actor == back);
}

TEST(History, KeysOfTheirOwnNeverReachTheKeyMap) {
  // Ctrl+Z and Ctrl+Y are extended codes outside the key map; the characters 25 and 26 stay
  // keys without a command.
  HistoryHarness h;
  const Actor start = *h.actor;
  const EditorState state = h.editor;
  Session session{*h.actor, h.editor, *h.textures, h.dataDirectory, h.now, nullptr, {}};
  for (const KeyEvent key : {KeyEvent{key::kCtrlZ, true, false}, KeyEvent{key::kCtrlY, true, false},
                             KeyEvent{key::kCtrlZ, true, true}, KeyEvent{key::kF1, true, false},
                             KeyEvent{25, false, false}, KeyEvent{26, false, false}}) {
    HandleKey(session, key);
  }
  EXPECT_TRUE(*h.actor == start);
  EXPECT_TRUE(h.editor == state);
  EXPECT_FALSE(IsUndoKey({26, false, false}));
  EXPECT_FALSE(IsRedoKey({25, false, false}));
}

}  // namespace
}  // namespace kelvo
