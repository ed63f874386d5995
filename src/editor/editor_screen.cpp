/*
 * Draws one editor frame. It clears to one of two backgrounds, optionally renders the previous
 * frame of the animation as a flat silhouette, and renders the current frame through EditorLook.
 * It then overlays the limb name, counters, status message, texture preview, palette strip, info
 * line and editing data tables before presenting. Drawing also changes editor state. EditorLook
 * restarts the blink and ends the flash in AfterDraw, and DrawEditorScreen moves the status
 * message on to its follow-on and clears the texture preview when their timers run out. For that
 * reason the editor state is passed as mutable.
 */
#include "editor/editor_screen.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "model/animations.h"

namespace kelvo {

namespace {

constexpr int16_t kReferenceTableTop = 60;

// The text of one cell of a polygon's editing data, or "" for an empty cell.
void FormatCell(const Actor& actor, int limb, int polygon, int line, int column, char* out,
                size_t size) {
  out[0] = '\0';
  const Polygon& p = actor.polygons[limb][polygon];
  if (line < 4) {
    if (column < 3) {
      std::snprintf(out, size, "%i", int{p.points[line][column]});
    } else if (actor.kinds[limb][polygon] == kShaded) {
      std::snprintf(out, size, "%i", int{actor.descriptors[limb][polygon].entries[line * 2 + 1]});
    }
    return;
  }
  const uint8_t angles[3] = {p.alp, p.bet, p.gam};
  if (column < 3) std::snprintf(out, size, "%i", int{angles[column]});
}

// Five lines of four columns at (48 x column, top + 8 x line), drawn column by column.
template <typename ColourOf>
void DrawEditingData(FrameBuffer& frame, const Actor& actor, int limb, int polygon, int16_t top,
                     ColourOf colourOf) {
  char cell[16];
  for (int column = 0; column < 4; ++column) {
    for (int line = 0; line < 5; ++line) {
      FormatCell(actor, limb, polygon, line, column, cell, sizeof cell);
      DrawText(frame, static_cast<int16_t>(48 * column), static_cast<int16_t>(top + 8 * line), cell,
               colourOf(line, column));
    }
  }
}

void DrawTexturePreview(FrameBuffer& frame, const TextureBanks& textures, uint8_t number) {
  const TextureRef texture = PreviewedTexture(number);
  // A large texture shows as 32 x 32 at x 288..319 from the top of the screen, and a small one as
  // 16 x 16 at x 304..319. Any other bank draws nothing.
  if (texture.bank == TextureBank::kLarge) {
    const auto& texels = textures.large[texture.index];
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        PutPixel(frame, {static_cast<int16_t>(288 + x), static_cast<int16_t>(y)},
                 texels[y * 32 + x]);
  } else if (texture.bank == TextureBank::kSmall) {
    const auto& texels = textures.small[texture.index];
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        PutPixel(frame, {static_cast<int16_t>(304 + x), static_cast<int16_t>(y)},
                 texels[y * 16 + x]);
  }
}

// All 256 colours, 3 x 2 pixels each, 32 to a row, in the screen's bottom-right corner. One
// line of the strip is built once and copied to both of its screen rows.
void DrawPaletteStrip(FrameBuffer& frame) {
  constexpr int kLeft = 224, kTop = 184, kColumns = 32;
  std::array<uint8_t, 3 * kColumns> line;
  // Row r, column c holds colour r x 32 + c. For example, row 2, column 5 is colour 69 at x
  // 239..241, y 188..189. The eight rows cover y 184..199 and x 224..319.
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < kColumns; ++column)
      std::fill_n(line.begin() + 3 * column, 3, static_cast<uint8_t>(row * kColumns + column));
    for (int dy = 0; dy < 2; ++dy)
      std::copy(line.begin(), line.end(),
                frame.pixels.begin() + (kTop + 2 * row + dy) * kScreenWidth + kLeft);
  }
}

// Every polygon in one flat colour over its own points, so a pose shows as a silhouette.
class OnionLook : public ChooseLook {
 public:
  const RenderDescriptor& Choose(int, int, const RenderDescriptor& own) override {
    look_ = RenderDescriptor{};
    look_.kind = kFlatFill;
    look_.flatColour = kOnionColour;
    look_.vertexCount = own.vertexCount;
    // The own descriptor's entries are kind - 2 words each, the point's place first.
    const int stride = own.kind - 2;
    // Refused when the stride is not positive, the vertex count is negative, or the place words of
    // all vertexCount + 1 entries would reach past the fifteenth word.
    if (stride < 1 || own.vertexCount < 0 || (own.vertexCount + 1) * stride > 15) {
      look_.kind = 0;  // a descriptor the rasterizer would refuse: nothing is drawn
      return look_;
    }
    // Keeps only the place word of each entry, the closing entry included. With stride 2 and four
    // points it reads words 0, 2, 4, 6 and 8.
    for (int i = 0; i <= own.vertexCount; ++i) look_.entries[i] = own.entries[i * stride];
    return look_;
  }
  void AfterDraw(int, int) override {}

 private:
  RenderDescriptor look_;
};

const char* ModeWord(const EditorState& editor) {
  switch (editor.editMode) {
    case kPositionView:
      // Short mode words for the info line. The view mode reads zoom when magnified, and any
      // unlisted mode falls through to limb.
      return editor.magnified ? "zoom" : "view";
    case kPositionPoint:
      return "point";
    case kPositionAnim:
      return "anim";
    case kPositionPoly:
      return "poly";
    default:
      return "limb";
  }
}

}  // namespace

int OnionFrameOf(int frame) {
  const AnimationSpan span = AnimationSpanOf(frame);
  // Animations of one frame get no onion frame, and the first frame looks back to the last. For
  // example, in span [10, 14), frame 10 gives 13 and frame 12 gives 11.
  if (span.end - span.first < 2) return -1;
  return frame == span.first ? span.end - 1 : frame - 1;
}

std::string PlaceInAnimation(int frame) {
  const AnimationSpan span = AnimationSpanOf(frame);
  // For example, frame 12 in span [10, 14) gives the animation's name followed by 3/4.
  return std::string(span.name) + " " + std::to_string(frame - span.first + 1) + "/" +
         std::to_string(span.end - span.first);
}

void ClearToBackground(const EditorState& editor, FrameBuffer& frame) {
  if (editor.alternativeBackground) {
    ClearFrameBuffer255(frame);
  } else {
    ClearFrameBuffer0(frame);
  }
}

std::string InfoLineText(const EditorState& editor, const Actor& actor) {
  std::string text = PlaceInAnimation(editor.currentFrame) + "  " + ModeWord(editor) + "  ";
  if (editor.selectedPoint == kAngleRow) return text + "alp bet gam";
  const int current = CurrentPolygonSlot(editor, actor, PolygonReach::kInTables);
  // When there is no current polygon in the tables, the colour heading is still shown.
  const bool shaded = current < 0 || actor.kinds[editor.currentLimb][current] == kShaded;
  return text + "x y z" + (shaded ? " colour" : "");
}

const RenderDescriptor& EditorLook::Choose(int limb, int polygon, const RenderDescriptor& own) {
  const int current = editor_.currentLimb;
  if (limb == current && polygon == editor_.currentPolygon[current]) {
    const Timer& blink = editor_.timers.blink;
    const int32_t elapsed = blink.ElapsedAt(now_);
    // The current polygon shows the cursor look for the first period after the blink start and its
    // own look for the second. Past two periods the cursor shows again and the blink is marked for
    // restart in AfterDraw. With period 10, elapsed 4 shows the cursor, 15 shows its own look, and
    // 21 shows the cursor and restarts.
    if (elapsed < blink.period || elapsed > 2 * blink.period) {
      restartBlink_ = elapsed > 2 * blink.period;
      return editor_.cursorLook;
    }
  }
  // Reached only when the cursor look was not chosen, so on a polygon that is both current and
  // reference the cursor wins during its phase.
  if ((editor_.referenceFlash || editor_.referenceCursor) && limb == current &&
      polygon == editor_.referencePolygon[current]) {
    return editor_.referenceLook;
  }
  return own;
}

void EditorLook::AfterDraw(int /*limb*/, int /*polygon*/) {
  if (restartBlink_) {
    // The blink restarts from this draw's time, so the next cursor phase counts from now.
    editor_.timers.blink.start = now_;
    restartBlink_ = false;
  }
  Timer& flash = editor_.timers.flash;
  // Once the flash timer expires, the flash ends and the timer restarts from now.
  if (editor_.referenceFlash && flash.ExpiredAt(now_)) {
    editor_.referenceFlash = 0;
    flash.start = now_;
  }
}

LimbFilter EditorLimbFilter(const EditorState& editor) {
  LimbFilter filter{};
  for (int limb = 0; limb < kLimbCount; ++limb) {
    // Hidden limbs never draw; with currentLimbOnly set, only the current limb draws.
    filter[limb] =
        !editor.limbHidden[limb] && (!editor.currentLimbOnly || limb == editor.currentLimb);
  }
  return filter;
}

const char* ModeText(const EditorState& editor) {
  switch (editor.editMode) {
    case kPositionView:
      return editor.magnified ? "Position zoom" : "Position view";
    case kPositionPoint:
      return "Position point";
    case kPositionAnim:
      return "Position anim";
    case kPositionPoly:
      return "Position poly";
    default:
      return "Position limb";
  }
}

void DrawEditorScreen(EditorState& editor, const Actor& actor, const TextureBanks& textures,
                      int32_t now, const Drawing& target, const ScreenAids& aids) {
  FrameBuffer& frame = target.frame;
  ClearToBackground(editor, frame);

  Timers& timers = editor.timers;

  const Vec3& position = editor.magnified ? editor.magnifiedModelView : editor.modelView;
  const View view{editor.viewAngles.alp, editor.viewAngles.bet, editor.viewAngles.gam, position};
  const LimbFilter filter = EditorLimbFilter(editor);
  if (aids.onionSkin) {
    // The onion pass renders the previous frame before the current frame is rendered over the same
    // target.
    if (const int behind = OnionFrameOf(editor.currentFrame); behind >= 0) {
      OnionLook onion;
      RenderActor(target.gfx, target.render, actor, textures, behind, view, filter, &onion);
    }
  }
  EditorLook look(editor, now);
  RenderActor(target.gfx, target.render, actor, textures, editor.currentFrame, view, filter, &look);

  const int limb = editor.currentLimb;
  const LimbInfo& info = kLimbTable[limb];
  char text[64];
  DrawText(frame, 0, 195, info.displayName, kNameColour);
  std::snprintf(text, sizeof text, "(%s)", info.meshFile);
  DrawText(frame, 130, 195, text, kNameColour);

  const int count = actor.polygonCount[limb];
  // A reference polygon left past the end by a deletion or a load names no polygon.
  const int reference = editor.referencePolygon[limb];
  // Shown only while the reference is flashing or its cursor is on. The row of the reference point
  // is highlighted whatever the column.
  if ((editor.referenceFlash || editor.referenceCursor) && reference < count) {
    DrawEditingData(frame, actor, limb, reference, kReferenceTableTop, [&](int line, int) {
      return line == editor.referencePoint ? kSelectedCellColour : kCellColour;
    });
  }

  // Shows the current polygon numbered from 1, then the count and the limit; an empty limb shows 0
  // as the current number.
  std::snprintf(text, sizeof text, "%i %i/%i", count == 0 ? 0 : editor.currentPolygon[limb] + 1,
                count, kMaxPolygons);
  DrawText(frame, 0, 186, text, kNameColour);

  std::snprintf(text, sizeof text, "%i %s%s F%i", int{editor.currentFrame}, ModeText(editor),
                editor.editMode == kPositionPoint ? " " : "  ", int{editor.framesPerObject});
  DrawText(frame, 80, 186, text, kNameColour);

  if (editor.currentMessage != slot::kNone) {
    const StatusMessage& message = editor.status.slots[editor.currentMessage];
    DrawText(frame, 0, 178, message.text.data(), kMessageColour);
    // When the message time runs out, the status line moves to the slot's follow-on message and
    // the timer restarts, so chained messages show one after another.
    if (timers.message.ExpiredAt(now)) {
      editor.currentMessage = message.next;
      timers.message.start = now;
    }
  }

  if (editor.texturePreviewNumber != 0) {
    // Number 0 means no preview. An expired preview is cleared and not drawn on this frame.
    if (timers.texturePreview.ExpiredAt(now)) {
      timers.texturePreview.start = now;
      editor.texturePreviewNumber = 0;
    } else {
      DrawTexturePreview(frame, textures, editor.texturePreviewNumber);
    }
  }

  DrawPaletteStrip(frame);

  if (aids.infoLine) {
    DrawCasedText(frame, 0, kInfoLineY, InfoLineText(editor, actor).c_str(), kNameColour);
  }

  // Found with kInTables; nothing is drawn when it gives no slot. The table's top is the offset
  // that ToggleEditingDataPlace switches.
  const int current = CurrentPolygonSlot(editor, actor, PolygonReach::kInTables);
  if (current >= 0) {
    DrawEditingData(frame, actor, limb, current, editor.editingDataOffset,
                    [&](int line, int column) {
                      // Only the cell at both the selected point and the selected component is
                      // highlighted.
                      return line == editor.selectedPoint && column == editor.selectedComponent
                                 ? kSelectedCellColour
                                 : kCellColour;
                    });
  }

  PresentFrame(target.video);
}

}  // namespace kelvo
