// Every editor command, one function per thing the user does, grouped by the file that holds
// it. A command either does its work or refuses; a refusal changes nothing but the status line.
// Character-key commands restart the blink themselves where they should; for the extended keys
// the key map runs the blink operation of the key first.
#pragma once

#include <cstdint>

#include "editor/session.h"

namespace kelvo {

// value_adjust.cpp: the positioning keys. Each moves a position or turns an angle along one axis
// (x, y, z; for angles alp, bet, gam), one step up or down; what moves, and how far a step
// goes, is the edit mode's.
enum class Adjust : uint8_t { kMove, kTurn };
enum class Axis : uint8_t { kX, kY, kZ };
enum class Direction : int8_t { kDown = -1, kUp = +1 };
void AdjustValue(Session& s, Adjust kind, Axis axis, Direction direction);

// value_grid.cpp: the selected cell of the current polygon's value grid.
void SelectNextColumn(Session& s);      // Right
void SelectPreviousColumn(Session& s);  // Left
void SelectPreviousRow(Session& s);     // Up
void SelectNextRow(Session& s);         // Down
void SelectNextCell(Session& s);        // Tab
void TypeDigit(Session& s, int digit);  // 0..9
void DropLastDigit(Session& s);         // Backspace
void ClearCell(Session& s);             // Del
void NegateCell(Session& s);            // -

// navigation.cpp
void NextLimb(Session& s);            // >
void PreviousLimb(Session& s);        // <
void NextPolygon(Session& s);         // .
void PreviousPolygon(Session& s);     // ,
void NextReferencePoint(Session& s);  // Enter

// polygon_order.cpp
void DeletePolygon(Session& s);     // D d
void MovePolygonToEnd(Session& s);  // /
void StepPolygons(Session& s);      // J
void BridgePolygons(Session& s);    // j

// textures.cpp
void ChooseTexture(Session& s, int16_t number);  // ! @ # $ % ^ & * ( )
void ScaleTexture(Session& s, int16_t step);     // : ; " '

// colours.cpp
bool SameColourBand(int16_t a, int16_t b, int16_t width);
void ShiftColours(Session& s, int16_t step);    // the band operation alone
void ShiftIntensity(Session& s, int16_t step);  // the band operation alone
void ColourKey(Session& s, int16_t step);       // q Q w W: notice, then ShiftColours
void IntensityKey(Session& s, int16_t step);    // i I: notice, then ShiftIntensity

// surface.cpp
void ToggleSurface(Session& s);      // T t
void ToggleTextureSize(Session& s);  // ~

// construction.cpp
void NewPolygon(Session& s);                          // N n
void MirrorPolygon(Session& s, bool stepOn);          // M (step on), m
void MakeSymmetric(Session& s);                       // O o
void CopyFromReference(Session& s, bool withColour);  // U (with colour), u

// pose_copy.cpp
void CopyWholeFrame(Session& s);    // X
void CopyPartialFrame(Session& s);  // x
void MirrorArmWalk(Session& s);     // Y
void ToggleEditLock(Session& s);    // K k

// display.cpp
void ToggleBackground(Session& s);          // C c
void ToggleCurrentLimbOnly(Session& s);     // G g
void ToggleLimbHidden(Session& s);          // H h
void RequestExport(Session& s);             // E e
void Quit(Session& s);                      // Esc
void FlashReference(Session& s);            // Space
void NextReferencePolygon(Session& s);      // ]
void PreviousReferencePolygon(Session& s);  // [
void ToggleReferenceCursor(Session& s);     // V v
void ToggleMagnified(Session& s);           // Z z
void ToggleEditingDataPlace(Session& s);    // P p
void ShowLimbAngles(Session& s);            // \ |

// modes_files.cpp
void NextMode(Session& s);       // r
void PreviousMode(Session& s);   // R
void NextFrame(Session& s);      // a
void PreviousFrame(Session& s);  // A
// The first frame of the next / previous animation, arriving as `a` does (Ctrl+PgDn, Ctrl+PgUp).
void NextAnimation(Session& s);
void PreviousAnimation(Session& s);
void ViewsForward(Session& s);   // f: 5, 7, 8
void ViewsBackward(Session& s);  // F: 8, 7, 5
void SaveModel(Session& s);      // S s
void LoadModel(Session& s);      // L l

}  // namespace kelvo
