/*
 * Turns a key script's text into ScriptStep values. ParseKeyScript splits the text at whitespace
 * and handles each word on its own: a leading '+' with more after it is a pause for ParsePause;
 * any other word may end in *N and begin with S+, and what remains goes to ParseKey, which reads a
 * single character, a #code or a name from kNamedKeys. The first bad word stops parsing with a
 * message that quotes it.
 */
#include "platform/key_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/keys.h"

namespace kelvo {

namespace {

struct NamedKey {
  const char* name;
  uint8_t code;
  bool extended;
};

// Several names may share a key, as bs and backspace do; lookup compares against the lowered word.
constexpr NamedKey kNamedKeys[] = {
    {"backspace", key::kBackspace, false},
    {"bs", key::kBackspace, false},
    {"tab", key::kTab, false},
    {"enter", key::kEnter, false},
    {"return", key::kEnter, false},
    {"esc", key::kEscape, false},
    {"escape", key::kEscape, false},
    {"space", key::kSpace, false},
    {"home", key::kHome, true},
    {"up", key::kUp, true},
    {"pgup", key::kPageUp, true},
    {"kp-", key::kGreyMinus, true},
    {"left", key::kLeft, true},
    {"kp5", key::kPadCentre, true},
    {"right", key::kRight, true},
    {"kp+", key::kGreyPlus, true},
    {"end", key::kEnd, true},
    {"down", key::kDown, true},
    {"pgdn", key::kPageDown, true},
    {"ins", key::kInsert, true},
    {"del", key::kDelete, true},
    {"f1", key::kF1, true},
    {"ctrl+z", key::kCtrlZ, true},
    {"ctrl+y", key::kCtrlY, true},
    {"f2", key::kF2, true},
    {"f5", key::kF5, true},
    {"f6", key::kF6, true},
    {"ctrl+pgdn", key::kCtrlPageDown, true},
    {"ctrl+pgup", key::kCtrlPageUp, true},
};

std::string Lower(std::string_view word) {
  std::string lower(word);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// Only whole decimal strings pass: "", "12x" and "-3" fail, and so does a value past int32_t,
// which from_chars reports as an error.
bool ParseNumber(std::string_view digits, int32_t& value) {
  if (digits.empty()) return false;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return ec == std::errc() && end == digits.data() + digits.size() && value >= 0;
}

// "+250ms", "+3s", "+40" (milliseconds).
bool ParsePause(std::string_view word, int32_t& ms) {
  std::string_view body = word.substr(1);
  int32_t factor = 1;
  // Checked before "s", which "ms" also ends with; "+3s" gives 3 * 1000 = 3000 ms.
  if (body.ends_with("ms")) {
    body.remove_suffix(2);
  } else if (body.ends_with("s")) {
    body.remove_suffix(1);
    factor = 1000;
  }
  int32_t value = 0;
  // Dividing the limit instead of multiplying the value keeps the check from overflowing: with "s"
  // at most 86400 passes.
  if (!ParseNumber(body, value) || value > 86400000 / factor) return false;
  ms = value * factor;
  return true;
}

bool ParseKey(std::string_view word, ScriptStep& step) {
  // A single character keeps its case, so "a" and "A" are different keys; Space and codes past
  // kLastCharacter are refused.
  if (word.size() == 1) {
    auto c = static_cast<unsigned char>(word[0]);
    if (c <= key::kSpace || c > key::kLastCharacter) return false;  // Space goes by name
    step.code = c;
    return true;
  }
  if (word[0] == '#') {
    int32_t code = 0;
    // "#34" gives the plain key 34; codes above 255 are refused.
    if (!ParseNumber(word.substr(1), code) || code > 255) return false;
    step.code = static_cast<uint8_t>(code);
    return true;
  }
  // Names are lowered, single characters are not.
  std::string lower = Lower(word);
  for (const NamedKey& key : kNamedKeys) {
    if (lower == key.name) {
      step.code = key.code;
      step.extended = key.extended;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ParseKeyScript(std::string_view text, std::vector<ScriptStep>& steps, std::string* error) {
  steps.clear();
  size_t at = 0;
  // Whitespace of any amount or kind separates words; an empty or all-blank text gives no steps.
  while (at < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    std::string_view word = text.substr(at, end - at);
    at = end;
    // Made per word so every message quotes the word that failed.
    auto fail = [&](const char* why) {
      if (error != nullptr) *error = "key script: '" + std::string(word) + "': " + why;
      return false;
    };

    // A lone "+" is no pause and falls through to ParseKey as the plus key.
    if (word.size() > 1 && word[0] == '+') {
      ScriptStep pause;
      pause.kind = ScriptStep::kPause;
      if (!ParsePause(word, pause.pauseMs)) {
        return fail("a pause is written +N (milliseconds), +Nms or +Ns");
      }
      steps.push_back(pause);
      continue;
    }

    // KEY*N repeats; a lone '*' is the asterisk key.
    std::string_view key = word;
    int32_t repeat = 1;
    // Searching from index 1 lets "*" stay the asterisk key, and "**3" split into key "*" and
    // count 3.
    size_t star = word.find('*', 1);
    if (star != std::string_view::npos) {
      key = word.substr(0, star);
      if (!ParseNumber(word.substr(star + 1), repeat) || repeat < 1 || repeat > 10000) {
        return fail("a repeat is written KEY*N with N from 1 to 10000");
      }
    }
    ScriptStep step;
    step.repeat = repeat;
    // "S+Up" is Up with shift; "Ctrl+Shift+Z" becomes Ctrl+Z with shift, the redo form keys.h
    // describes.
    if (key.size() > 2 && (key[0] == 'S' || key[0] == 's') && key[1] == '+') {
      step.shift = true;
      key.remove_prefix(2);
    } else if (Lower(key) == "ctrl+shift+z") {
      step.shift = true;
      key = "ctrl+z";
    }
    if (!ParseKey(key, step)) return fail("not a key name (see --help for the notation)");
    steps.push_back(step);
  }
  return true;
}

const char* KeyScriptHelp() {
  return "Key script (--keys), words separated by spaces, one key typed per pass of the main "
         "loop:\n"
         "  a A 1 ! { ~ ...  a single character is that character key (case matters)\n"
         "  Space Enter Tab Backspace Esc     character keys by name\n"
         "  Up Down Left Right Home End PgUp PgDn Ins Del KP- KP5 KP+\n"
         "                                    extended keys (keypad minus, centre, plus)\n"
         "  S+Up S+Home ...                   the key with Shift held\n"
         "  Ctrl+Z Ctrl+Y Ctrl+Shift+Z        undo; redo (either)\n"
         "  F1                                the key help (any other key closes it)\n"
         "  F2 F5 F6                          info line; play the animation; onion skin\n"
         "  Ctrl+PgDn Ctrl+PgUp               the next / previous animation\n"
         "  #34                               the character with that decimal code (\")\n"
         "  Right*10                          the key ten times\n"
         "  +500ms +3s +40                    let that much time pass before the next key\n"
         "                                    (+N alone is milliseconds)\n"
         "Names are not case-sensitive. When the script runs out the run ends as Esc would.\n";
}

}  // namespace kelvo
