// Turns a fuzzer's bytes into choices: each call takes what it needs from the front, and an
// input that has run out answers with the smallest choice, so every input is a whole case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace kelvo::fuzz {

class FuzzInput {
 public:
  explicit FuzzInput(std::string_view bytes) : bytes_(bytes) {}

  size_t Remaining() const { return bytes_.size() - at_; }

  uint8_t Byte() { return at_ < bytes_.size() ? static_cast<uint8_t>(bytes_[at_++]) : 0; }
  bool Bool() { return (Byte() & 1) != 0; }

  // A value of T from as many bytes as it has.
  template <typename T>
  T Integral() {
    using U = std::make_unsigned_t<T>;
    U value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value = static_cast<U>(value << 8 | Byte());
    return static_cast<T>(value);
  }

  // A value in lowest..highest.
  int InRange(int lowest, int highest) {
    const auto span = static_cast<uint32_t>(highest - lowest) + 1;
    const uint32_t raw = span <= 256 ? Byte() : Integral<uint16_t>();
    return lowest + static_cast<int>(raw % span);
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

}  // namespace kelvo::fuzz
