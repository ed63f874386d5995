// SHA-256 of a byte string, for locking whole output files in tests (Nettle's).
#pragma once

#include <nettle/sha2.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kelvo::testing {

inline std::string Sha256Hex(const std::vector<uint8_t>& message) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, message.size(), message.data());
  std::array<uint8_t, SHA256_DIGEST_SIZE> digest{};
  sha256_digest(&context, digest.size(), digest.data());
  std::string hex;
  char pair[3];
  for (const uint8_t byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

}  // namespace kelvo::testing
