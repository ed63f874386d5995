// Watching the animation and knowing where one is, on keys of the program's own beyond the key
// map: the info line (F2), playback (F5), the onion skin (F6) and the jumps between animations
// (Ctrl+PgDn, Ctrl+PgUp). All are off at start, and none changes the Actor.
#pragma once

#include <cstdint>

#include "editor/editor_screen.h"
#include "editor/session.h"
#include "platform/keys.h"

namespace kelvo {

struct WatchState {
  ScreenAids aids;
  bool playing = false;
  int32_t playStart = 0;  // the clock when playback began
  bool operator==(const WatchState&) const = default;
};

bool IsWatchKey(const KeyEvent& key);

// Runs one of the keys above: a toggle, the start of playback (at session.now), or a jump, which
// goes through the session as `a` does. While playback runs, the caller hands every key to
// StopPlayback instead.
void HandleWatchKey(WatchState& watch, Session& session, const KeyEvent& key);

// Playback ends; the editor shows the frame it started from, which it never left.
void StopPlayback(WatchState& watch);

// The frame playback shows at `now`: from `startFrame` on, round its animation, `fps` frames a
// second.
int PlaybackFrame(int startFrame, int32_t playStart, int32_t now, int fps);

// The playback's picture: the Actor as the export draws it (from the front at the model view's
// place, every limb, no highlight) on the editor's background, with the animation's name and the
// frame's place in it ("WALKING 4/12") on the status line.
void DrawPlaybackScreen(const WatchState& watch, const EditorState& editor, const Actor& actor,
                        const TextureBanks& textures, int32_t now, int fps, const Drawing& target);

}  // namespace kelvo
