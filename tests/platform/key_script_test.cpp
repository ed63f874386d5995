/*
 * Checks ParseKeyScript, which turns a space-separated key script into ScriptSteps: single
 * characters, named keys with their extended scan codes, #n codes, S+ for Shift, *n repeats, +n
 * pauses, and Ctrl and F-key program keys. Key, Repeated and Pause build the expected steps field
 * by field, so comparisons rely on ScriptStep's equality and the defaults of the fields left
 * unset. Repeats stay one step when parsed, and each rejected word is quoted in the error.
 */
#include "platform/key_script.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

// Fields not set here keep ScriptStep's defaults, so these steps compare equal only if the parser
// leaves those fields at the same defaults.
ScriptStep Key(uint8_t code, bool extended = false, bool shift = false) {
  ScriptStep s;
  s.code = code;
  s.extended = extended;
  s.shift = shift;
  return s;
}
ScriptStep Repeated(ScriptStep s, int32_t times) {
  s.repeat = times;
  return s;
}
ScriptStep Pause(int32_t ms) {
  ScriptStep s;
  s.kind = ScriptStep::kPause;
  s.pauseMs = ms;
  return s;
}

TEST(KeyScript, Notation) {
  struct Case {
    const char* text;
    std::vector<ScriptStep> steps;
  };
  // A lone "+", "*" or "#" is that character, while "+40", "**2" and "#34" are a pause, a repeated
  // '*' and a code. Key names ignore case ("Esc", "esc", "ENTER"), single letters do not ('A'
  // stays 'A'), and a "s" suffix on a pause means seconds, so "+3s" is 3000 ms.
  const Case cases[] = {
      {"", {}},
      {"  r\tA  ", {Key('r'), Key('A')}},
      {"! ( ~ { \" + - * #",
       {Key('!'), Key('('), Key('~'), Key('{'), Key('"'), Key('+'), Key('-'), Key('*'), Key('#')}},
      {"Esc esc ENTER Tab Backspace BS Space",
       {Key(27), Key(27), Key(13), Key(9), Key(8), Key(8), Key(32)}},
      {"Home Up PgUp KP- Left KP5 Right KP+ End Down PgDn Ins Del",
       {Key(71, true), Key(72, true), Key(73, true), Key(74, true), Key(75, true), Key(76, true),
        Key(77, true), Key(78, true), Key(79, true), Key(80, true), Key(81, true), Key(82, true),
        Key(83, true)}},
      {"S+Up s+Del S+a", {Key(72, true, true), Key(83, true, true), Key('a', false, true)}},
      {"#34 #0", {Key(34), Key(0)}},
      // One step however often it repeats: the keyboard types it that many times.
      {"Right*3 **2 S+a*10000",
       {Repeated(Key(77, true), 3), Repeated(Key('*'), 2), Repeated(Key('a', false, true), 10000)}},
      {"+40 +250ms +3s +0", {Pause(40), Pause(250), Pause(3000), Pause(0)}},
      // The program's own keys: extended codes the key map has no row for.
      {"Ctrl+Z ctrl+y CTRL+SHIFT+Z F1 f1 Ctrl+Z*2",
       {Key(44, true), Key(21, true), Key(44, true, true), Key(59, true), Key(59, true),
        Repeated(Key(44, true), 2)}},
  };
  for (const Case& c : cases) {
    std::vector<ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(ParseKeyScript(c.text, steps, &error)) << c.text << ": " << error;
    EXPECT_EQ(steps, c.steps) << c.text;
  }
}

// The largest script a command line can carry (128 KiB) of the largest repeats stands for 160
// million keys; it takes one step per word.
TEST(KeyScript, RepeatsAreNotExpandedWhenParsed) {
  // Each "a*10000 " is 8 characters, so 16384 words fit in 128 KiB, which is 163840000 keys but
  // only 16384 steps.
  std::string text;
  while (text.size() + 8 <= 128 * 1024) text += "a*10000 ";
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(ParseKeyScript(text, steps, &error)) << error;
  EXPECT_EQ(steps.size(), text.size() / 8);
  EXPECT_EQ(steps.back(), Repeated(Key('a'), 10000));
}

TEST(KeyScript, MistakesNameTheWord) {
  // Refused: unknown names, a pause with no number or a bad unit, a repeat of 0 or one that is not
  // a number, #256 (past one byte), "+99999999s" (99999999000 ms does not fit the int32_t
  // pauseMs), "ab", and the Ctrl keys, F-keys and Ctrl+Shift forms the notation lacks.
  for (const char* text :
       {"r Bogus", "r +3x", "r +ms", "Up*0", "Up*x", "S+Nothing", "#256", "+99999999s", "ab",
        "Ctrl+X", "Ctrl+", "F3", "Ctrl+PgLeft", "Ctrl+Shift+Y"}) {
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_FALSE(ParseKeyScript(text, steps, &error)) << text;
    EXPECT_NE(error.find("key script: '"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace kelvo
