/*
 * Display and reference commands. Most flip one editor flag and post a status message chosen from
 * the new or the old state. The reference commands step editor.referencePolygon for the current
 * limb and start a flash. Export and quit only set flags in s.requests; the export and the stop
 * are not carried out here.
 */
#include <cstdio>

#include "editor/commands.h"

namespace kelvo {

void ToggleBackground(Session& s) {
  s.editor.alternativeBackground = !s.editor.alternativeBackground;
  PostMessage(s.editor, slot::kBackgroundToggled, s.now);
}

void ToggleCurrentLimbOnly(Session& s) {
  s.editor.currentLimbOnly = !s.editor.currentLimbOnly;
  PostMessage(s.editor, s.editor.currentLimbOnly ? slot::kCurrentLimbOnly : slot::kAllLimbs, s.now);
}

void ToggleLimbHidden(Session& s) {
  // A per-limb flag; EditorLimbFilter leaves hidden limbs out of drawing.
  uint8_t& hidden = s.editor.limbHidden[s.editor.currentLimb];
  hidden = !hidden;
  Notice(s, hidden ? "limb hidden" : "limb shown");
}

void RequestExport(Session& s) {
  s.requests.discardWaitingKeys = true;
  s.requests.runExport = true;
  PostMessage(s.editor, slot::kFramesExported, s.now);
}

void Quit(Session& s) {
  s.requests.stop = true;
}

void FlashReference(Session& s) {
  StartFlash(s.editor, s.now);
}

void NextReferencePolygon(Session& s) {
  const int limb = s.editor.currentLimb;
  const int count = s.actor.polygonCount[limb];
  if (count == 0) return;
  uint8_t& reference = s.editor.referencePolygon[limb];
  // A reference left past the end by a deletion or a load comes back at the first polygon.
  reference = reference + 1 >= count ? 0 : static_cast<uint8_t>(reference + 1);
  StartFlash(s.editor, s.now);
}

void PreviousReferencePolygon(Session& s) {
  const int limb = s.editor.currentLimb;
  const int count = s.actor.polygonCount[limb];
  if (count == 0) return;
  uint8_t& reference = s.editor.referencePolygon[limb];
  // From 0, or from past the end, to the last polygon.
  reference = reference == 0 || reference >= count ? static_cast<uint8_t>(count - 1)
                                                   : static_cast<uint8_t>(reference - 1);
  StartFlash(s.editor, s.now);
}

void ToggleReferenceCursor(Session& s) {
  // The message is chosen from the state before the toggle, so a cursor that was on posts the off
  // message.
  PostMessage(s.editor,
              s.editor.referenceCursor ? slot::kReferenceCursorOff : slot::kReferenceCursorOn,
              s.now);
  s.editor.referenceCursor = !s.editor.referenceCursor;
}

void ToggleMagnified(Session& s) {
  PostMessage(s.editor, s.editor.magnified ? slot::kMagnificationOff : slot::kMagnificationOn,
              s.now);
  s.editor.magnified = !s.editor.magnified;
}

void ToggleEditingDataPlace(Session& s) {
  // This offset becomes the top of the current polygon's editing data table in DrawEditorScreen.
  s.editor.editingDataOffset = s.editor.editingDataOffset == 0 ? kEditingDataLowered : 0;
  PostMessage(s.editor, slot::kEditingDataMoved, s.now);
}

void ShowLimbAngles(Session& s) {
  // Reads the limb's pose at the current frame, not the angles stored on the selected polygon.
  const Angles& pose = s.actor.pose[s.editor.currentLimb][s.editor.currentFrame];
  char text[kStatusTextSize];
  std::snprintf(text, sizeof text, "alp: %u  bet: %u  gam: %u", unsigned{pose.alp},
                unsigned{pose.bet}, unsigned{pose.gam});
  SetMessageText(s.editor, slot::kReadout, text);
  PostMessage(s.editor, slot::kReadout, s.now);
}

}  // namespace kelvo
