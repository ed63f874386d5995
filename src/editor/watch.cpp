/*
 * Recognises and runs the watch keys, and draws the playback screen. HandleWatchKey flips the info
 * line or the onion skin, starts playback by stamping the clock, or jumps between animations
 * through the session. While playback runs, DrawPlaybackScreen asks PlaybackFrame which frame the
 * time since that stamp reaches. It then renders that frame with its place in the animation.
 */
#include "editor/watch.h"

#include <string>

#include "editor/commands.h"
#include "model/animations.h"

namespace kelvo {

// The keys accepted here match the cases of HandleWatchKey, so a key let through always has a case
// there.
bool IsWatchKey(const KeyEvent& key) {
  if (!key.extended) return false;
  switch (key.code) {
    case key::kF2:
    case key::kF5:
    case key::kF6:
    case key::kCtrlPageDown:
    case key::kCtrlPageUp:
      return true;
    default:
      return false;
  }
}

void HandleWatchKey(WatchState& watch, Session& session, const KeyEvent& key) {
  if (!key.extended) return;
  switch (key.code) {
    case key::kF2:
      watch.aids.infoLine = !watch.aids.infoLine;
      break;
    case key::kF5:
      watch.playing = true;
      // PlaybackFrame counts frames from this stamp, so pressing F5 again starts over from the
      // editor's frame.
      watch.playStart = session.now;
      break;
    case key::kF6:
      watch.aids.onionSkin = !watch.aids.onionSkin;
      break;
    case key::kCtrlPageDown:
      NextAnimation(session);
      break;
    case key::kCtrlPageUp:
      PreviousAnimation(session);
      break;
    default:
      break;
  }
}

void StopPlayback(WatchState& watch) {
  watch.playing = false;
}

int PlaybackFrame(int startFrame, int32_t playStart, int32_t now, int fps) {
  const AnimationSpan span = AnimationSpanOf(startFrame);
  const int64_t length = span.end - span.first;
  // The clock wraps at 32 bits; the time since the start does not go backwards with it.
  const int64_t elapsed = static_cast<uint32_t>(ClockMinus(now, playStart));
  // A non-positive fps counts as 1. With first 1, end 13, start frame 4, fps 12 and 2500 elapsed,
  // step is 30 and (3 + 30) % 12 = 9, which shows frame 10.
  const int64_t step = elapsed * (fps > 0 ? fps : 1) / 1000;
  return static_cast<int>(span.first + (startFrame - span.first + step) % length);
}

void DrawPlaybackScreen(const WatchState& watch, const EditorState& editor, const Actor& actor,
                        const TextureBanks& textures, int32_t now, int fps, const Drawing& target) {
  FrameBuffer& frame = target.frame;
  ClearToBackground(editor, frame);
  // The start is the editor's current frame, which playback never changes.
  const int shown = PlaybackFrame(editor.currentFrame, watch.playStart, now, fps);
  const View view{0, 0, 0, editor.modelView};
  RenderActor(target.gfx, target.render, actor, textures, shown, view, kAllLimbs, nullptr);

  DrawCasedText(frame, 0, 178, PlaceInAnimation(shown).c_str(), kMessageColour);
  const std::string hint = std::to_string(fps) + " frames a second  any key: stop";
  DrawCasedText(frame, 0, 186, hint.c_str(), kNameColour);
  PresentFrame(target.video);
}

}  // namespace kelvo
