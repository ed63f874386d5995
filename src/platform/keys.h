// Every key code the program knows, named once: the PC keyboard's character codes the editor
// binds and the scan codes of the 13 extended keys, which arrive as 0 followed by the scan code.
#pragma once

#include <cstdint>

namespace kelvo {

namespace key {

// Character codes (plain keys).
constexpr uint16_t kBackspace = 8;
constexpr uint16_t kTab = 9;
constexpr uint16_t kEnter = 13;
constexpr uint16_t kEscape = 27;
constexpr uint16_t kSpace = 32;
constexpr uint16_t kFirstCharacter = 8;   // lowest character code with a place in the key map
constexpr uint16_t kLastCharacter = 126;  // highest

// Scan codes of the extended keys (keypad and cursor block).
constexpr uint16_t kHome = 71;
constexpr uint16_t kUp = 72;
constexpr uint16_t kPageUp = 73;
constexpr uint16_t kGreyMinus = 74;
constexpr uint16_t kLeft = 75;
constexpr uint16_t kPadCentre = 76;
constexpr uint16_t kRight = 77;
constexpr uint16_t kGreyPlus = 78;
constexpr uint16_t kEnd = 79;
constexpr uint16_t kDown = 80;
constexpr uint16_t kPageDown = 81;
constexpr uint16_t kInsert = 82;
constexpr uint16_t kDelete = 83;
constexpr uint16_t kFirstExtended = kHome;
constexpr uint16_t kLastExtended = kDelete;

// Keys of the program's own, beyond the key map: they arrive as extended keys with codes outside
// kFirstExtended..kLastExtended, so the key map never acts on them and no character code (Ctrl+Z
// typed as the character 26, say) can reach them. F1 keeps its PC scan code; Ctrl+Z and Ctrl+Y
// take the PC scan codes of Z and Y (Shift+Ctrl+Z is kCtrlZ with Shift).
constexpr uint16_t kF1 = 59;
constexpr uint16_t kCtrlZ = 44;
constexpr uint16_t kCtrlY = 21;
// Watching and finding one's place: the info line, playback, the onion skin, the jumps between
// animations. Their PC scan codes too (Ctrl+PgDn and Ctrl+PgUp have codes of their own).
constexpr uint16_t kF2 = 60;
constexpr uint16_t kF5 = 63;
constexpr uint16_t kF6 = 64;
constexpr uint16_t kCtrlPageDown = 118;
constexpr uint16_t kCtrlPageUp = 132;

// The byte that announces an extended key in the keyboard buffer.
constexpr uint8_t kExtendedPrefix = 0;

}  // namespace key

// One key as the editor receives it.
struct KeyEvent {
  uint16_t code = 0;      // character code, or the scan code when extended
  bool extended = false;  // the plain flag of the key handler is !extended
  bool shift = false;     // either Shift key held while the key is handled
  bool operator==(const KeyEvent&) const = default;
};

}  // namespace kelvo
