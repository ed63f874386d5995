// The editor's single entry point for keys and its two dispatch tables: every user action is
// one key press.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "editor/session.h"
#include "platform/keys.h"

namespace kelvo {

using Command = void (*)(Session&);

// The blink operation an extended key runs before its command.
enum class BlinkOp : uint8_t { kNone, kRestart, kRestartAtOnce };

struct ExtendedBinding {
  Command plain = nullptr;  // Shift not held
  Command shifted = nullptr;
  BlinkOp plainBlink = BlinkOp::kNone;
  BlinkOp shiftedBlink = BlinkOp::kNone;
};

constexpr int kExtendedKeys = key::kLastExtended - key::kFirstExtended + 1;     // 13
constexpr int kCharacterKeys = key::kLastCharacter - key::kFirstCharacter + 1;  // 119

// Indexed by scan code - 71 and by character code - 8; nullptr where a key has no command.
const std::array<ExtendedBinding, kExtendedKeys>& ExtendedKeyTable();
const std::array<Command, kCharacterKeys>& CharacterKeyTable();

// The extended codes of the program's own editing keys (Ctrl+N, Ctrl+Ins, Ctrl+Del, Ctrl+R),
// which HandleKey runs beside the map.
std::span<const uint16_t> OwnEditingKeys();

// Runs the key's command, if it has one; while a name is typed (Ctrl+R), every key goes to it.
void HandleKey(Session& session, const KeyEvent& key);

}  // namespace kelvo
