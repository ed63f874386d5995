/*
 * Keeps undo and redo for the Actor. Each key that changes the Actor becomes one step that holds
 * the bytewise XOR of the Actor before and after the key, packed and deflated when that is
 * smaller, together with the selection before and after and the key. HandleKeyWithHistory copies
 * the Actor into a snapshot, runs the key, diffs, drops any redo tail and appends the step; digits
 * typed into the same cell merge into one step. Undo and Redo unpack a step, XOR it into the Actor
 * (the same operation in both directions), restore the selection and post a notice. Trim drops the
 * oldest steps once the byte total passes the budget.
 */
#include "editor/history.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "editor/key_map.h"

namespace kelvo {

namespace {

// The Actor as numbered sections of elements; a step records changed elements by number.
template <typename T, size_t N, typename Get>
struct Section {
  using Element = T;
  // A section names its element type, its element count and an accessor that maps a flat index
  // 0..kCount-1 to an element of either actor.
  static constexpr size_t kCount = N;
  template <typename A>
  static auto& At(A& actor, size_t i) {
    return Get::At(actor, i);
  }
};

struct SettingsOf {
  template <typename A>
  static auto& At(A& a, size_t) {
    return a.settings;
  }
};
struct CustomOf {
  template <typename A>
  static auto& At(A& a, size_t) {
    return a.custom;
  }
};
struct LimbsOf {
  template <typename A>
  static auto& At(A& a, size_t i) {
    return a.limbs[i];
  }
};
struct CountsOf {
  template <typename A>
  static auto& At(A& a, size_t i) {
    return a.polygonCount[i];
  }
};
struct KindsOf {
  template <typename A>
  static auto& At(A& a, size_t i) {
    // A flat index splits into limb and polygon: i = 2 * kMaxPolygons + 5 is limb 2, polygon 5.
    return a.kinds[i / kMaxPolygons][i % kMaxPolygons];
  }
};
struct PolygonsOf {
  template <typename A>
  static auto& At(A& a, size_t i) {
    return a.polygons[i / kMaxPolygons][i % kMaxPolygons];
  }
};
struct DescriptorsOf {
  template <typename A>
  static auto& At(A& a, size_t i) {
    return a.descriptors[i / kMaxPolygons][i % kMaxPolygons];
  }
};
struct PosesOf {
  template <typename A>
  static auto& At(A& a, size_t i) {
    return a.pose[i / kMaxFrames][i % kMaxFrames];
  }
};
struct OffsetsOf {
  template <typename A>
  static auto& At(A& a, size_t i) {
    return a.frameOffset[i];
  }
};

// A section's id is its position in this tuple, from 0 (settings) to 8 (custom animations). Runs
// store that id, so Diff and Apply must see the same order.
constexpr size_t kPolygonSlots = size_t{kLimbCount} * kMaxPolygons;
using Sections =
    std::tuple<Section<ActorSettings, 1, SettingsOf>, Section<LimbDefinition, kLimbCount, LimbsOf>,
               Section<uint8_t, kLimbCount, CountsOf>, Section<uint8_t, kPolygonSlots, KindsOf>,
               Section<Polygon, kPolygonSlots, PolygonsOf>,
               Section<RenderDescriptor, kPolygonSlots, DescriptorsOf>,
               Section<Angles, size_t{kLimbCount} * kMaxFrames, PosesOf>,
               Section<Vec3, kMaxFrames, OffsetsOf>, Section<CustomAnimations, 1, CustomOf>>;
// A run's first element and count are kept in 16 bits.
static_assert(size_t{kLimbCount} * kMaxFrames <= 0xFFFF);

// The fold calls `fn` once per section, in tuple order, with a default-made section tag and its
// id.
template <typename Fn, size_t... I>
void ForEachSectionImpl(Fn&& fn, std::index_sequence<I...>) {
  (fn(std::tuple_element_t<I, Sections>{}, static_cast<uint8_t>(I)), ...);
}
template <typename Fn>
void ForEachSection(Fn&& fn) {
  ForEachSectionImpl(fn, std::make_index_sequence<std::tuple_size_v<Sections>>{});
}

// Low byte first. Run starts and counts fit because the largest section (the poses) is at most
// 0xFFFF elements.
void Put16(std::vector<uint8_t>& out, size_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
size_t Get16(const uint8_t* at) {
  return size_t{at[0]} | size_t{at[1]} << 8;
}

// Appends the elements that differ between `before` and `after` as runs of the two sides' bytes
// XORed: applying a run to either side gives the other, and unchanged bytes are zeros that
// compress to almost nothing.
void Diff(const Actor& before, const Actor& after, std::vector<uint8_t>& out) {
  ForEachSection([&](auto section, uint8_t id) {
    using S = decltype(section);
    using T = typename S::Element;
    static_assert(std::is_trivially_copyable_v<T>);
    // Most keys change a few elements of one section: a section whose bytes are all the same is
    // passed over at memory speed (the custom frames make the poses 40 times as long).
    const T* first = &S::At(before, 0);
    // The one-memcmp shortcut is used only when the first and last addresses show the section is
    // contiguous in both actors; otherwise the elements are compared one by one below.
    if (&S::At(before, S::kCount - 1) == first + (S::kCount - 1) &&
        &S::At(after, S::kCount - 1) == &S::At(after, 0) + (S::kCount - 1) &&
        std::memcmp(first, &S::At(after, 0), sizeof(T) * S::kCount) == 0) {
      return;
    }
    size_t i = 0;
    while (i < S::kCount) {
      // Elements are compared with T's ==, but the recorded difference is over raw bytes.
      if (S::At(before, i) == S::At(after, i)) {
        ++i;
        continue;
      }
      // A run covers consecutive differing elements. It is stored as the id byte, the first index,
      // the count, then count * sizeof(T) XOR bytes; two changed offsets 5 and 6 take 5 + 2 *
      // sizeof(Vec3) bytes.
      size_t end = i + 1;
      while (end < S::kCount && !(S::At(before, end) == S::At(after, end))) ++end;
      out.push_back(id);
      Put16(out, i);
      Put16(out, end - i);
      for (; i < end; ++i) {
        uint8_t a[sizeof(T)];
        uint8_t b[sizeof(T)];
        std::memcpy(a, &S::At(before, i), sizeof(T));
        std::memcpy(b, &S::At(after, i), sizeof(T));
        for (size_t k = 0; k < sizeof(T); ++k) out.push_back(static_cast<uint8_t>(a[k] ^ b[k]));
      }
    }
  });
}

// XORs the runs into `actor`: the side of the change it holds becomes the other side.
void Apply(const std::vector<uint8_t>& runs, Actor& actor) {
  // Each run has a 5-byte header; the loop stops once fewer than 5 bytes remain.
  size_t at = 0;
  while (at + 5 <= runs.size()) {
    const uint8_t id = runs[at];
    const size_t first = Get16(&runs[at + 1]);
    const size_t count = Get16(&runs[at + 3]);
    at += 5;
    ForEachSection([&](auto section, uint8_t sectionId) {
      if (sectionId != id) return;
      using S = decltype(section);
      using T = typename S::Element;
      // Stops at the run's count, the section's end or the end of the data, whichever comes first,
      // so a short buffer applies only the whole elements it holds.
      for (size_t i = first; i < first + count && i < S::kCount && at + sizeof(T) <= runs.size();
           ++i, at += sizeof(T)) {
        uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &S::At(actor, i), sizeof(T));
        // XOR with the same bytes twice gives back the start, so these runs turn `before` into
        // `after` and `after` into `before`.
        for (size_t k = 0; k < sizeof(T); ++k) bytes[k] ^= runs[at + k];
        std::memcpy(&S::At(actor, i), bytes, sizeof(T));
      }
    });
  }
}

// A step's runs as kept: a byte 0 and the runs, or a byte 1, the runs' length (32 bits) and the
// runs deflated, whichever is smaller.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& runs) {
  // compressBound is zlib's worst case for this input; 5 bytes are reserved in front for the flag
  // and the length.
  uLongf packedSize = compressBound(static_cast<uLong>(runs.size()));
  std::vector<uint8_t> packed(5 + packedSize);
  if (compress2(packed.data() + 5, &packedSize, runs.data(), static_cast<uLong>(runs.size()),
                Z_BEST_COMPRESSION) == Z_OK &&
      5 + packedSize < 1 + runs.size()) {
    packed[0] = 1;
    // The unpacked length is stored little-endian in 32 bits, so Unpack can size its buffer.
    for (int k = 0; k < 4; ++k) packed[1 + k] = static_cast<uint8_t>(runs.size() >> (8 * k));
    packed.resize(5 + packedSize);
    // A new vector is returned instead of `packed`, whose capacity still reflects compressBound;
    // StepBytes charges capacity to the budget.
    return {packed.begin(), packed.end()};  // exactly as large as it needs
  }
  std::vector<uint8_t> plain;
  plain.reserve(1 + runs.size());
  plain.push_back(0);
  plain.insert(plain.end(), runs.begin(), runs.end());
  return plain;
}

// Undoes Pack. Empty input, a deflated form shorter than its header, or a failed uncompress gives
// empty runs, which Apply treats as no change.
std::vector<uint8_t> Unpack(const std::vector<uint8_t>& kept) {
  if (kept.empty()) return {};
  if (kept[0] == 0) return {kept.begin() + 1, kept.end()};
  if (kept.size() < 5) return {};
  uLongf size = 0;
  for (int k = 0; k < 4; ++k) size |= static_cast<uLongf>(kept[1 + k]) << (8 * k);
  std::vector<uint8_t> runs(size);
  if (uncompress(runs.data(), &size, kept.data() + 5, static_cast<uLong>(kept.size() - 5)) !=
      Z_OK) {
    return {};
  }
  runs.resize(size);
  return runs;
}

// Counts the capacity of the changes plus the step itself, so the budget follows memory held
// rather than bytes used.
size_t StepBytes(const HistoryStep& step) {
  return sizeof(HistoryStep) + step.changes.capacity();
}

// Records the polygon and reference only for the current limb; other limbs' choices are not part
// of a step.
Selection SelectionOf(const EditorState& e) {
  return {e.currentLimb,
          e.currentPolygon[e.currentLimb],
          e.referencePolygon[e.currentLimb],
          e.currentFrame,
          e.selectedPoint,
          e.selectedComponent};
}

// Must run after the step is applied: ApplyColumnRule reads the restored Actor. The cursor look
// and the blink are then refreshed as for any change of selection.
void Select(Session& s, const Selection& at) {
  EditorState& e = s.editor;
  e.currentLimb = at.limb;
  e.currentPolygon[at.limb] = at.polygon;
  e.referencePolygon[at.limb] = at.reference;
  e.currentFrame = at.frame;
  e.selectedPoint = at.row;
  e.selectedComponent = at.column;
  ApplyColumnRule(e, s.actor);
  RefreshCursorLook(e);
  RestartBlink(e, s.now);
}

}  // namespace

// Keys that type into the selected cell: a number typed into one cell is one step.
bool IsTypingKey(const KeyEvent& key) {
  // Delete without Shift counts as typing; every other extended key does not. Digits, Backspace
  // and '-' type.
  if (key.extended) return key.code == key::kDelete && !key.shift;
  return (key.code >= '0' && key.code <= '9') || key.code == key::kBackspace || key.code == '-';
}

namespace {

// What a step did, for the status line.
const char* StepName(const KeyEvent& key) {
  // Checked before the extended switch, because Delete is extended and would otherwise be named
  // "positioning".
  if (IsTypingKey(key)) return "typed value";
  if (key.extended) {
    switch (key.code) {
      case key::kCtrlN:
        return "new animation";
      case key::kCtrlInsert:
        return "frame inserted";
      case key::kCtrlDelete:
        return "frame deleted";
      case key::kCtrlR:
        return "animation renamed";
      default:
        return "positioning";
    }
  }
  switch (key.code) {
    case '{':
    case '}':
      return "positioning";
    case 'D':
    case 'd':
      return "polygon deleted";
    case '/':
      return "polygon moved to the end";
    case 'N':
    case 'n':
      return "new polygon";
    case 'M':
    case 'm':
      return "polygon mirrored";
    case 'O':
    case 'o':
      return "polygon made symmetric";
    case 'U':
    case 'u':
      return "point copied";
    case 'j':
      return "bridging polygon";
    case 'T':
    case 't':
      return "shading or texture";
    case '~':
      return "texture size";
    case '\'':
    case '"':
    case ';':
    case ':':
      return "texture scale";
    case 'q':
    case 'Q':
    case 'w':
    case 'W':
      return "colour change";
    case 'i':
    case 'I':
      return "intensity change";
    case 'X':
      return "animation copied";
    case 'x':
      return "position copied";
    case 'Y':
      return "arm walk";
    case 'L':
    case 'l':
      return "load";
    case '!':
    case '@':
    case '#':
    case '$':
    case '%':
    case '^':
    case '&':
    case '*':
    case '(':
    case ')':
      return "texture choice";
    default:
      return "change";
  }
}

// Every history notice shares slot kNotice, overwriting its text and restarting the message timer.
void Say(Session& s, const std::string& text) {
  SetMessageText(s.editor, slot::kNotice, text.c_str());
  PostMessage(s.editor, slot::kNotice, s.now);
}

void Trim(History& h) {
  // Drops only from the front, and only undoable steps. At least max(keptSteps, 1) of those stay
  // even over budget, and the redo tail is never dropped.
  while (h.bytes > h.budget && h.done > std::max<size_t>(h.keptSteps, 1)) {
    h.bytes -= StepBytes(h.steps.front());
    h.steps.pop_front();
    --h.done;
  }
}

}  // namespace

bool IsUndoKey(const KeyEvent& key) {
  return key.extended && key.code == key::kCtrlZ && !key.shift;
}

bool IsRedoKey(const KeyEvent& key) {
  // Ctrl+Shift+Z and Ctrl+Y both redo; Ctrl+Z without Shift is the undo key.
  return key.extended && ((key.code == key::kCtrlZ && key.shift) || key.code == key::kCtrlY);
}

void HandleKeyWithHistory(Session& session, History& history, const KeyEvent& key) {
  History& h = history;
  *h.before = session.actor;
  const Selection at = SelectionOf(session.editor);
  Selection before = at;
  // A name typed after Ctrl+R changes the Actor only with its Enter: one step, named for Ctrl+R.
  const bool renaming = session.editor.renaming;
  const bool typing = IsTypingKey(key) && !renaming;
  // While a name is being typed, the step is named for Ctrl+R, so undo reports "animation renamed"
  // and not "typed value".
  KeyEvent first = renaming ? KeyEvent{key::kCtrlR, true, false} : key;
  // Typing on in the same cell: the open step is taken back into the key in progress.
  const bool merged =
      typing && h.typingOpen && h.typingCell == at && h.done == h.steps.size() && h.done > 0;
  if (merged) {
    HistoryStep& open = h.steps.back();
    // XORing the open step into the snapshot turns it back into the Actor as it was before the
    // first digit, so the new diff covers the whole number. The old step's before-selection and
    // key carry over.
    Apply(Unpack(open.changes), *h.before);
    before = open.before;
    first = open.key;
    h.bytes -= StepBytes(open);
    h.steps.pop_back();
    --h.done;
  }

  HandleKey(session, key);

  std::vector<uint8_t> changes;
  Diff(*h.before, session.actor, changes);
  // A key that changes nothing adds no step and keeps the redo tail. After a merge this drops the
  // step entirely: typing 5 and then Backspace back to the old value leaves no step.
  if (changes.empty()) {
    if (!typing || merged) h.typingOpen = false;
    return;
  }
  // A new change discards the redo tail and takes its bytes off the total.
  for (size_t i = h.done; i < h.steps.size(); ++i) h.bytes -= StepBytes(h.steps[i]);
  h.steps.erase(h.steps.begin() + static_cast<std::ptrdiff_t>(h.done), h.steps.end());
  HistoryStep step;
  step.changes = Pack(changes);
  step.before = before;
  step.after = SelectionOf(session.editor);
  step.key = first;
  h.bytes += StepBytes(step);
  h.steps.push_back(std::move(step));
  h.done = h.steps.size();
  h.typingOpen = typing;
  // The cell is recorded as it was before the key, which is what the next key's selection is
  // compared with.
  h.typingCell = at;
  Trim(h);
}

bool Undo(Session& session, History& history) {
  History& h = history;
  h.typingOpen = false;
  if (h.done == 0) {
    Say(session, "nothing to undo");
    return false;
  }
  // `done` counts the applied steps, so undo takes step done-1 and leaves it in place for redo.
  HistoryStep& step = h.steps[--h.done];
  Apply(Unpack(step.changes), session.actor);
  // Restores the selection from before the step, so the user sees where the change was made.
  Select(session, step.before);
  Say(session, std::string("undone: ") + StepName(step.key));
  return true;
}

bool Redo(Session& session, History& history) {
  History& h = history;
  h.typingOpen = false;
  if (h.done == h.steps.size()) {
    Say(session, "nothing to redo");
    return false;
  }
  // Reapplies the next step and moves the selection to where that step left it.
  HistoryStep& step = h.steps[h.done++];
  Apply(Unpack(step.changes), session.actor);
  Select(session, step.after);
  Say(session, std::string("redone: ") + StepName(step.key));
  return true;
}

size_t HistoryMemory(const History& history) {
  // The total counts the steps, History itself and the snapshot Actor, which always exists.
  return history.bytes + sizeof(History) + sizeof(Actor);
}

}  // namespace kelvo
