// Assimp reads every file through this: each file opened as the program opens a file a user
// names (platform/file_read.h: no waiting on a FIFO or device, regular files only), and none
// larger than a limit.
#pragma once

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <cstdint>
#include <string>

namespace kelvo {

class GuardedIOSystem : public Assimp::IOSystem {
 public:
  explicit GuardedIOSystem(uint64_t limit) : limit_(limit) {}
  bool Exists(const char* path) const override;
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char* path, const char* mode) override;
  void Close(Assimp::IOStream* stream) override;
  // Why the last Open failed, naming the file; empty when none did.
  const std::string& lastError() const { return lastError_; }

 private:
  uint64_t limit_;
  std::string lastError_;
};

}  // namespace kelvo
