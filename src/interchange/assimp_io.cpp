/*
 * Lets Assimp read a mesh and the files it names, each opened through InputFile: only the named
 * file itself or paths InsideFolder accepts for its folder, and none above a byte limit. Open
 * checks the mode, the folder rule and the size, leaving the reason for a refusal in lastError_ or
 * outsideError_, and returns a GuardedStream that Close deletes. The stream is read-only and
 * serves reads from a block refilled at the current position.
 */
#include "interchange/assimp_io.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "interchange/import_checks.h"
#include "platform/file_read.h"

namespace kelvo {

namespace {

class GuardedStream : public Assimp::IOStream {
 public:
  explicit GuardedStream(std::unique_ptr<InputFile> file) : file_(std::move(file)) {}

  // Through a block read ahead: the readers take a file a few bytes at a time.
  size_t Read(void* buffer, size_t size, size_t count) override {
    if (size == 0 || count == 0) return 0;
    auto* out = static_cast<char*>(buffer);
    const size_t want = size * count;
    size_t got = 0;
    while (got < want) {
      if (position_ < blockStart_ || position_ >= blockStart_ + block_.size()) {
        std::string error;
        size_t read = 0;
        // Asks for at most one block, cut at the file's end unless the request reaches past it:
        // size 100, position 90, want 4 gives min(65536, 100 - 90) = 10 bytes.
        const size_t length = static_cast<size_t>(std::min<uint64_t>(
            kBlock, std::max<uint64_t>(file_->size(), position_ + want) - position_));
        block_.resize(length);
        // A failed read is treated like end of file: the empty block stops the loop below.
        if (!file_->ReadAt(position_, block_.data(), length, &read, &error)) read = 0;
        block_.resize(read);
        blockStart_ = position_;
        if (read == 0) break;
      }
      const size_t offset = static_cast<size_t>(position_ - blockStart_);
      const size_t take = std::min(want - got, block_.size() - offset);
      std::memcpy(out + got, block_.data() + offset, take);
      got += take;
      position_ += take;
    }
    // Counts whole items only: size 4 with 10 bytes copied returns 2.
    return got / size;
  }
  size_t Write(const void*, size_t, size_t) override { return 0; }
  aiReturn Seek(size_t offset, aiOrigin origin) override {
    uint64_t base = 0;
    if (origin == aiOrigin_CUR) base = position_;
    if (origin == aiOrigin_END) base = file_->size();
    // Offsets are unsigned, so from the end only offset 0 passes; a target past the file's size
    // fails and leaves the position as it was.
    if (base + offset > file_->size()) return aiReturn_FAILURE;
    position_ = base + offset;
    return aiReturn_SUCCESS;
  }
  size_t Tell() const override { return static_cast<size_t>(position_); }
  size_t FileSize() const override { return static_cast<size_t>(file_->size()); }
  void Flush() override {}

 private:
  static constexpr size_t kBlock = 1 << 16;
  std::unique_ptr<InputFile> file_;
  // The next byte Read copies; Seek sets it.
  uint64_t position_ = 0;
  std::string block_;  // the bytes from blockStart_
  uint64_t blockStart_ = 0;
};

}  // namespace

GuardedIOSystem::GuardedIOSystem(uint64_t limit, std::string file)
    : limit_(limit), file_(std::move(file)) {
  folder_ = std::filesystem::path(file_).parent_path().string();
  // A bare file name has an empty parent, so its folder is the current one.
  if (folder_.empty()) folder_ = ".";
}

bool GuardedIOSystem::Allowed(const char* path) {
  if (file_ == path || InsideFolder(folder_, path)) return true;
  // Only the first refusal is kept.
  if (outsideError_.empty()) {
    outsideError_ = "it refers to '" + Printable(path) +
                    "', which is not a file in its folder; only files beside it are read: copy "
                    "the file there";
  }
  return false;
}

bool GuardedIOSystem::Exists(const char* path) const {
  struct stat info {};
  return path != nullptr && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

Assimp::IOStream* GuardedIOSystem::Open(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr || mode[0] != 'r') return nullptr;
  if (!Allowed(path)) return nullptr;
  auto file = std::make_unique<InputFile>();
  if (!file->Open(path, &lastError_)) return nullptr;
  // The message gives the limit in whole MiB, rounded down.
  if (file->size() > limit_) {
    lastError_ = std::string(path) + ": cannot read: " + std::to_string(file->size()) +
                 " bytes, more than the " + std::to_string(limit_ >> 20) + " MiB a mesh may have";
    return nullptr;
  }
  // Owned by the caller until Close deletes it.
  return new GuardedStream(std::move(file));
}

void GuardedIOSystem::Close(Assimp::IOStream* stream) {
  delete stream;
}

}  // namespace kelvo
