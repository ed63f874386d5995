// What one editor command may touch: the Actor, the editor's state, the textures, the data
// directory and the clock reading of the key. Commands never reach the main loop; they raise
// requests it carries out after the key.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "editor/editor_state.h"
#include "gfx/descriptor.h"
#include "model/actor.h"
#include "model/files.h"

namespace kelvo {

struct EditorRequests {
  bool stop = false;                // Esc: end the main loop after this pass
  bool runExport = false;           // E: export at the next frame tick
  bool discardWaitingKeys = false;  // E: keys typed ahead never reach the editor
  bool keepRecovery = false;        // S refused: keep the model as a recovery copy
  bool operator==(const EditorRequests&) const = default;
};

struct Session {
  Actor& actor;
  EditorState& editor;
  const TextureBanks& textures;
  const std::string& dataDirectory;  // empty, or ending in '/'
  int32_t now = 0;                   // the clock when the key is handled
  std::ostream* errors = nullptr;    // full reasons of a failed save or load
  EditorRequests requests;
  // Set by a save or load that succeeded: the Actor now matches its files.
  bool matchesFiles = false;
  // The model folder as this editor last loaded or saved it (nullptr: no check, default waits).
  ModelFiles* files = nullptr;
  // Set by a save or load that failed: the run ends with status 2.
  bool fileFailed = false;
  // Whether the Actor holds changes its files do not (given with the key).
  bool unsaved = false;
  // Keeps a copy of an Actor with unsaved changes where the user finds it and says where, before
  // a load replaces it; false when no copy could be kept. None: nothing is kept.
  std::function<bool(const Actor&)> keepReplaced = nullptr;
};

// The current polygon's entries in the Actor's tables; all null when the reach finds none.
struct PolygonEntry {
  uint8_t* kind = nullptr;
  Polygon* polygon = nullptr;
  RenderDescriptor* descriptor = nullptr;
  explicit operator bool() const { return polygon != nullptr; }
};
inline PolygonEntry CurrentPolygonEntry(Session& s, PolygonReach reach) {
  const int slot = CurrentPolygonSlot(s.editor, s.actor, reach);
  if (slot < 0) return {};
  const int limb = s.editor.currentLimb;
  return {&s.actor.kinds[limb][slot], &s.actor.polygons[limb][slot],
          &s.actor.descriptors[limb][slot]};
}

// Shows `text` on the status line in the slot of the editor's short notices.
inline void Notice(Session& s, const char* text) {
  SetMessageText(s.editor, slot::kNotice, text);
  PostMessage(s.editor, slot::kNotice, s.now);
}

}  // namespace kelvo
