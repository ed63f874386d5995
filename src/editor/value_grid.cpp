#include "editor/commands.h"
#include "gfx/fixed.h"

namespace kelvo {

namespace {

constexpr int kRows = 5;

struct Cell {
  int row;
  int column;
};

Cell Selected(const EditorState& e) {
  return {e.selectedPoint, e.selectedComponent};
}

bool CurrentIsTextured(const Session& s) {
  const int polygon = CurrentPolygonSlot(s.editor, s.actor, PolygonReach::kInTables);
  return polygon >= 0 && s.actor.kinds[s.editor.currentLimb][polygon] != kShaded;
}

// The last column of a row: no colour column in the angle row or on a textured polygon.
int LastColumn(const Session& s, int row) {
  return row == kAngleRow || CurrentIsTextured(s) ? 2 : kColourColumn;
}

// The colour word of vertex entry k of a shaded descriptor (entries are position, colour).
int16_t& ColourWord(RenderDescriptor& d, int k) {
  return d.entries[2 * k + 1];
}

bool IsCell(const Session& s, Cell c) {
  return CurrentPolygonSlot(s.editor, s.actor, PolygonReach::kInTables) >= 0 && c.row >= 0 &&
         c.row < kRows && c.column >= 0 && c.column <= (c.row == kAngleRow ? 2 : kColourColumn);
}

uint8_t& AngleOf(Polygon& p, int column) {
  return column == 0 ? p.alp : column == 1 ? p.bet : p.gam;
}

int ReadCell(Session& s, Cell c) {
  const int limb = s.editor.currentLimb;
  const int slot = CurrentPolygonSlot(s.editor, s.actor, PolygonReach::kInTables);
  Polygon& polygon = s.actor.polygons[limb][slot];
  if (c.row == kAngleRow) return AngleOf(polygon, c.column);
  if (c.column == kColourColumn) return ColourWord(s.actor.descriptors[limb][slot], c.row);
  return polygon.points[c.row][c.column];
}

void StoreCell(Session& s, Cell c, int value) {
  const int limb = s.editor.currentLimb;
  const int slot = CurrentPolygonSlot(s.editor, s.actor, PolygonReach::kInTables);
  Polygon& polygon = s.actor.polygons[limb][slot];
  if (c.row == kAngleRow) {
    AngleOf(polygon, c.column) = static_cast<uint8_t>(value);
  } else if (c.column == kColourColumn) {
    RenderDescriptor& d = s.actor.descriptors[limb][slot];
    ColourWord(d, c.row) = fixed::Wrap16(value);
    // The closing entry repeats point 0, so the outline's last edge shades back to it.
    if (d.vertexCount >= 0 && 2 * d.vertexCount + 1 < static_cast<int>(d.entries.size())) {
      ColourWord(d, d.vertexCount) = ColourWord(d, 0);
    }
  } else if (c.column == 2 && CurrentIsTextured(s)) {
    // A texture lies flat in z: all four points share it.
    for (auto& point : polygon.points) point[2] = fixed::Wrap16(value);
  } else {
    polygon.points[c.row][c.column] = fixed::Wrap16(value);
  }
}

}  // namespace

void SelectNextColumn(Session& s) {
  EditorState& e = s.editor;
  RestartBlinkAtOnce(e, s.now);
  int column = e.selectedComponent + 1;
  if (column > LastColumn(s, 0)) column = 0;
  if (e.selectedPoint == kAngleRow && column == kColourColumn) column = 0;
  e.selectedComponent = static_cast<int16_t>(column);
}

void SelectPreviousColumn(Session& s) {
  EditorState& e = s.editor;
  RestartBlinkAtOnce(e, s.now);
  int column = e.selectedComponent - 1;
  if (column < 0) column = LastColumn(s, 0);
  if (e.selectedPoint == kAngleRow && column == kColourColumn) column = 2;
  e.selectedComponent = static_cast<int16_t>(column);
}

void SelectPreviousRow(Session& s) {
  EditorState& e = s.editor;
  RestartBlinkAtOnce(e, s.now);
  int row = e.selectedPoint - 1;
  if (row < 0) row = kAngleRow;
  // The angle row has no colour column: skip it while that column is selected.
  if (row == kAngleRow && e.selectedComponent == kColourColumn) row = 3;
  e.selectedPoint = static_cast<int16_t>(row);
  RefreshCursorLook(e);
}

void SelectNextRow(Session& s) {
  EditorState& e = s.editor;
  RestartBlinkAtOnce(e, s.now);
  int row = e.selectedPoint + 1;
  if (row >= kRows) row = 0;
  if (row == kAngleRow && e.selectedComponent == kColourColumn) row = 0;
  e.selectedPoint = static_cast<int16_t>(row);
  RefreshCursorLook(e);
}

void SelectNextCell(Session& s) {
  EditorState& e = s.editor;
  RestartBlink(e, s.now);
  if (e.selectedComponent >= LastColumn(s, e.selectedPoint)) {
    e.selectedComponent = 0;
    e.selectedPoint = static_cast<int16_t>(e.selectedPoint + 1 >= kRows ? 0 : e.selectedPoint + 1);
  } else {
    ++e.selectedComponent;
  }
  RefreshCursorLook(e);
}

void TypeDigit(Session& s, int digit) {
  RestartBlink(s.editor, s.now);
  const Cell c = Selected(s.editor);
  if (!IsCell(s, c)) return;
  int value = ReadCell(s, c);
  // Checked before the digit goes in, so a refused digit leaves the cell as it was.
  if (c.row == kAngleRow || c.column == kColourColumn) {
    if (value > 25 || (value == 25 && digit > 5)) {
      PostMessage(s.editor, c.row == kAngleRow ? slot::kAngleTooLarge : slot::kColourTooLarge,
                  s.now);
      return;
    }
  } else if (value > 999) {
    PostMessage(s.editor, slot::kValueTooLarge, s.now);
    return;
  } else if (value < -999) {
    PostMessage(s.editor, slot::kValueTooSmall, s.now);
    return;
  }
  // A negative number grows away from zero: -12 then 3 gives -123.
  value = value * 10 + (value >= 0 ? digit : -digit);
  StoreCell(s, c, value);
}

void DropLastDigit(Session& s) {
  RestartBlink(s.editor, s.now);
  const Cell c = Selected(s.editor);
  if (!IsCell(s, c)) return;
  StoreCell(s, c, ReadCell(s, c) / 10);
}

void ClearCell(Session& s) {
  RestartBlink(s.editor, s.now);
  if (s.editor.editLock) {
    PostMessage(s.editor, slot::kLock, s.now);
    return;
  }
  const Cell c = Selected(s.editor);
  if (!IsCell(s, c)) return;
  StoreCell(s, c, 0);
}

void NegateCell(Session& s) {
  RestartBlink(s.editor, s.now);
  const Cell c = Selected(s.editor);
  if (c.row == kAngleRow) {
    PostMessage(s.editor, slot::kMayNotNegateAngles, s.now);
    return;
  }
  if (c.column == kColourColumn) {
    PostMessage(s.editor, slot::kMayNotNegateColours, s.now);
    return;
  }
  if (!IsCell(s, c)) return;
  // Only this point, also for the shared z of a textured polygon.
  int16_t& coordinate = s.actor
                            .polygons[s.editor.currentLimb][CurrentPolygonSlot(
                                s.editor, s.actor, PolygonReach::kInTables)]
                            .points[c.row][c.column];
  coordinate = fixed::Wrap16(-coordinate);
}

}  // namespace kelvo
