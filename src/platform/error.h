// How a failing step reports: the message goes where the caller asked (if anywhere), and the
// step returns false.
#pragma once

#include <string>
#include <utility>

namespace kelvo {

inline bool Fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

}  // namespace kelvo
