// The keyboard of a headless run: a short readable script of keys and pauses, e.g.
// "r r a a S+Up +3s Esc". See KeyScriptHelp() for the notation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

struct ScriptStep {
  enum Kind : uint8_t { kKey, kPause };
  Kind kind = kKey;
  uint8_t code = 0;       // character code, or the scan code of an extended key
  bool extended = false;  // read as 0 followed by the scan code
  bool shift = false;     // Shift held while the key is handled
  int32_t pauseMs = 0;    // kPause: time that passes before the next key is typed
  int32_t repeat = 1;     // kKey: typed this many times in a row (KEY*N)
  bool operator==(const ScriptStep&) const = default;
};

// One step per word, so a script never takes more memory than its text: a repeat (KEY*N) stays
// one step that the keyboard types N times. False with `error` naming the offending word and
// what is wrong with it.
bool ParseKeyScript(std::string_view text, std::vector<ScriptStep>& steps, std::string* error);

// The notation, for --help.
const char* KeyScriptHelp();

}  // namespace kelvo
