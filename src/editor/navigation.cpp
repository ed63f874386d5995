#include "editor/commands.h"

namespace kelvo {

namespace {

// The selection arrives on another polygon: keep the row, drop a colour column it lacks, and
// show the highlight at once so the user sees where it went.
void ArriveOnPolygon(Session& s) {
  ApplyColumnRule(s.editor, s.actor);
  RestartBlinkAtOnce(s.editor, s.now);
}

}  // namespace

void NextLimb(Session& s) {
  uint8_t& limb = s.editor.currentLimb;
  limb = limb + 1 >= kLimbCount ? 0 : static_cast<uint8_t>(limb + 1);
  ArriveOnPolygon(s);
}

void PreviousLimb(Session& s) {
  uint8_t& limb = s.editor.currentLimb;
  limb = limb == 0 || limb >= kLimbCount ? kLimbCount - 1 : static_cast<uint8_t>(limb - 1);
  ArriveOnPolygon(s);
}

void NextPolygon(Session& s) {
  const int count = s.actor.polygonCount[s.editor.currentLimb];
  if (count == 0) return;
  uint8_t& polygon = s.editor.currentPolygon[s.editor.currentLimb];
  // A slot left at or past the end by a load comes back at the first polygon.
  polygon = polygon + 1 >= count ? 0 : static_cast<uint8_t>(polygon + 1);
  ArriveOnPolygon(s);
}

void PreviousPolygon(Session& s) {
  const int count = s.actor.polygonCount[s.editor.currentLimb];
  if (count == 0) return;
  uint8_t& polygon = s.editor.currentPolygon[s.editor.currentLimb];
  // From 0, or from past the end, to the last polygon.
  polygon = polygon == 0 || polygon >= count ? static_cast<uint8_t>(count - 1)
                                             : static_cast<uint8_t>(polygon - 1);
  ArriveOnPolygon(s);
}

void NextReferencePoint(Session& s) {
  StartFlash(s.editor, s.now);
  uint8_t& point = s.editor.referencePoint;
  point = point + 1 >= kMaxPoints ? 0 : static_cast<uint8_t>(point + 1);
  RefreshReferenceLook(s.editor);
}

}  // namespace kelvo
