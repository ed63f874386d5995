#include "editor/commands.h"

namespace kelvo {

namespace {

// The colours a polygon gets when it goes back to shading.
constexpr std::array<uint8_t, kMaxPoints> kDefaultColours = {33, 43, 53, 63};

// A polygon going over to texture starts as this square, 100 x 100 at z = -250.
constexpr std::array<std::array<int16_t, 3>, kMaxPoints> kTexturedSquare = {{
    {-50, -50, -250},
    {50, -50, -250},
    {50, 50, -250},
    {-50, 50, -250},
}};
constexpr uint8_t kStartScale = 100;

}  // namespace

void ToggleSurface(Session& s) {
  const PolygonEntry current = CurrentPolygonEntry(s, PolygonReach::kInTables);
  RestartBlink(s.editor, s.now);
  if (!current) return;
  uint8_t& kind = *current.kind;
  RenderDescriptor& descriptor = *current.descriptor;
  if (kind == kTextured16 || kind == kTextured32) {
    PostMessage(s.editor, slot::kNowShaded, s.now);
    kind = kShaded;
    // The shape stays; the texture and its coordinates give way to the default colours.
    descriptor = ShadedDescriptor(kMaxPoints, kDefaultColours);
    return;
  }
  PostMessage(s.editor, slot::kNowTextured, s.now);
  if (s.editor.selectedComponent == kColourColumn) s.editor.selectedComponent = 0;
  kind = kTextured16;
  Polygon& polygon = *current.polygon;
  polygon.textureScale = kStartScale;
  polygon.points = kTexturedSquare;
  polygon.alp = polygon.bet = polygon.gam = 0;
  descriptor = TexturedDescriptor(kTextured16, {TextureBank::kSmall, 0});
}

void ToggleTextureSize(Session& s) {
  const PolygonEntry current = CurrentPolygonEntry(s, PolygonReach::kInTables);
  RestartBlink(s.editor, s.now);
  if (!current) return;
  uint8_t& kind = *current.kind;
  RenderDescriptor& descriptor = *current.descriptor;
  TextureRef& texture = descriptor.texture;
  const bool known = texture.index < kTextureCount;
  if (kind == kTextured16) {
    kind = kTextured32;
    descriptor.sizeShift = 5;
    s.editor.timers.texturePreview.start = s.now;
    // A reference to no texture of the set keeps its texture and the preview.
    if (known && texture.bank == TextureBank::kSmall) {
      texture.bank = TextureBank::kLarge;
      s.editor.texturePreviewNumber = PreviewNumberOf(texture);
    }
  } else if (kind == kTextured32) {
    kind = kTextured16;
    descriptor.sizeShift = 4;
    s.editor.timers.texturePreview.start = s.now;
    if (known && texture.bank == TextureBank::kLarge) {
      texture.bank = TextureBank::kSmall;
      s.editor.texturePreviewNumber = PreviewNumberOf(texture);
    }
  }
}

}  // namespace kelvo
