/*
 * Checks the Scanner that reads numbers, words and single characters from text in memory and
 * builds error messages naming the file and line. A table of cases runs ReadInt the way formatted
 * integer input reads: leading white space and a sign, a leading 0 for octal and 0x for
 * hexadecimal, and at most 32 bits. After each successful read, the next word shows where the
 * number stopped. The other tests check that SkipChar takes any one character, that words end at
 * white space, and the wording of error() after Expected.
 */
#include "model/scanner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace kelvo {
namespace {

// One ReadInt case: the text, whether the read succeeds, the value it must store, and the word
// found after it.
struct IntCase {
  const char* text;
  bool ok;
  int32_t value;
  const char* rest;  // what a following word read finds ("" for nothing)
};

// Failure messages show the text read, and not the struct's bytes.
void PrintTo(const IntCase& c, std::ostream* out) {
  *out << '"' << c.text << '"';
}

// A name made of the case's place and its text (letters and digits kept, every other character
// spelled out), so each case keeps its name from build to build.
std::string NameOf(const ::testing::TestParamInfo<IntCase>& info) {
  // The index comes first, so two cases with the same text still get distinct names; only letters,
  // digits and underscores remain, as gtest requires for parameter names, and case 1, "-20,", is
  // named 1_minus20comma.
  std::string name = std::to_string(info.index) + "_";
  for (const char* p = info.param.text; *p != '\0'; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) {
      name += *p;
    } else {
      // Any other character, white space included, is spelled blank: a space and a tab before 5
      // give blankblank5.
      name += *p == '-' ? "minus" : *p == '+' ? "plus" : *p == ',' ? "comma" : "blank";
    }
  }
  return name;
}

class ScannerIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ScannerIntTest, ReadsLikeFormattedInput) {
  const IntCase& c = GetParam();
  Scanner s(c.text, "f");
  // A value no case reads, so a failed read that stored anything would show.
  int32_t value = 12345;
  ASSERT_EQ(s.ReadInt(&value), c.ok) << c.text;
  if (c.ok) {
    EXPECT_EQ(value, c.value) << c.text;
    std::string rest;
    // The next word shows where the number stopped: "08" reads 0 and leaves 8, since 8 is not an
    // octal digit, and "12C3" leaves C3.
    if (s.ReadWord(&rest)) {
      EXPECT_EQ(rest, c.rest) << c.text;
    } else {
      EXPECT_STREQ("", c.rest) << c.text;
    }
  } else {
    EXPECT_EQ(value, 12345) << "a failed read stores nothing";
  }
}

// Values up to 32 bits are accepted, unsigned ones stored as their bit pattern: 0xFFFFFFFF and
// 4294967295 both read as -1, while 4294967296 and -2147483649 fail; no white space may follow the
// sign.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ScannerIntTest,
    ::testing::Values(
        IntCase{"10", true, 10, ""}, IntCase{"-20,", true, -20, ","}, IntCase{"+7", true, 7, ""},
        IntCase{" \t\r\n\v\f 5", true, 5, ""}, IntCase{"010", true, 8, ""},
        IntCase{"-010", true, -8, ""}, IntCase{"0x1F", true, 31, ""}, IntCase{"0X1f", true, 31, ""},
        IntCase{"-0x10", true, -16, ""}, IntCase{"08", true, 0, "8"}, IntCase{"0", true, 0, ""},
        IntCase{"12C3", true, 12, "C3"}, IntCase{"0xFFFFFFFF", true, -1, ""},
        IntCase{"4294967295", true, -1, ""}, IntCase{"65536", true, 65536, ""},
        IntCase{"-2147483648", true, INT32_MIN, ""}, IntCase{"4294967296", false, 0, ""},
        IntCase{"-2147483649", false, 0, ""},
        IntCase{"123456789012345678901234567890", false, 0, ""}, IntCase{"0x", false, 0, ""},
        IntCase{"0xg", false, 0, ""}, IntCase{"-", false, 0, ""}, IntCase{"- 5", false, 0, ""},
        IntCase{"C16", false, 0, ""}, IntCase{"", false, 0, ""}, IntCase{" \n ", false, 0, ""}),
    NameOf);

// SkipChar consumes exactly one character of any kind; only ReadInt skips the white space before a
// number.
TEST(Scanner, ConsumedCharacterIsAnyCharacterAndSkipsNoWhiteSpace) {
  Scanner s("1 2,\t3\t\t4", "f");
  int32_t a = 0, b = 0, c = 0, d = 0;
  ASSERT_TRUE(s.ReadInt(&a));
  ASSERT_TRUE(s.SkipChar());  // the blank
  ASSERT_TRUE(s.ReadInt(&b));
  ASSERT_TRUE(s.SkipChar());  // the comma; the TAB is skipped by the next number
  ASSERT_TRUE(s.ReadInt(&c));
  ASSERT_TRUE(s.SkipChar());  // the first TAB only
  ASSERT_TRUE(s.ReadInt(&d));
  // Each of a to d is one digit, so 1234 holds only when all four were read in order.
  EXPECT_EQ(a * 1000 + b * 100 + c * 10 + d, 1234);
  EXPECT_FALSE(s.SkipChar());
  // After the last digit nothing is left: SkipChar fails and the scanner is at its end.
  EXPECT_TRUE(s.AtEnd());
}

TEST(Scanner, WordsAreRunsWithoutWhiteSpace) {
  Scanner s("  anim_0\tR_Bicep\r\n", "f");
  std::string word;
  ASSERT_TRUE(s.ReadWord(&word));
  EXPECT_EQ(word, "anim_0");
  ASSERT_TRUE(s.SkipWord());
  // The trailing carriage return and newline are white space, so no word is left.
  EXPECT_FALSE(s.SkipWord());
}

TEST(Scanner, MessagesNameTheFileTheLineAndWhatWasFound) {
  int32_t value = 0;
  {
    Scanner s("a 1\nb 2\n  x7", "data/f.dat");
    ASSERT_TRUE(s.SkipWord() && s.ReadInt(&value) && s.SkipWord() && s.ReadInt(&value));
    ASSERT_TRUE(s.SkipWord());
    EXPECT_FALSE(s.ReadInt(&value));
    // Expected builds the message from the last failed read; at the end of the text it says the
    // file ends early, on the line where the text ended.
    s.Expected("a number");
    // The label "x7" was skipped; nothing is left.
    EXPECT_EQ(s.error(), "data/f.dat:3: file ends early, expected a number");
  }
  {
    Scanner s("a 1\n\nb x7", "data/f.dat");
    ASSERT_TRUE(s.SkipWord());
    ASSERT_TRUE(s.ReadInt(&value));
    ASSERT_TRUE(s.SkipWord());
    EXPECT_FALSE(s.ReadInt(&value));
    s.Expected("a number after the label");
    EXPECT_EQ(s.error(), "data/f.dat:3: expected a number after the label, found \"x7\"");
  }
  {
    Scanner s("\n99999999999", "g");
    EXPECT_FALSE(s.ReadInt(&value));
    s.Expected("a number");
    // A number beyond 32 bits is reported as out of range, and the expected text follows.
    EXPECT_EQ(s.error(),
              "g:2: number \"99999999999\" is out of range (more than 32 bits), "
              "expected a number");
  }
}

}  // namespace
}  // namespace kelvo
