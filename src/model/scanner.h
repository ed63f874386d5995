// A reader of whitespace-separated text fields with the conventions of C formatted input
// (%i, %*s, %s, %*c), written out by hand so that a failure can say which file, which line and
// what was expected instead of just stopping.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo {

class Scanner {
 public:
  // `name` is how the file is named in error messages (its path).
  Scanner(std::string_view text, std::string name) : text_(text), name_(std::move(name)) {}

  // %*s: skip white space, then a run of non-white-space characters (at least one).
  bool SkipWord();
  // %s: the same, keeping the word.
  bool ReadWord(std::string* word);
  // %i: skip white space, then an optional sign and a number in decimal, in hexadecimal after
  // "0x" or "0X", or in octal after a leading 0. Reading stops at the first character that cannot
  // continue the number ("08" reads 0 and leaves "8"). Values from -2^31 to 2^32 - 1 are taken
  // modulo 2^32, as a 32-bit int receives them; anything larger is refused.
  bool ReadInt(int32_t* value);
  // %i for a field that white space ends (actor.dat, a mesh header): a number with anything but
  // white space right after it ("089", "12x") is refused as a whole, at its own line, instead of
  // leaving the rest ("89") to be misread as the next field.
  bool ReadIntField(int32_t* value);
  // %*c: consume exactly one character, whatever it is; no white space is skipped.
  bool SkipChar();

  // True when nothing but white space is left.
  bool AtEnd();

  // Builds the message for the read that just failed: "<file>:<line>: expected <what>", noting an
  // early end of file or what was found instead, and returns false.
  bool Expected(std::string_view what);
  // Builds "<file>:<line>: <problem>" for the line of the last token read, and returns false.
  bool Problem(std::string_view problem);

  // The last ReadInt failed because the text there is not a number at all (rather than at the end
  // of the text, or with a number too large).
  bool NotANumber() const { return failure_ == Failure::kMismatch; }
  // The line of the last token read (or tried), from 1.
  int Line() const { return LineAt(tokenStart_); }
  // What stands at the last token read (or tried): up to 16 characters of it, each unprintable
  // one shown as '?'; empty at the end of the text.
  std::string FoundWord() const;

  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }

 private:
  enum class Failure : uint8_t { kNone, kEnd, kMismatch, kTooLarge, kNotAWholeNumber };

  void SkipSpace();
  int LineAt(size_t position) const;

  std::string_view text_;
  std::string name_;
  size_t position_ = 0;
  size_t tokenStart_ = 0;  // where the last read began, after white space
  Failure failure_ = Failure::kNone;
  std::string error_;
};

}  // namespace kelvo
