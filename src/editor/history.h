// Undo and redo of the model. Every key that changes the Actor (everything a save writes, and a
// load) becomes one step holding only the parts of the Actor it changed, so a long session costs
// little memory; typing one number into one cell is one step. The last 1000 steps are always
// kept, older ones until the steps hold more than the history's budget of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "editor/session.h"
#include "platform/keys.h"

namespace kelvo {

// Where the user was working when a change was made.
struct Selection {
  uint8_t limb = 0;
  uint8_t polygon = 0;    // the limb's current polygon
  uint8_t reference = 0;  // the limb's reference polygon
  int16_t frame = 0;
  int16_t row = 0;
  int16_t column = 0;
  bool operator==(const Selection&) const = default;
};

struct HistoryStep {
  // Runs of changed parts of the Actor: a section byte, the first element and the element count
  // (16 bits each, little-endian), then the elements' bytes before XOR after, so that applying
  // them to either side gives the other (undo and redo alike); kept deflated when that is smaller.
  std::vector<uint8_t> changes;
  Selection before;
  Selection after;
  KeyEvent key;  // the key that made it (the first, for typing)
};

constexpr size_t kHistoryBudget = size_t{64} << 20;
constexpr size_t kHistoryKeptSteps = 1000;

struct History {
  std::deque<HistoryStep> steps;
  size_t done = 0;   // steps[0, done) can be undone, steps[done, end) redone
  size_t bytes = 0;  // what the steps hold (their change bytes and bookkeeping)
  size_t budget = kHistoryBudget;
  size_t keptSteps = kHistoryKeptSteps;  // never fewer (nor fewer than 1)
  // The Actor as it was before the key in progress: the side a new step is made from.
  std::unique_ptr<Actor> before = std::make_unique<Actor>();
  // The last step is a number being typed into typingCell, which the next typing key there joins.
  bool typingOpen = false;
  Selection typingCell;
};

bool IsUndoKey(const KeyEvent& key);    // Ctrl+Z
bool IsTypingKey(const KeyEvent& key);  // digits, Backspace, Del, -
bool IsRedoKey(const KeyEvent& key);    // Ctrl+Y, Ctrl+Shift+Z

// Runs `key` through the key map and keeps what it changed in the Actor as a new step (none when
// the Actor is unchanged, as for a refused command). A new step drops the steps undone before it.
void HandleKeyWithHistory(Session& session, History& history, const KeyEvent& key);

// Undo (Redo) the last step (the last undone step): the Actor goes back to (forward to) the
// model as it was, the selection goes to where the change was made, and the status line says
// what was undone or that there was nothing to undo. False when there was nothing.
bool Undo(Session& session, History& history);
bool Redo(Session& session, History& history);

// Every byte the history holds: its steps and its copy of the Actor.
size_t HistoryMemory(const History& history);

}  // namespace kelvo
