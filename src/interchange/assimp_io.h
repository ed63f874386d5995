// Assimp reads every file through this: each file opened as the program opens a file a user
// names (platform/file_read.h: no waiting on a FIFO or device, regular files only), and none
// larger than a limit; besides the file being read, only files inside its folder.
#pragma once

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <cstdint>
#include <string>

namespace kelvo {

class GuardedIOSystem : public Assimp::IOSystem {
 public:
  // `file`: the file being read; the files it names must lie inside its folder.
  GuardedIOSystem(uint64_t limit, std::string file);
  bool Exists(const char* path) const override;
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char* path, const char* mode) override;
  void Close(Assimp::IOStream* stream) override;
  // Why the last Open failed, naming the file; empty when none did.
  const std::string& lastError() const { return lastError_; }
  // The first file refused for lying outside the folder, said without its content; empty when
  // none was.
  const std::string& outsideError() const { return outsideError_; }

 private:
  bool Allowed(const char* path);

  uint64_t limit_;
  std::string file_;
  std::string folder_;
  std::string lastError_;
  std::string outsideError_;
};

}  // namespace kelvo
