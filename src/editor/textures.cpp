/*
 * Two commands act on the current polygon's texture. ChooseTexture points the polygon at a texture
 * in the bank its kind calls for and restarts the preview timer. ScaleTexture steps the polygon's
 * scale round 10..250 and shows the new value on the status line.
 */
#include <cstdio>

#include "editor/commands.h"

namespace kelvo {

namespace {

constexpr int kScaleLow = 10;
constexpr int kScaleHigh = 250;

}  // namespace

void ChooseTexture(Session& s, int16_t number) {
  const PolygonEntry current = CurrentPolygonEntry(s, PolygonReach::kInTables);
  RestartBlink(s.editor, s.now);
  // With no polygon in the tables, or a number outside the set, only the blink restarts.
  if (!current || number < 0 || number >= kTextureCount) return;
  const uint8_t kind = *current.kind;
  TextureRef& texture = current.descriptor->texture;
  if (kind == kTextured16) {
    texture = {TextureBank::kSmall, static_cast<uint8_t>(number)};
    s.editor.texturePreviewNumber = PreviewNumberOf(texture);
  } else if (kind == kTextured32) {
    texture = {TextureBank::kLarge, static_cast<uint8_t>(number)};
    s.editor.texturePreviewNumber = PreviewNumberOf(texture);
  } else {
    // A shaded polygon keeps its descriptor, and the preview timer is left as it was.
    return;
  }
  s.editor.timers.texturePreview.start = s.now;
}

void ScaleTexture(Session& s, int16_t step) {
  const PolygonEntry current = CurrentPolygonEntry(s, PolygonReach::kInTables);
  RestartBlink(s.editor, s.now);
  if (!current) return;
  uint8_t& scale = current.polygon->textureScale;
  // From 250, a step of 1 gives 251 and so 10; from 10, a step of -1 gives 9 and so 250.
  scale = static_cast<uint8_t>(scale + step);
  // The scale runs round the circle 10..250; a value from outside it (a file may hold any byte)
  // only wraps as a byte.
  if (step < 0 && scale < kScaleLow) scale = kScaleHigh;
  if (step > 0 && scale > kScaleHigh) scale = kScaleLow;
  char text[kStatusTextSize];
  std::snprintf(text, sizeof text,
                step < 0 ? "texture scale decreased: %i" : "texture scale increased: %i",
                int{scale});
  SetMessageText(s.editor, slot::kTextureScale, text);
  PostMessage(s.editor, slot::kTextureScale, s.now);
}

}  // namespace kelvo
