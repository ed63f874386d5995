/*
 * Manages custom animations: adding a new one, inserting and deleting frames inside one, and
 * renaming it from typed keys. Custom animations come after the built-in named ones in
 * AnimationList. Their frames live in the actor's per-limb pose arrays and in frameOffset, so each
 * frame change shifts all of those arrays together and then updates the animation's frame count.
 * Renaming takes two steps: StartRename sets editor.renaming, then RenameKey handles each key
 * until Enter or Escape clears that flag. Each command ends by posting either the frame label or a
 * notice.
 */
#include <algorithm>
#include <string>

#include "editor/commands.h"
#include "model/animations.h"

namespace kelvo {

namespace {

// The custom animation the current frame is in (its place in actor.custom.list), or -1 on a
// built-in frame.
int CurrentCustom(const Session& s, const AnimationList& list) {
  // Of gives the animation's place in the whole list. Subtracting the built-in count turns that
  // into an index into custom.list; for example, place 9 with 7 built-ins is custom 2.
  const int index = list.Of(s.editor.currentFrame);
  if (index < 0 || !list.IsCustom(static_cast<size_t>(index))) return -1;
  return index - static_cast<int>(kNamedAnimations.size());
}

// Frames [from, end) move one place up (a gap at `from`) or down (over frame from - 1); the frame
// left behind at the end of a move down is cleared, so frames past the last are always zero.
void ShiftFrames(Actor& actor, int from, int end, bool up) {
  auto shift = [&](auto& frames) {
    if (up) {
      // Moving up copies [from, end) onto [from + 1, end + 1), working back to front so no frame
      // is overwritten before it is read. Frame `from` keeps its old content until the caller
      // copies over it.
      std::copy_backward(frames.begin() + from, frames.begin() + end, frames.begin() + end + 1);
    } else {
      // Moving down overwrites frame from - 1. Without the clear on the next line, old frame end -
      // 1 would be left behind as a duplicate.
      std::copy(frames.begin() + from, frames.begin() + end, frames.begin() + from - 1);
      frames[static_cast<size_t>(end - 1)] = {};
    }
  };
  // Every limb's pose and the frame offsets move as one, so a frame index still names the same
  // pose in all of them.
  for (auto& limbPose : actor.pose) shift(limbPose);
  shift(actor.frameOffset);
}

void CopyFrame(Actor& actor, int from, int to) {
  for (auto& limbPose : actor.pose) limbPose[to] = limbPose[from];
  actor.frameOffset[to] = actor.frameOffset[from];
}

// Compares against every custom name except the one at `except` (-1 means none), so an animation
// may keep its own name when renamed.
bool NameTaken(const CustomAnimations& custom, const char* name, int except) {
  for (int i = 0; i < custom.count; ++i) {
    if (i != except && std::string(custom.list[i].name.data()) == name) return true;
  }
  return false;
}

}  // namespace

void ShowFrameLabel(Session& s) {
  char label[kStatusTextSize];
  // The label comes from a fresh AnimationList, so it shows the frame counts after any change the
  // caller has just made.
  SetMessageText(s.editor, slot::kFrameLabel,
                 AnimationList(s.actor).FormatLabel(s.editor.currentFrame, label, sizeof label));
  PostMessage(s.editor, slot::kFrameLabel, s.now);
}

void NewAnimation(Session& s) {
  CustomAnimations& custom = s.actor.custom;
  if (custom.count >= kMaxCustomAnimations) {
    Notice(s, "no room: 32 animations already");
    return;
  }
  // At most 32 names are taken, so one of ACTION1..ACTION33 is free.
  std::string name;
  for (int n = 1; n <= kMaxCustomAnimations + 1; ++n) {
    name = "ACTION" + std::to_string(n);
    if (!NameTaken(custom, name.c_str(), -1)) break;
  }
  // The new animation takes the frame just past all existing frames, and starts as a copy of the
  // current frame.
  const int frame = AnimationList(s.actor).FrameCount();
  CopyFrame(s.actor, s.editor.currentFrame, frame);
  CustomAnimation& added = custom.list[custom.count++];
  // Cleared first because the copied name adds no terminator of its own; the zeroed bytes after it
  // end the name.
  added = {};
  name.copy(added.name.data(), name.size());
  added.frames = 1;
  s.editor.currentFrame = static_cast<int16_t>(frame);
  ShowFrameLabel(s);
}

void InsertFrame(Session& s) {
  const AnimationList list(s.actor);
  const int index = CurrentCustom(s, list);
  if (index < 0) {
    Notice(s, "built-in frame: none inserted");
    return;
  }
  CustomAnimation& animation = s.actor.custom.list[static_cast<size_t>(index)];
  if (animation.frames >= kMaxCustomFrames) {
    Notice(s, "no room: 64 frames already");
    return;
  }
  const int frame = s.editor.currentFrame;
  // FrameCount comes from the list built before the insert. For example, inserting after frame 10
  // of 12 frames moves frame 11 to 12, then copies frame 10 into 11, which becomes current.
  ShiftFrames(s.actor, frame + 1, list.FrameCount(), true);
  CopyFrame(s.actor, frame, frame + 1);
  ++animation.frames;
  s.editor.currentFrame = static_cast<int16_t>(frame + 1);
  ShowFrameLabel(s);
}

void DeleteFrame(Session& s) {
  const AnimationList list(s.actor);
  const int index = CurrentCustom(s, list);
  if (index < 0) {
    Notice(s, "built-in frame: not deleted");
    return;
  }
  CustomAnimations& custom = s.actor.custom;
  // Copied before the shift and the count change, so its end is still the animation's old end.
  const NamedAnimation animation = list[kNamedAnimations.size() + static_cast<size_t>(index)];
  const int frame = s.editor.currentFrame;
  ShiftFrames(s.actor, frame + 1, list.FrameCount(), false);
  // An animation that loses its last frame is removed: later entries slide down one place and the
  // freed last entry is cleared.
  if (--custom.list[static_cast<size_t>(index)].frames == 0) {
    std::copy(custom.list.begin() + index + 1, custom.list.begin() + custom.count,
              custom.list.begin() + index);
    custom.list[--custom.count] = {};
  }
  // The frame that took its place in the animation, or the one before it.
  if (frame + 1 >= animation.end) s.editor.currentFrame = static_cast<int16_t>(frame - 1);
  ShowFrameLabel(s);
}

void StartRename(Session& s) {
  const AnimationList list(s.actor);
  if (CurrentCustom(s, list) < 0) {
    Notice(s, "built-in animation: not renamed");
    return;
  }
  s.editor.renaming = true;
  s.editor.renameText = {};
}

void RenameKey(Session& s, const KeyEvent& key) {
  EditorState& e = s.editor;
  // Read at the start but written back only at the end, so any key that returns early leaves
  // renameText unchanged.
  std::string typed = e.renameText.data();
  if (key.extended) return;
  if (key.code == key::kEscape) {
    e.renaming = false;
    Notice(s, "not renamed");
    return;
  }
  if (key.code == key::kBackspace) {
    if (!typed.empty()) typed.pop_back();
  } else if (key.code == key::kEnter) {
    e.renaming = false;
    const AnimationList list(s.actor);
    const int index = CurrentCustom(s, list);
    if (index < 0) return;  // undone meanwhile: nothing to rename
    std::string problem;
    if (typed.empty()) {
      problem = "no name typed: not renamed";
    } else if (!CustomNameProblem(typed).empty()) {
      problem = "built-in name: not renamed";
    } else if (NameTaken(s.actor.custom, typed.c_str(), index)) {
      problem = "name taken: not renamed";
    }
    if (!problem.empty()) {
      Notice(s, problem.c_str());
      return;
    }
    auto& name = s.actor.custom.list[static_cast<size_t>(index)].name;
    name = {};
    typed.copy(name.data(), typed.size());
    ShowFrameLabel(s);
    return;
  } else {
    char c = static_cast<char>(key.code);
    // Lower-case letters are upper-cased. Anything outside A-Z, 0-9 and underscore is dropped, as
    // is a code above 126 whose low byte alone would pass, and every key once kCustomNameMax
    // characters have been typed.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!allowed || key.code > 126 || typed.size() >= static_cast<size_t>(kCustomNameMax)) return;
    typed += c;
  }
  // Cleared before copying so that a shortened name leaves no old characters behind.
  e.renameText = {};
  typed.copy(e.renameText.data(), typed.size());
}

}  // namespace kelvo
