/*
 * Implements Scanner by walking `text_` with `position_`. Each read skips white space, records
 * where its token began in `tokenStart_` and sets `failure_` to why it stopped, moving `position_`
 * only past what it accepted. Expected and Problem turn `tokenStart_` into a line number and
 * `failure_` into wording, so they describe only the last read and must be called before the next
 * one. ReadIntField builds on ReadInt, and SkipWord on ReadWord.
 */
#include "model/scanner.h"

#include <algorithm>
#include <cstddef>

namespace kelvo {

namespace {

// The white space of formatted input in the "C" locale.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// 99 is above every base, so any other character ends the digit loop and fails the check after
// "0x".
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

}  // namespace

void Scanner::SkipSpace() {
  while (position_ < text_.size() && IsSpace(text_[position_])) ++position_;
}

bool Scanner::AtEnd() {
  SkipSpace();
  return position_ >= text_.size();
}

bool Scanner::SkipWord() {
  return ReadWord(nullptr);
}

bool Scanner::ReadWord(std::string* word) {
  SkipSpace();
  // Set even at the end of the text, so an "ends early" message names the last line.
  tokenStart_ = position_;
  if (position_ >= text_.size()) {
    failure_ = Failure::kEnd;
    return false;
  }
  while (position_ < text_.size() && !IsSpace(text_[position_])) ++position_;
  if (word != nullptr) word->assign(text_.substr(tokenStart_, position_ - tokenStart_));
  failure_ = Failure::kNone;
  return true;
}

bool Scanner::SkipChar() {
  // Nothing is skipped first: after ReadInt on "12,3" this consumes the ',' itself.
  tokenStart_ = position_;
  if (position_ >= text_.size()) {
    failure_ = Failure::kEnd;
    return false;
  }
  ++position_;
  failure_ = Failure::kNone;
  return true;
}

bool Scanner::ReadInt(int32_t* value) {
  SkipSpace();
  tokenStart_ = position_;
  size_t p = position_;
  const size_t end = text_.size();
  if (p >= end) {
    failure_ = Failure::kEnd;
    return false;
  }
  bool negative = false;
  if (text_[p] == '+' || text_[p] == '-') {
    negative = text_[p] == '-';
    ++p;
  }
  int base = 10;
  // A lone "0" still reads as zero: base 8 is chosen without advancing, so the loop takes the 0 as
  // its digit.
  if (p < end && text_[p] == '0') {
    base = 8;
    if (p + 1 < end && (text_[p + 1] == 'x' || text_[p + 1] == 'X')) {
      // "0x" must be followed by a hexadecimal digit to be a number at all.
      if (p + 2 >= end || DigitValue(text_[p + 2]) >= 16) {
        failure_ = Failure::kMismatch;
        return false;
      }
      base = 16;
      p += 2;
    }
  }
  const size_t digitsStart = p;
  uint64_t magnitude = 0;
  bool tooLarge = false;
  while (p < end && DigitValue(text_[p]) < base) {
    magnitude =
        magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(text_[p]));
    if (magnitude > 0xFFFFFFFFull) {
      tooLarge = true;
      // Once past 2^32 - 1 the value is pinned there while `tooLarge` remembers it, so the digits
      // can still be consumed.
      magnitude = 0xFFFFFFFFull + 1;  // keeps the product from wrapping on long digit runs
    }
    ++p;
  }
  if (p == digitsStart) {
    failure_ = Failure::kMismatch;
    return false;
  }
  // Negative values reach -2^31 ("-2147483648"); positive ones reach 2^32 - 1, so "4294967295"
  // yields -1.
  if (tooLarge || (negative && magnitude > 0x80000000ull)) {
    // Moved past the digits so Expected can quote the whole number.
    position_ = p;
    failure_ = Failure::kTooLarge;
    return false;
  }
  // Negation in 32 unsigned bits: "-5" becomes 0xFFFFFFFB, which reads as -5.
  const uint32_t bits = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(magnitude))
                                 : static_cast<uint32_t>(magnitude);
  *value = static_cast<int32_t>(bits);
  position_ = p;
  failure_ = Failure::kNone;
  return true;
}

bool Scanner::ReadIntField(int32_t* value) {
  int32_t read = 0;
  if (!ReadInt(&read)) return false;
  // On "089", ReadInt took the octal 0 and stopped at '8'; the rest of the word is passed over so
  // the message quotes "089" and reading resumes after it.
  if (position_ < text_.size() && !IsSpace(text_[position_])) {
    while (position_ < text_.size() && !IsSpace(text_[position_])) ++position_;
    failure_ = Failure::kNotAWholeNumber;
    return false;
  }
  *value = read;
  return true;
}

int Scanner::LineAt(size_t position) const {
  position = std::min(position, text_.size());
  // Counts the newlines before `position`, so the first line is 1.
  return 1 + static_cast<int>(std::count(
                 text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(position), '\n'));
}

bool Scanner::Expected(std::string_view what) {
  error_ = name_ + ":" + std::to_string(LineAt(tokenStart_)) + ": ";
  switch (failure_) {
    case Failure::kEnd:
      error_ += "file ends early, expected ";
      error_ += what;
      break;
    case Failure::kTooLarge:
      error_ += "number \"";
      error_ += text_.substr(tokenStart_, std::min<size_t>(position_ - tokenStart_, 24));
      error_ += "\" is out of range (more than 32 bits), expected ";
      error_ += what;
      break;
    case Failure::kNotAWholeNumber: {
      const std::string_view word =
          text_.substr(tokenStart_, std::min<size_t>(position_ - tokenStart_, 24));
      error_ += "\"";
      error_ += word;
      error_ += "\" is not a number";
      // For "-089", `digits` is 1 and the '0' before '8' earns the octal hint.
      const size_t digits = word.find_first_not_of("+-");
      if (digits != std::string_view::npos && word.size() > digits + 1 && word[digits] == '0' &&
          word[digits + 1] >= '0' && word[digits + 1] <= '9') {
        error_ += " (a leading 0 makes it octal, whose digits are 0 to 7)";
      }
      error_ += ", expected ";
      error_ += what;
      break;
    }
    case Failure::kMismatch:
    // kNone: the read itself succeeded but the caller refused the value, so the token is shown as
    // found.
    case Failure::kNone: {
      error_ += "expected ";
      error_ += what;
      const std::string found = FoundWord();
      if (!found.empty()) error_ += ", found \"" + found + "\"";
      break;
    }
  }
  return false;
}

std::string Scanner::FoundWord() const {
  std::string found;
  for (size_t at = tokenStart_; at < text_.size() && found.size() < 16 && !IsSpace(text_[at]);
       ++at) {
    const auto u = static_cast<unsigned char>(text_[at]);
    found += (u >= 0x20 && u < 0x7F) ? text_[at] : '?';
  }
  return found;
}

bool Scanner::Problem(std::string_view problem) {
  error_ = name_ + ":" + std::to_string(LineAt(tokenStart_)) + ": ";
  error_ += problem;
  return false;
}

}  // namespace kelvo
